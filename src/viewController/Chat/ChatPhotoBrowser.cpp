/*
 * Shows a list of pictures one at a time or as a grid, fetching each from its address when first
 * needed. viewDidLoad makes the views, then showPhotoAtIndex and showGrid put up a picture or
 * placeholder and call load; the answer comes back through pictureArrived to whichever views show
 * that index. photos_, loading_, failed_ and, once the grid is built, thumbnails_ run in parallel,
 * so one index means the same picture in all of them. Paging, thumbnail taps and saving meet in
 * current_.
 */
#include "viewController/Chat/ChatPhotoBrowser.h"

#include "UI_Extensions/CDQWProgressHUD.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/net/ImageLoader.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/ImageView.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>

namespace {

// Height kept free above and below the picture; the grid keeps only the upper strip.
constexpr int kBarHeight = 50;
constexpr int kGridGap = 4;
// A press that moves less than this is a tap.
constexpr int kTapSlop = 10;
// A sideways drag this far turns the page.
constexpr int kPageDrag = 40;

} // namespace

// photos_ is declared before loading_ and failed_, so the move is done before their sizes are read
// from it. startIndex is stored as given and only brought into range by showPhotoAtIndex in
// viewDidLoad.
ChatPhotoBrowser::ChatPhotoBrowser(QList<ChatCellPic> photos, int startIndex)
    : photos_(std::move(photos)), loading_(photos_.size(), false), failed_(photos_.size(), false),
      current_(startIndex) {
    setObjectName(QStringLiteral("ChatPhotoBrowser"));
}

void ChatPhotoBrowser::viewDidLoad() {
    // Qt paints the palette's Window colour behind the children only with this switched on.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    photoView_ = new ImageView(this);
    photoView_->setObjectName(QStringLiteral("photoView"));
    photoView_->setContentMode(ImageView::ContentMode::AspectFit);
    // Presses fall through to the browser itself, whose mouse handlers turn them into paging and
    // closing; the index label does the same.
    photoView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    indexLabel_ = new QLabel(this);
    indexLabel_->setObjectName(QStringLiteral("photoIndex"));
    indexLabel_->setAlignment(Qt::AlignCenter);
    indexLabel_->setStyleSheet(QStringLiteral("color:white;"));
    indexLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QString buttonStyle = QStringLiteral(
        "color:white;background:rgba(255,255,255,40);border:none;border-radius:5px;padding:4px 10px;");
    cancelButton_ = new QPushButton(QStringLiteral("取消"), this);
    cancelButton_->setObjectName(QStringLiteral("photoCancel"));
    cancelButton_->setStyleSheet(buttonStyle);
    connect(cancelButton_, &QPushButton::clicked, this, [this] {
        // On the grid it leaves the grid; on a picture it closes the browser.
        if (isShowingGrid()) {
            hideGrid();
        } else {
            dismissViewControllerAnimated(true);
        }
    });
    gridButton_ = new QPushButton(this);
    gridButton_->setObjectName(QStringLiteral("photoGridButton"));
    gridButton_->setStyleSheet(QStringLiteral("border:none;background:transparent;"));
    gridButton_->setIcon(QIcon(QPixmap::fromImage(Bundle::imageNamed(QStringLiteral("photoGrid")))));
    gridButton_->setIconSize(QSize(24, 24));
    connect(gridButton_, &QPushButton::clicked, this, [this] { showGrid(); });
    saveButton_ = new QPushButton(QStringLiteral("保存"), this);
    saveButton_->setObjectName(QStringLiteral("photoSave"));
    saveButton_->setStyleSheet(buttonStyle);
    connect(saveButton_, &QPushButton::clicked, this, [this] { saveTapped(); });
    // Resizes that came before the views existed were skipped by layoutViews, so the first placing
    // happens here.
    layoutViews();
    showPhotoAtIndex(current_);
}

void ChatPhotoBrowser::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    layoutViews();
}

void ChatPhotoBrowser::layoutViews() {
    // A resize can arrive before viewDidLoad. photoView_ is the first view made there, and its
    // test stands for all the others.
    if (!photoView_) {
        return;
    }
    photoView_->setGeometry(0, kBarHeight, width(), height() - 2 * kBarHeight);
    indexLabel_->setGeometry(80, 12, width() - 160, 24);
    cancelButton_->setGeometry(10, 10, 60, 28);
    gridButton_->setGeometry(width() - 50, 8, 40, 32);
    saveButton_->setGeometry(width() - 70, height() - 40, 60, 28);
    if (grid_) {
        grid_->setGeometry(0, kBarHeight, width(), height() - kBarHeight);
        // Four columns need five gaps: at a width of 400 a side is (400 - 5 * 4) / 4 = 95.
        // Thumbnail 5 is then in column 1, row 1, at x = y = 4 + 99 = 103.
        const int side = (width() - (kGridColumns + 1) * kGridGap) / kGridColumns;
        for (int i = 0; i < thumbnails_.size(); ++i) {
            thumbnails_[i]->setGeometry(kGridGap + (i % kGridColumns) * (side + kGridGap),
                                        kGridGap + (i / kGridColumns) * (side + kGridGap), side, side);
        }
        // Rounds up so that a partly filled last row counts: 9 thumbnails give (9 + 3) / 4 = 3
        // rows.
        const int rows = (int(thumbnails_.size()) + kGridColumns - 1) / kGridColumns;
        // The scroll area leaves its content's size alone, so the scrolling range comes from this
        // height, for 3 rows of 95 it is 4 + 3 * 99 = 301.
        grid_->widget()->resize(width(), kGridGap + rows * (side + kGridGap));
    }
}

void ChatPhotoBrowser::load(int index) {
    ChatCellPic& pic = photos_[index];
    // Makes repeated calls harmless: paging back to a picture or reopening the grid starts no
    // second request. The index itself is not tested, so callers pass a valid one.
    if (!pic.image.isNull() || loading_[index] || failed_[index] || pic.url.isEmpty()) {
        return;
    }
    // Set before the request, so that the callback's reset comes after it however soon the answer
    // arrives.
    loading_[index] = true;
    // Turns null when the browser is destroyed, which lets a late answer be dropped.
    QPointer<ChatPhotoBrowser> self(this);
    ImageLoader::shared().load(QUrl(pic.url), this, [self, index](const QImage& image) {
        if (!self) {
            return;
        }
        self->loading_[index] = false;
        // A null image is how a failed load is told apart; the flag keeps load from asking again.
        self->failed_[index] = image.isNull();
        self->photos_[index].image = image;
        self->pictureArrived(index);
    });
}

void ChatPhotoBrowser::pictureArrived(int index) {
    const ChatCellPic& pic = photos_[index];
    // A picture that could not be loaded shows the broken picture, not the one still waiting.
    const QImage shown =
        !pic.image.isNull() ? pic.image : Bundle::imageNamed(QStringLiteral("chatPic_icon1"));
    // An answer for a picture the user has paged away from is kept in photos_ but must not replace
    // the one on screen.
    if (index == current_ && photoView_) {
        photoView_->setImage(shown);
    }
    // thumbnails_ is empty until the grid is first built, so this also covers a browser that never
    // showed it.
    if (index < thumbnails_.size()) {
        thumbnails_[index]->setImage(shown);
    }
}

bool ChatPhotoBrowser::isPhotoLoaded() const {
    // The bound matters for an empty list, where current_ is 0 but there is no element 0.
    return current_ < photos_.size() && !photos_[current_].image.isNull();
}

void ChatPhotoBrowser::showPhotoAtIndex(int index) {
    // Must come before the clamp, whose upper limit would be -1, below its lower one.
    if (photos_.isEmpty()) {
        current_ = 0;
        indexLabel_->setText(QString());
        photoView_->setImage(QImage());
        return;
    }
    // Paging past an end stays there: with 3 pictures, index 3 becomes 2 and -1 becomes 0.
    current_ = std::clamp(index, 0, int(photos_.size()) - 1);
    const ChatCellPic& pic = photos_[current_];
    if (!pic.image.isNull()) {
        photoView_->setImage(pic.image);
    } else if (pic.url.isEmpty() || failed_[current_]) {
        photoView_->setImage(Bundle::imageNamed(QStringLiteral("chatPic_icon1")));
    } else {
        // The waiting picture goes up before load, so that it cannot cover an answer.
        photoView_->setImage(Bundle::imageNamed(QStringLiteral("chatPic_icon0")));
        load(current_);
    }
    indexLabel_->setText(QStringLiteral("%1/%2").arg(current_ + 1).arg(photos_.size()));
}

// ---------------------------------------------------------------- grid

void ChatPhotoBrowser::buildGrid() {
    // Runs once, while grid_ is null; a second run would append the thumbnails again and break
    // their match with photos_.
    grid_ = new QScrollArea(this);
    grid_->setObjectName(QStringLiteral("photoGrid"));
    grid_->setFrameShape(QFrame::NoFrame);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setStyleSheet(QStringLiteral("background:black;"));
    // Needs no parent here, as setWidget below hands it to the scroll area, which then owns it.
    auto* content = new QWidget();
    for (int i = 0; i < photos_.size(); ++i) {
        auto* thumbnail = new ImageView(content);
        thumbnail->setObjectName(QStringLiteral("photoThumbnail"));
        thumbnail->setContentMode(ImageView::ContentMode::AspectFill);
        thumbnail->installEventFilter(this);
        thumbnails_.append(thumbnail);
    }
    grid_->setWidget(content);
    grid_->setWidgetResizable(false);
}

void ChatPhotoBrowser::showGrid() {
    if (!grid_) {
        buildGrid();
    }
    for (int i = 0; i < photos_.size(); ++i) {
        const ChatCellPic& pic = photos_[i];
        if (!pic.image.isNull()) {
            thumbnails_[i]->setImage(pic.image);
        } else {
            thumbnails_[i]->setImage(Bundle::imageNamed(pic.url.isEmpty() || failed_[i]
                                                            ? QStringLiteral("chatPic_icon1")
                                                            : QStringLiteral("chatPic_icon0")));
            // Opening the grid requests all the pictures still outstanding; load itself turns down
            // those without an address, failed or already under way.
            load(i);
        }
    }
    // A grid just built has no geometry yet, since layoutViews skips it while grid_ is null.
    layoutViews();
    grid_->show();
    grid_->raise();
    cancelButton_->raise();
    photoView_->hide();
    saveButton_->hide();
    gridButton_->hide();
    indexLabel_->setText(QStringLiteral("%1").arg(photos_.size()));
}

void ChatPhotoBrowser::hideGrid() {
    if (grid_) {
        grid_->hide();
    }
    photoView_->show();
    saveButton_->show();
    gridButton_->show();
    // Picks up a current_ changed by a thumbnail tap and restores the "2/5" text that the grid had
    // replaced with the bare total.
    showPhotoAtIndex(current_);
}

bool ChatPhotoBrowser::isShowingGrid() const {
    // Qt reports a child as visible only while its parents are too, so this is false as well when
    // the browser is not on screen.
    return grid_ && grid_->isVisible();
}

ImageView* ChatPhotoBrowser::thumbnailAt(int index) const {
    return isShowingGrid() && index >= 0 && index < thumbnails_.size() ? thumbnails_[index] : nullptr;
}

bool ChatPhotoBrowser::eventFilter(QObject* watched, QEvent* event) {
    // The cast serves only to compare pointers; an object that is no thumbnail gives -1 and goes
    // on to the base class.
    const auto index = thumbnails_.indexOf(static_cast<ImageView*>(watched));
    if (index >= 0 && event->type() == QEvent::MouseButtonPress) {
        return true;
    }
    if (index >= 0 && event->type() == QEvent::MouseButtonRelease) {
        // Set before hideGrid, which shows the picture at current_.
        current_ = int(index);
        hideGrid();
        return true;
    }
    return ViewController::eventFilter(watched, event);
}

// ---------------------------------------------------------------- saving

void ChatPhotoBrowser::saveTapped() {
    auto* sheet = new ActionSheet(QString(), QStringLiteral("取消"), QString(), {QStringLiteral("保存")});
    sheet->setObjectName(QStringLiteral("photoSaveSheet"));
    QPointer<ChatPhotoBrowser> self(this);
    sheet->setClickHandler([self, sheet](int index) {
        // Any other choice closes the question without saving.
        if (self && index == sheet->firstOtherButtonIndex()) {
            self->savePhoto();
        }
    });
    sheet->show();
}

bool ChatPhotoBrowser::savePhoto() {
    if (!isPhotoLoaded()) {
        // The placeholder is no picture of the conversation: nothing is written.
        CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("保存失败"));
        return false;
    }
    CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("保存中..."));
    // An empty result from the photo library counts as a failed save.
    const bool saved = !PhotoLibrary().saveToCameraRoll(photos_[current_].image).isEmpty();
    CDQWProgressHUD::showAutoDissmissHUDByText(saved ? QStringLiteral("保存成功")
                                                     : QStringLiteral("保存失败"));
    return saved;
}

// ---------------------------------------------------------------- keys and the pointer

void ChatPhotoBrowser::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
        showPhotoAtIndex(current_ - 1);
        break;
    case Qt::Key_Right:
        showPhotoAtIndex(current_ + 1);
        break;
    case Qt::Key_Escape:
        dismissViewControllerAnimated(true);
        break;
    default:
        ViewController::keyPressEvent(event);
    }
}

void ChatPhotoBrowser::mousePressEvent(QMouseEvent* event) {
    // A press of another button clears the flag, so a left release after it is ignored.
    pressed_ = event->button() == Qt::LeftButton;
    pressedAt_ = event->position().toPoint();
}

void ChatPhotoBrowser::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton || isShowingGrid()) {
        return;
    }
    pressed_ = false;
    const QPoint moved = event->position().toPoint() - pressedAt_;
    // The larger direction decides: a move of (30, -90) closes, (-60, 20) pages forward, and (20,
    // 15) is too long for a tap and too short for a page, so nothing happens.
    if (std::abs(moved.y()) >= kDismissDrag && std::abs(moved.y()) > std::abs(moved.x())) {
        dismissViewControllerAnimated(true);
        return;
    }
    if (std::abs(moved.x()) >= kPageDrag && std::abs(moved.x()) > std::abs(moved.y())) {
        // The picture follows the finger: a drag to the left brings the next one.
        showPhotoAtIndex(moved.x() < 0 ? current_ + 1 : current_ - 1);
        return;
    }
    if (std::abs(moved.x()) < kTapSlop && std::abs(moved.y()) < kTapSlop) {
        showPhotoAtIndex(event->position().x() < width() / 2.0 ? current_ - 1 : current_ + 1);
    }
}
