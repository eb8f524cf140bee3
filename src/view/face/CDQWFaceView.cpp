/*
 * Builds a face keyboard whose tabs refill one horizontally scrolled strip with pages of face
 * buttons, and turns taps into calls on the delegate. Opening a tab deletes the old pages, sizes
 * the strip, returns to the first page and then creates the new ones. Each button carries its
 * face's table position as a tag, and the checked tab decides which table selectedFace reads.
 * Scrolling reports back through the scroll bar to the page dots. Classic pictures are decoded on
 * a pool thread into a shared cache, while widgets and pixmaps stay on the main thread.
 */
#include "view/face/CDQWFaceView.h"

#include "UI_Extensions/UIViewExpand.h"
#include "Utility/FaceHelper.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Theme.h"
#include "platform/ui/ViewTag.h"
#include "presenter/chat/RecentFaces.h"
#include "view/PresenterNotices.h"
#include "view/face/CDQWFaceViewDelegate.h"
#include "view/face/FacePageControl.h"

#include <QHash>
#include <QMutex>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// A face's picture decoded and in the format a pixmap takes, kept for the process: decoded and converted
// when the pages come, the classic faces held the main thread 40-60 ms, messages arriving in the open
// chat waiting behind them. Any thread.
QImage facePicture(const QString& file) {
    static QMutex lock;
    static QHash<QString, QImage> ready;
    {
        // The lock covers only this lookup and the insert below, so a slow decode does not block
        // another thread asking for a different picture. Two threads may decode the same file at
        // once; the later insert just replaces an equal image.
        QMutexLocker hold(&lock);
        if (const auto known = ready.constFind(file); known != ready.cend()) {
            return *known;
        }
    }
    const QImage decoded = Bundle::imageNamed(file);
    const QImage image = decoded.convertToFormat(
        decoded.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    QMutexLocker hold(&lock);
    ready.insert(file, image);
    return image;
}

const QColor kBackground{0xF6, 0xF8, 0xF6};
const QColor kSelectedTab{0xD4, 0xD4, 0xD4};

// One grid: classic and recent faces, or big faces.
struct Grid {
    int perPage;
    int columns;
    int side;
    int top;
    int rowStep;
};
// Twenty faces in seven columns leave the 21st cell of three rows free for the delete key. The
// third row starts at 15 + 2 * 47 = 109 and so ends well inside the 160-high page.
constexpr Grid kNormalGrid{20, 7, 27, 15, 27 + 20};
constexpr Grid kBigGrid{8, 4, 60, 10, 60 + 20};
constexpr int kDeleteSide = 30;
constexpr int kTabBarTop = 176;
constexpr int kTabWidth = 60;
constexpr int kSendWidth = 70;

// The slot's top-left corner on a page of the width.
QPoint slotOrigin(const Grid& grid, int slot, double width) {
    // The free width is shared equally between the columns and both edges. At width 320 the normal
    // grid has a gap of (320 - 189) / 8 = 16.375, so slot 8 is row 1, column 1, at x = 16 +
    // 43.375, cut to 59, and y = 15 + 47 = 62.
    const double gap = (width - grid.columns * grid.side) / (grid.columns + 1);
    const double left = std::floor(gap);
    const int row = slot / grid.columns;
    const int column = slot % grid.columns;
    return QPoint(static_cast<int>(left + column * (grid.side + gap)), grid.top + row * grid.rowStep);
}

void paintBackground(QWidget* view, const QColor& color) {
    view->setAutoFillBackground(true);
    QPalette pal = view->palette();
    pal.setColor(QPalette::Window, color);
    view->setPalette(pal);
}

QPushButton* makeTab(QWidget* parent, const QString& title) {
    auto* tab = new QPushButton(title, parent);
    tab->setFont(Theme::font(14));
    tab->setCheckable(true);
    tab->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:#333333;}"
                                      "QPushButton:checked{background:#D4D4D4;}"));
    return tab;
}

} // namespace

CDQWFaceView::CDQWFaceView(std::shared_ptr<Session> session, const FaceHelper& faces, QWidget* parent)
    : QWidget(parent), faces_(faces), recentFaces_(new RecentFaces(std::move(session), faces, this)) {
    setObjectName(QStringLiteral("CDQWFaceView"));
    showPresenterNotices(*recentFaces_, this);
    resize(UIViewExpand::screenWidth(), 216);
    paintBackground(this, kBackground);

    faceScrollView = new QScrollArea(this);
    faceScrollView->setFrameShape(QFrame::NoFrame);
    faceScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    faceScrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    faceScrollView->setWidgetResizable(false);
    content_ = new QWidget;
    paintBackground(content_, kBackground);
    // The face buttons' look, given once for all of them: a sheet of each button's own is parsed for each,
    // and a page of them made the main thread wait.
    content_->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    faceScrollView->setWidget(content_);
    paintBackground(faceScrollView->viewport(), kBackground);
    faceScrollView->viewport()->installEventFilter(this);
    connect(faceScrollView->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { scrollViewDidScroll(); });

    pageController = new FacePageControl(this);

    oftenFaceButton = makeTab(this, QStringLiteral("最近"));
    allFaceButton = makeTab(this, QStringLiteral("经典"));
    bigFaceButton = makeTab(this, QStringLiteral("特色"));
    connect(oftenFaceButton, &QPushButton::clicked, this, [this] { tapOfenBtn(); });
    connect(allFaceButton, &QPushButton::clicked, this, [this] { tapSmallBtn(); });
    connect(bigFaceButton, &QPushButton::clicked, this, [this] { tapBigBtn(); });

    sendButton = new QPushButton(QStringLiteral("发送"), this);
    sendButton->setFont(Theme::font(15));
    sendButton->setStyleSheet(QStringLiteral("QPushButton{border:none;background:#4A6CB9;color:white;}"
                                             "QPushButton:pressed{background:#3A5699;}"));
    connect(sendButton, &QPushButton::clicked, this, [this] { tapSendBtn(); });

    // Starts on the classic tab; its pages come a moment later.
    allFaceButton->setChecked(true);
    useFaces_ = faces_.normalImageNames();
    bigFaces_ = faces_.bigImageNames();
    setContentPages(5);
    // A widget that is not shown yet gets its resize event only when it is shown, so the first
    // layout is done by hand, after all the children it touches exist.
    layoutChildren();
    // Their pictures are made ready on the pool meanwhile, once a process.
    picturesReady_ = std::make_shared<QSemaphore>();
    // The job holds its own copy of the names and a share of the semaphore, and touches nothing of
    // the widget. The big faces' .gif files are not prepared here; they are decoded when their tab
    // first needs them.
    dispatch::runOnPool([names = useFaces_, ready = picturesReady_] {
        for (const QString& name : names) {
            facePicture(name + QStringLiteral(".png"));
        }
        ready->release();
    });
    firstPages_.start(kFirstPagesDelayMs, false, [this] { getNormalFace(); });
}

CDQWFaceView::~CDQWFaceView() {
    // Takes the single permit the pool job releases at its end, blocking until then if the job is
    // still queued or running.
    picturesReady_->acquire();
}

void CDQWFaceView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void CDQWFaceView::layoutChildren() {
    const int w = width();
    faceScrollView->setGeometry(0, 0, w, kPageHeight);
    pageController->setGeometry((w - 140) / 2, 155, 140, 20);
    oftenFaceButton->setGeometry(0, kTabBarTop, kTabWidth, height() - kTabBarTop);
    allFaceButton->setGeometry(kTabWidth, kTabBarTop, kTabWidth, height() - kTabBarTop);
    bigFaceButton->setGeometry(2 * kTabWidth, kTabBarTop, kTabWidth, height() - kTabBarTop);
    sendButton->setGeometry(w - kSendWidth, kTabBarTop, kSendWidth, height() - kTabBarTop);
}

QList<QWidget*> CDQWFaceView::pages() const {
    QList<QWidget*> found;
    for (QWidget* child : content_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (ViewTag::get(child) == kPageTag) {
            found << child;
        }
    }
    std::sort(found.begin(), found.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    return found;
}

QList<QAbstractButton*> CDQWFaceView::faceButtons(const QWidget* page) {
    QList<QAbstractButton*> faces;
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
        if (button->objectName() != QLatin1String("delete")) {
            faces << button;
        }
    }
    return faces;
}

QAbstractButton* CDQWFaceView::deleteKey(const QWidget* page) {
    return page->findChild<QAbstractButton*>(QStringLiteral("delete"), Qt::FindDirectChildrenOnly);
}

void CDQWFaceView::setContentPages(int pages) {
    pageCount_ = pages;
    // The strip's width sets the scroll range: 5 pages at width 320 make it 1600 wide. Zero pages
    // leave it empty, and the wheel then turns nothing.
    content_->resize(qMax(0, pages) * width(), kPageHeight);
}

void CDQWFaceView::removeSubViewInScrollView() {
    // pages() returns its own list, so deleting children while walking it does not disturb the
    // loop. The buttons go at once with their pages, so this must not run from a click on one of
    // them.
    for (QWidget* page : pages()) {
        delete page;
    }
}

void CDQWFaceView::setupPageController(int pages) {
    pageController->setNumberOfPages(pages);
    pageController->setCurrentPage(0);
}

void CDQWFaceView::scrollToPage(int page) {
    // A changed value fires valueChanged, which moves the dots through scrollViewDidScroll; an
    // unchanged one fires nothing, so setupPageController has to reset the dots itself.
    faceScrollView->horizontalScrollBar()->setValue(page * faceScrollView->viewport()->width());
}

void CDQWFaceView::getNormalFace() {
    removeSubViewInScrollView();
    setupPageController(5);
    setContentPages(5);
    scrollToPage(0);
    // The page count is fixed, so the classic tab shows at most 5 * 20 = 100 faces; with fewer,
    // the last pages hold less or just the delete key.
    for (int page = 0; page < 5; ++page) {
        setupWithFaceOfSize(page, useFaces_, false, std::nullopt);
    }
}

void CDQWFaceView::getBigFace() {
    removeSubViewInScrollView();
    const int count = static_cast<int>(bigFaces_.size());
    const int pages = (count + kBigGrid.perPage - 1) / kBigGrid.perPage;
    setupPageController(pages);
    setContentPages(pages);
    scrollToPage(0);
    for (int page = 0; page < pages; ++page) {
        setupWithFaceOfSize(page, bigFaces_, true, std::nullopt);
    }
}

void CDQWFaceView::getOftenFace() {
    removeSubViewInScrollView();
    const std::vector<RecentFace> rows = getOftenFaceList();
    const int count = static_cast<int>(rows.size());
    const int pages = (count + kNormalGrid.perPage - 1) / kNormalGrid.perPage;
    setupPageController(pages);
    setContentPages(pages);
    scrollToPage(0);
    QStringList codes;
    QList<qint64> indexes;
    for (const RecentFace& row : rows) {
        // The two lists run in parallel: codes name the pictures, indexes become the button tags.
        // With no recent faces there are no pages, and so no delete key.
        codes << row.faceCode;
        indexes << row.index;
    }
    for (int page = 0; page < pages; ++page) {
        setupWithFaceOfSize(page, codes, false, indexes);
    }
}

void CDQWFaceView::setupWithFaceOfSize(int page, const QStringList& faces, bool isBigFace,
                                       const std::optional<QList<qint64>>& trueIndex) {
    const Grid& grid = isBigFace ? kBigGrid : kNormalGrid;
    const int total = static_cast<int>(faces.size());
    // Of 45 normal faces, page 2 gets 45 - 40 = 5, and page 3 would get -15, raised to 0.
    const int onPage = qBound(0, total - page * grid.perPage, grid.perPage);
    const int w = width();

    auto* view = new QWidget(content_);
    ViewTag::set(view, kPageTag);
    view->setGeometry(page * w, 0, w, kPageHeight);

    for (int i = 0; i < onPage; ++i) {
        const int k = page * grid.perPage + i;
        auto* button = new QPushButton(view);
        const QString file = faces.at(k) + (isBigFace ? QStringLiteral(".gif") : QStringLiteral(".png"));
        // A big face shows its first frame.
        button->setIcon(QIcon(QPixmap::fromImage(facePicture(file))));
        button->setIconSize(QSize(grid.side, grid.side));
        button->setFlat(true);
        // A recent face is tagged with its place in the face table, not its slot, so selectedFace
        // can look up classic and recent taps the same way.
        const int tag = trueIndex ? static_cast<int>(trueIndex->value(k, -1)) : k;
        ViewTag::set(button, tag);
        button->setGeometry(QRect(slotOrigin(grid, i, w), QSize(grid.side, grid.side)));
        connect(button, &QPushButton::clicked, this, [this, tag] { selectedFace(tag); });
    }

    if (!isBigFace) {
        auto* remove = new QPushButton(view);
        remove->setObjectName(QStringLiteral("delete"));
        remove->setStyleSheet(QStringLiteral("QPushButton{border:none;border-image:url(%1);}"
                                             "QPushButton:pressed{border-image:url(%2);}")
                                  .arg(Bundle::imagePath(QStringLiteral("bq_delete_h")),
                                       Bundle::imagePath(QStringLiteral("bq_delete_n"))));
        // onPage is the slot right after the last face: 5 on a page of five, 20 on a full one.
        remove->setGeometry(QRect(slotOrigin(grid, onPage, w), QSize(kDeleteSide, kDeleteSide)));
        connect(remove, &QPushButton::clicked, this, [this] { onDelFaceCode(); });
    }
    // A child added to a parent already on screen stays hidden until shown.
    view->show();
}

std::vector<RecentFace> CDQWFaceView::getOftenFaceList() const {
    return recentFaces_->recent();
}

void CDQWFaceView::updateLastFace(const QString& code, qint64 index) {
    recentFaces_->use(code, index);
}

void CDQWFaceView::selectTab(QPushButton* tab) {
    for (QPushButton* each : {oftenFaceButton, allFaceButton, bigFaceButton}) {
        // setChecked does not emit clicked, so the tap handlers are not entered again.
        each->setChecked(each == tab);
    }
}

void CDQWFaceView::tapOfenBtn() {
    Log::info(QStringLiteral("用户切换常用表情"));
    // The click toggled the check mark; the tab already selected stays as it was.
    if (!allFaceButton->isChecked() && !bigFaceButton->isChecked()) {
        oftenFaceButton->setChecked(true);
        return;
    }
    // Otherwise the delayed classic pages would replace the ones opened here.
    firstPages_.stop();
    selectTab(oftenFaceButton);
    getOftenFace();
}

void CDQWFaceView::tapSmallBtn() {
    Log::info(QStringLiteral("用户切换经典表情"));
    if (!oftenFaceButton->isChecked() && !bigFaceButton->isChecked()) {
        // At the start this tab is already checked, so a tap on it during the first delay returns
        // here and leaves the timer to bring the pages.
        allFaceButton->setChecked(true);
        return;
    }
    firstPages_.stop();
    selectTab(allFaceButton);
    getNormalFace();
}

void CDQWFaceView::tapBigBtn() {
    Log::info(QStringLiteral("用户切换特色表情"));
    if (!oftenFaceButton->isChecked() && !allFaceButton->isChecked()) {
        bigFaceButton->setChecked(true);
        return;
    }
    firstPages_.stop();
    selectTab(bigFaceButton);
    getBigFace();
}

void CDQWFaceView::tapSendBtn() {
    Log::info(QStringLiteral("表情:用户点击发送"));
    if (delegate_) {
        delegate_->sendFromFace();
    }
}

void CDQWFaceView::selectedFace(int tag) {
    const FaceHelper& helper = faces_;
    if (allFaceButton->isChecked() || oftenFaceButton->isChecked()) {
        const QString code = helper.getSendFacename(tag);
        if (code.isEmpty()) {
            Log::info(QStringLiteral("表情选择错误"));
            return;
        }
        // Recorded before the delegate is told, and even when none is set. The recent pages on
        // view are not rebuilt, so a new order appears the next time that tab is opened.
        updateLastFace(code, tag);
        if (delegate_) {
            delegate_->selectedFaceWithSendCode(code);
        }
    } else if (bigFaceButton->isChecked()) {
        const QString code = helper.getSendBigFaceName(tag);
        if (delegate_ && !code.isEmpty()) {
            delegate_->selectedGifFaceWithSendCode(code);
        }
    } else {
        Log::info(QStringLiteral("表情选择错误"));
    }
}

void CDQWFaceView::onDelFaceCode() {
    if (delegate_) {
        delegate_->deleteFaceCode();
    }
}

int CDQWFaceView::pageForOffset(double offset, double pageWidth) {
    if (pageWidth <= 0) {
        return 0;
    }
    // The page turns at the halfway point: at width 320, offset 159 gives floor(-0.003) + 1 = 0
    // and offset 160 gives 0 + 1 = 1.
    return static_cast<int>(std::floor((offset - pageWidth / 2) / pageWidth)) + 1;
}

void CDQWFaceView::scrollViewDidScroll() {
    const int page =
        pageForOffset(faceScrollView->horizontalScrollBar()->value(), faceScrollView->viewport()->width());
    pageController->setCurrentPage(page);
}

bool CDQWFaceView::eventFilter(QObject* watched, QEvent* event) {
    // The grid pages: one wheel step or swipe turns one page.
    if (watched == faceScrollView->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        const int step = qAbs(delta.x()) > qAbs(delta.y()) ? delta.x() : delta.y();
        if (step != 0 && pageCount_ > 0) {
            const int current = pageController->currentPage();
            // A negative step goes forward. On the last of 5 pages, 4 + 1 is held to 4.
            scrollToPage(qBound(0, current + (step < 0 ? 1 : -1), pageCount_ - 1));
        }
        // Consumed even when no page turns, or the scroll area would also scroll by its own step
        // and stop between pages.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
