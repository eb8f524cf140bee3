#pragma once

#include "platform/ui/ViewController.h"
#include "presenter/chat/ChatCellPic.h"

#include <QList>
#include <QPoint>

class ImageView;
class QLabel;
class QPushButton;
class QScrollArea;

// The conversation's pictures over the whole window. It starts on the tapped
// picture and pages with a tap on either side (or the arrow keys); a drag up
// or down closes it, as a swipe does on a phone. The grid button shows every
// picture as a thumbnail, a thumbnail opens its picture and "取消" leaves the
// grid. "保存" saves the shown picture to the camera roll once it has loaded.
class ChatPhotoBrowser : public ViewController {
    Q_OBJECT
public:
    // A drag this far up or down closes the browser.
    static constexpr int kDismissDrag = 80;
    // Thumbnails per row of the grid.
    static constexpr int kGridColumns = 4;

    ChatPhotoBrowser(QList<ChatCellPic> photos, int startIndex);

    int numberOfPhotos() const { return int(photos_.size()); }
    int currentIndex() const { return current_; }
    void showPhotoAtIndex(int index);
    // Asks whether to save the shown picture.
    void saveTapped();
    // Saves the shown picture; false, saving nothing, while it is loading or when it could not be loaded
    // or written.
    bool savePhoto();
    // The shown picture has loaded.
    bool isPhotoLoaded() const;

    void showGrid();
    void hideGrid();
    bool isShowingGrid() const;

    ImageView* photoView() const { return photoView_; }
    QLabel* indexLabel() const { return indexLabel_; }
    QPushButton* gridButton() const { return gridButton_; }
    QPushButton* saveButton() const { return saveButton_; }
    QWidget* gridView() const { return grid_; }
    // The thumbnail of the picture at the index while the grid shows.
    ImageView* thumbnailAt(int index) const;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutViews();
    void buildGrid();
    // Loads the picture at the index by its address, once, and keeps it.
    void load(int index);
    void pictureArrived(int index);

    QList<ChatCellPic> photos_;
    QList<bool> loading_;
    // The picture's address could not be loaded: it is not asked again while the browser shows.
    QList<bool> failed_;
    int current_ = 0;
    ImageView* photoView_ = nullptr;
    QLabel* indexLabel_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* gridButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QScrollArea* grid_ = nullptr;
    QList<ImageView*> thumbnails_;
    QPoint pressedAt_;
    bool pressed_ = false;
};
