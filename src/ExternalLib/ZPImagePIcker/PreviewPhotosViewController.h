#pragma once

#include "platform/media/PhotoLibrary.h"
#include "platform/ui/ViewController.h"

#include <QImage>
#include <QList>
#include <QMap>

class QPushButton;
class QScrollArea;

// The picked pictures one page at a time on black, before they are sent. A
// box at the top right unpicks or picks again the picture shown; one box in
// the bottom bar, titled with the size of all the pictures ("原图(1.43M)"),
// asks for every pick at original size; "发送(%d)" counts the picks. Back
// and send hand the picks and the original-size marks to the grid below, in
// position order (that is, picking order).
class PreviewPhotosViewController : public ViewController {
    Q_OBJECT
public:
    static constexpr int kBottomHeight = 48;

    // One picked picture.
    struct Entry {
        PhotoAsset asset;
        bool isOld = false; // to be sent at original size
    };

    PreviewPhotosViewController();

    void setLibrary(PhotoLibrary* library) { library_ = library; }
    void setPreSelectedAssets(const QList<PhotoAsset>& assets) { preSelectedAssets_ = assets; }
    const QList<PhotoAsset>& preSelectedAssets() const { return preSelectedAssets_; }
    const QMap<int, Entry>& preResultAssets() const { return preResultAssets_; }
    int currentIndex() const { return currentIndex_; }

    QScrollArea* scrollView() const { return scrollView_; }
    QPushButton* isRemoveBtn() const { return isRemoveBtn_; }
    QPushButton* isOldBtn() const { return isOldBtn_; }
    QPushButton* btnOK() const { return btnOK_; }
    QImage srcImage() const { return srcImage_; }
    QImage destImage() const { return destImage_; }

    // The text of the original-size box for a total of bytes.
    static QString sizeText(qint64 totalBytes);
    // The picture drawn into a new transparent image of exactly `size`: shrunk
    // to fit when larger, centred in the size less 64 points of height.
    static QImage fitImage2Size(const QImage& image, QSizeF size);

    // Shows page i (as a swipe would) and refreshes the boxes.
    void scrollToPage(int page);
    void onSelect();
    void onSendOld();
    void back();
    void doneOK();

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

    // The three building steps and the scroll handling; the camera-photo preview replaces them.
    virtual void addSelectImageView();
    virtual void addTitleButton();
    virtual void setBottomView();
    virtual void scrollViewDidScroll();
    virtual void layoutPages();

    // Makes the bottom bar with its two buttons; the subclasses give the titles.
    void makeBottomBar(int top);
    int pageWidth() const;

    PhotoLibrary* library_ = nullptr;
    QList<PhotoAsset> preSelectedAssets_;
    QMap<int, Entry> preResultAssets_;
    int currentIndex_ = 0;
    QScrollArea* scrollView_ = nullptr;
    QWidget* pages_ = nullptr;
    QList<QWidget*> pageViews_;
    QPushButton* isRemoveBtn_ = nullptr;
    QPushButton* isOldBtn_ = nullptr;
    QPushButton* btnOK_ = nullptr;
    QWidget* bottomBar_ = nullptr;
    QImage srcImage_;
    QImage destImage_;

private:
    void handOver(bool send);
};
