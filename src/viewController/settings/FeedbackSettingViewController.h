#pragma once

#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/QWBaseController.h"

#include <QImage>
#include <QList>

#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Session;

// A problem report: the text, an optional contact and up to five pictures
// shown as tiles with delete badges. The report is sent asynchronously; the
// submit button stays disabled until the answer.
class FeedbackSettingViewController : public QWBaseController {
    Q_OBJECT
public:
    static constexpr int kMaxPictures = 5;
    static constexpr int kGap = 7;
    static constexpr int kBadgeSize = 18;

    // Opened from the settings tab, which hands over the sign-in it was made in (null before any).
    explicit FeedbackSettingViewController(std::shared_ptr<Session> session);

    // The x of tile i for tiles w wide; the add button sits where tile n would.
    static int tileX(int index, int tileWidth) { return kGap + index * (tileWidth + kGap); }

    // Outlets.
    QPlainTextEdit* feedbackContentView;
    QLabel* contentPlaceHolderLabel;
    QLineEdit* contactTextField;
    int layTextHeight = 165;
    QPushButton* addBtn;
    QPushButton* submitBtn;
    QList<QWidget*> addedImageViewArray;
    QList<QImage> addedImageArray;

    // How many more pictures may be chosen.
    int remainingPictures() const {
        return std::max(0, kMaxPictures - static_cast<int>(addedImageArray.size()));
    }

    // Actions.
    void addPic();
    // The pictures chosen in the album, in order.
    void didPickImages(const QList<QImage>& images);
    void addImageDeleteBtn(QWidget* tile);
    void hiddenKeyBoard();
    void tapSubmit();

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutTiles();
    void updatePlaceholder();
    QRect addBtnFrame() const;

    std::shared_ptr<Session> session_;
    // The upload's wait: it ends with the upload's answer, or with this screen.
    CDQWProgressHUD::Busy submitting_;
};
