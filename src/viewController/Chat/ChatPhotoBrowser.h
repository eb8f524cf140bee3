#pragma once

#include "platform/ui/ViewController.h"
#include "viewController/Chat/ChatBaseCellTableViewCell.h"

#include <QList>

class ImageView;
class QLabel;
class QPushButton;

// The conversation's pictures, one at a time, over the whole window: starts at
// the tapped one, pages with a tap on either side (or the arrow keys), saves the
// shown picture to the camera roll, and closes with "取消".
class ChatPhotoBrowser : public ViewController {
    Q_OBJECT
public:
    ChatPhotoBrowser(QList<ChatCellPic> photos, int startIndex);

    int numberOfPhotos() const { return int(photos_.size()); }
    int currentIndex() const { return current_; }
    void showPhotoAtIndex(int index);
    // Asks whether to save the shown picture.
    void saveTapped();
    // Saves the shown picture; false when there is none or it could not be written.
    bool savePhoto();

    ImageView* photoView() const { return photoView_; }
    QLabel* indexLabel() const { return indexLabel_; }

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layoutViews();

    QList<ChatCellPic> photos_;
    int current_ = 0;
    ImageView* photoView_ = nullptr;
    QLabel* indexLabel_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
};
