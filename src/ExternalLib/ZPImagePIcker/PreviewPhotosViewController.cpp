/*
 * Lays the picked pictures side by side in a scroll area and keeps one map, preResultAssets_, of
 * those still picked, keyed by position. viewDidLoad builds the pages, the title buttons and the
 * bottom bar through virtual steps, so the assets and the library have to be set before it runs.
 * Swipes and wheel turns go through scrollToPage to the scroll bar, whose change signal leads to
 * scrollViewDidScroll, which sets currentIndex_ and refreshes the boxes. The box actions then edit
 * the map, and back or send passes it to the grid in handOver.
 */
#include "ExternalLib/ZPImagePIcker/PreviewPhotosViewController.h"

#include "ExternalLib/ZPImagePIcker/ZPAssetCollectionViewController.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Theme.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// Pages show a thumbnail rendering of this long side, not the full-screen one.
constexpr int kPageThumbnailSide = 320;
constexpr int kSwipeDistance = 40;

QIcon checkIcon(const QString& off, const QString& on) {
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(Bundle::imageNamed(off)), QIcon::Normal, QIcon::Off);
    icon.addPixmap(QPixmap::fromImage(Bundle::imageNamed(on)), QIcon::Normal, QIcon::On);
    // Without a Disabled entry Qt would derive a greyed picture of its own.
    icon.addPixmap(QPixmap::fromImage(Bundle::imageNamed(off)), QIcon::Disabled, QIcon::Off);
    return icon;
}

// A check box drawn as a button: a click only calls the action, which decides the new state.
QPushButton* checkBox(QWidget* parent, const QIcon& icon, std::function<void()> action) {
    auto* box = new QPushButton(parent);
    box->setCheckable(true);
    box->setIcon(icon);
    box->setFlat(true);
    // A checkable button toggles itself before it emits clicked. The toggle is undone first, so
    // the action finds isChecked() as it was before the click and sets the new state itself.
    QObject::connect(box, &QPushButton::clicked, box, [box, action = std::move(action)] {
        box->setChecked(!box->isChecked());
        action();
    });
    return box;
}

// Swipes and wheel turns over the pages move one page at a time.
class PageFlipper : public QObject {
public:
    // The preview is the QObject parent and so deletes the filter; installEventFilter takes no
    // ownership.
    PageFlipper(PreviewPhotosViewController* preview) : QObject(preview), preview_(preview) {}

protected:
    // Press and release are only watched and still reach the viewport. Wheel events are swallowed,
    // or the scroll area would also scroll by its own step and could stop between pages.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            pressX_ = static_cast<QMouseEvent*>(event)->position().x();
            return false;
        case QEvent::MouseButtonRelease: {
            const qreal dx = static_cast<QMouseEvent*>(event)->position().x() - pressX_;
            // From x = 200 to 150, dx is -50: far enough, and leftward means the next page. A
            // shorter move is ignored.
            if (std::abs(dx) >= kSwipeDistance) {
                preview_->scrollToPage(preview_->currentIndex() + (dx < 0 ? 1 : -1));
            }
            return false;
        }
        case QEvent::Wheel: {
            const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
            const int d = delta.x() != 0 ? delta.x() : delta.y();
            if (d != 0) {
                preview_->scrollToPage(preview_->currentIndex() + (d < 0 ? 1 : -1));
            }
            return true;
        }
        default:
            return false;
        }
    }

private:
    PreviewPhotosViewController* preview_;
    qreal pressX_ = 0;
};

} // namespace

PreviewPhotosViewController::PreviewPhotosViewController() = default;

// A larger unit starts exactly at its limit: 1,500,000 bytes give 1.43M, 2048 give 2.00K and 1023
// stay 1023B.
QString PreviewPhotosViewController::sizeText(qint64 total) {
    if (total >= 1048576) {
        return QString::asprintf("原图(%.2fM)", double(float(total) / 1048576.0f));
    }
    if (total >= 1024) {
        return QString::asprintf("原图(%.2fK)", double(float(total) / 1024.0f));
    }
    return QStringLiteral("原图(%1B)").arg(total);
}

// The scale s stays 1 unless a side is too long; then the tighter ratio wins. An 800 x 400 image
// in 400 x 600 gets s = 0.5 and is drawn 400 x 200 at x = 0 and y = (600 - 64 - 200) / 2 = 168. An
// empty size gives a null image, a null image a fully transparent one.
QImage PreviewPhotosViewController::fitImage2Size(const QImage& image, QSizeF size) {
    const QSize out(int(size.width()), int(size.height()));
    if (out.isEmpty()) {
        return {};
    }
    QImage result(out, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    if (image.isNull()) {
        return result;
    }
    const float w = float(image.width());
    const float h = float(image.height());
    float s = 1.0f;
    if (w > float(size.width()) || h > float(size.height())) {
        s = std::min(float(size.width()) / w, float(size.height()) / h);
    }
    const float dw = w * s;
    const float dh = h * s;
    const float x = (float(size.width()) - dw) / 2.0f;
    const float y = (float(size.height()) - 64.0f - dh) / 2.0f;
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(x, y, dw, dh), image);
    return result;
}

int PreviewPhotosViewController::pageWidth() const {
    // At least 1, because scrollViewDidScroll divides by it.
    return std::max(1, width());
}

void PreviewPhotosViewController::viewDidLoad() {
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("PreviewPhotosViewController,PreviewPhotoShareViewController{background:black;}"));
    scrollView_ = new QScrollArea(this);
    scrollView_->setObjectName(QStringLiteral("scrollView"));
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setStyleSheet(QStringLiteral("background:black;"));
    scrollView_->viewport()->installEventFilter(new PageFlipper(this));
    pages_ = new QWidget();
    scrollView_->setWidget(pages_);
    connect(scrollView_->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { scrollViewDidScroll(); });
    // These steps need scrollView_ and pages_, and layoutPages comes last because it places what
    // they have made. In this class scrollViewDidScroll uses both check boxes without a null test,
    // so they have to exist before the scroll bar moves.
    addSelectImageView();
    addTitleButton();
    setBottomView();
    layoutPages();
}

void PreviewPhotosViewController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    // A resize can come before viewDidLoad, while scrollView_ is still null.
    if (isViewLoaded()) {
        layoutPages();
    }
}

void PreviewPhotosViewController::addSelectImageView() {
    for (int i = 0; i < preSelectedAssets_.size(); ++i) {
        const PhotoAsset asset = preSelectedAssets_[i];
        auto* page = new ImageView(pages_);
        page->setContentMode(ImageView::ContentMode::AspectFit);
        pageViews_.append(page);
        // Each picture starts as picked and not at original size. The key is its position, so
        // unpicking one leaves the keys of the others unchanged.
        preResultAssets_.insert(i, {asset, false});
        if (library_) {
            // The picture may arrive after the page is deleted; the guard then drops it.
            QPointer<ImageView> guard(page);
            library_->image(asset, QSize(kPageThumbnailSide, kPageThumbnailSide),
                            PhotoLibrary::Rendering::Fit, [guard](QImage image) {
                                if (guard) {
                                    guard->setImage(image);
                                }
                            });
        }
    }
}

void PreviewPhotosViewController::addTitleButton() {
    setHidesBackButton(true);
    auto* backButton = new QPushButton();
    backButton->setObjectName(QStringLiteral("btnBack"));
    backButton->setFixedSize(30, 30);
    backButton->setFlat(true);
    backButton->setIcon(QIcon(QPixmap::fromImage(Bundle::imageNamed(QStringLiteral("back_arrow_white")))));
    backButton->setIconSize(QSize(22, 22));
    backButton->setStyleSheet(QStringLiteral("color:#0073E4;border:none;"));
    connect(backButton, &QPushButton::clicked, this, [this] { back(); });
    setLeftBarItem(backButton);

    isRemoveBtn_ = checkBox(nullptr, checkIcon(QStringLiteral("checkbox_no"), QStringLiteral("IMG_selected")),
                            [this] { onSelect(); });
    isRemoveBtn_->setObjectName(QStringLiteral("isRemoveBtn"));
    isRemoveBtn_->setFixedSize(22, 22);
    isRemoveBtn_->setIconSize(QSize(22, 22));
    isRemoveBtn_->setStyleSheet(QStringLiteral("border:none;"));
    isRemoveBtn_->setChecked(true);
    setRightBarItem(isRemoveBtn_);
}

void PreviewPhotosViewController::makeBottomBar(int top) {
    bottomBar_ = new QWidget(this);
    bottomBar_->setObjectName(QStringLiteral("bottomBar"));
    bottomBar_->setAttribute(Qt::WA_StyledBackground);
    bottomBar_->setStyleSheet(QStringLiteral("#bottomBar{background:#e5e5e5;}"));
    bottomBar_->setGeometry(0, top, pageWidth(), kBottomHeight);
    isOldBtn_ =
        checkBox(bottomBar_, checkIcon(QStringLiteral("checkBox_02_0"), QStringLiteral("checkBox_02_1")),
                 [this] { onSendOld(); });
    isOldBtn_->setObjectName(QStringLiteral("isOldBtn"));
    isOldBtn_->setGeometry(20, 5, 120, 44);
    isOldBtn_->setIconSize(QSize(20, 20));
    isOldBtn_->setFont(Theme::font(14));
    isOldBtn_->setStyleSheet(
        QStringLiteral("QPushButton{color:gray;text-align:left;border:none;padding-bottom:4px;}"));
    btnOK_ = new QPushButton(bottomBar_);
    btnOK_->setObjectName(QStringLiteral("btnOK"));
    btnOK_->setFont(Theme::font(14));
    btnOK_->setStyleSheet(QStringLiteral("QPushButton{background:rgb(56,151,231);color:white;border:none;"
                                         "border-radius:5px;}QPushButton:disabled{color:gray;}"));
}

void PreviewPhotosViewController::setBottomView() {
    makeBottomBar(height() - kBottomHeight);
    // A title without a number; scrollViewDidScroll puts the total in.
    isOldBtn_->setText(QStringLiteral("原图(K)"));
    btnOK_->setText(QStringLiteral("发送(%1)").arg(preSelectedAssets_.size()));
    connect(btnOK_, &QPushButton::clicked, this, [this] { doneOK(); });
}

void PreviewPhotosViewController::layoutPages() {
    const int w = pageWidth();
    const int scrollHeight = std::max(0, height() - kBottomHeight - 32);
    scrollView_->setGeometry(0, 0, w, scrollHeight);
    pages_->resize(w * int(pageViews_.size()), scrollHeight);
    for (int i = 0; i < pageViews_.size(); ++i) {
        pageViews_[i]->setGeometry(i * w, 0, w, scrollHeight);
    }
    if (bottomBar_) {
        bottomBar_->setGeometry(0, height() - kBottomHeight, w, kBottomHeight);
        btnOK_->setGeometry(w - 80, 10, 70, 28);
    }
    // Page i begins at i * w, so the offset is worked out again for the present width: page 2 at
    // width 400 is at 800.
    scrollView_->horizontalScrollBar()->setValue(currentIndex_ * w);
}

void PreviewPhotosViewController::scrollToPage(int page) {
    if (preSelectedAssets_.isEmpty()) {
        return;
    }
    // Steps past either end stay on the end page: with three pictures, 3 becomes 2 and -1 becomes
    // 0.
    page = std::clamp(page, 0, int(preSelectedAssets_.size()) - 1);
    QScrollBar* bar = scrollView_->horizontalScrollBar();
    // setValue emits valueChanged only when the value changes, so an unmoved bar needs the refresh
    // called directly.
    if (bar->value() == page * pageWidth()) {
        scrollViewDidScroll(); // a swipe at the end still counts as a scroll event
    } else {
        bar->setValue(page * pageWidth());
    }
}

void PreviewPhotosViewController::scrollViewDidScroll() {
    const int count = int(preSelectedAssets_.size());
    if (count == 0) {
        return; // no pictures: nothing to show and nothing to divide by
    }
    // At width 400 an offset of 800 gives page 2. Whole division rounds down, so an offset between
    // two pages belongs to the left one.
    currentIndex_ = (scrollView_->horizontalScrollBar()->value() / pageWidth()) % count;
    qint64 total = 0;
    // Unpicked pictures are added too, so the total does not change with the picks.
    for (const PhotoAsset& asset : preSelectedAssets_) {
        total += asset.byteSize;
    }
    isOldBtn_->setText(sizeText(total));
    // A picture without an entry is unpicked and has no original-size mark to change, so its box
    // is disabled.
    const auto entry = preResultAssets_.constFind(currentIndex_);
    if (entry != preResultAssets_.constEnd()) {
        isOldBtn_->setEnabled(true);
        isOldBtn_->setChecked(entry->isOld);
        isRemoveBtn_->setChecked(true);
    } else {
        isOldBtn_->setEnabled(false);
        isOldBtn_->setChecked(false);
        isRemoveBtn_->setChecked(false);
    }
}

void PreviewPhotosViewController::onSelect() {
    // Also catches an empty list, where index 0 is already out of range.
    if (currentIndex_ >= preSelectedAssets_.size()) {
        return;
    }
    // The box still shows the state before the click, so the new state is its opposite.
    const bool selected = !isRemoveBtn_->isChecked();
    if (selected) {
        // Picking again makes a fresh entry with the original-size mark off, and the position key
        // puts it back in its old place in the order.
        preResultAssets_.insert(currentIndex_, {preSelectedAssets_[currentIndex_], false});
        isOldBtn_->setChecked(false);
        isOldBtn_->setEnabled(true);
    } else {
        isOldBtn_->setEnabled(false);
        preResultAssets_.remove(currentIndex_);
    }
    btnOK_->setText(QStringLiteral("发送(%1)").arg(preResultAssets_.size()));
    isRemoveBtn_->setChecked(selected);
}

void PreviewPhotosViewController::onSendOld() {
    const bool old = !isOldBtn_->isChecked();
    // Marks only the current picks; a picture picked again later starts unmarked, even if the
    // others are marked.
    for (Entry& entry : preResultAssets_) {
        entry.isOld = old;
    }
    isOldBtn_->setChecked(old);
}

void PreviewPhotosViewController::handOver(bool send) {
    NavigationController* nav = navigationController();
    const QList<ViewController*> stack = nav ? nav->viewControllers() : QList<ViewController*>();
    // The grid counts only when it lies directly below the top screen. Anything else gives a null
    // grid, and then send does nothing while back still pops.
    auto* grid =
        stack.size() >= 2 ? dynamic_cast<ZPAssetCollectionViewController*>(stack[stack.size() - 2]) : nullptr;
    if (grid) {
        // The map iterates by position, so the picks keep the order in which they were made.
        QList<PhotoAsset> picked;
        QList<PhotoAsset> original;
        for (const Entry& entry : preResultAssets_) {
            picked.append(entry.asset);
            if (entry.isOld) {
                original.append(entry.asset);
            }
        }
        grid->setOriginal(original);
        grid->setSelectedAssets(picked);
        // Sending is left to the grid, after both lists are set; this screen is not popped here.
        if (send) {
            grid->doneOK();
            return;
        }
        grid->tableView()->reloadData();
        grid->reset();
    }
    if (!send && nav) {
        nav->popViewControllerAnimated(true);
    }
}

void PreviewPhotosViewController::back() {
    handOver(false);
}

void PreviewPhotosViewController::doneOK() {
    handOver(true);
}
