#pragma once

#include "platform/dispatch/Timer.h"
#include "platform/ui/ViewController.h"

#include <QPixmap>

class ImageView;
class QPushButton;

// A first-run picture with hints laid over a screen until it is tapped once;
// the flag named after it keeps it from coming back. The caller embeds it:
// makes it a child of its own view, on top; from then on it fills that view
// at every size the view takes. Registered in the storyboard "Vuduv" as
// "TeachController".
class TeachController : public ViewController {
    Q_OBJECT
public:
    static constexpr qint64 kFadeMs = 1500;

    TeachController();

    static void registerScreen();
    // The overlay showing the named picture; teachId is also its user-defaults flag.
    static TeachController* showTeachVC(const QString& teachId, const QString& imgStr);

    QString teachId() const { return teachId_; }
    ImageView* imageView() const { return imageView_; }
    QPushButton* tapButton() const { return tapButton_; }
    bool isFading() const { return fading_; }

    // Any tap: marks the overlay seen, then fades and grows it away and removes it.
    void tapBtn();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void step();
    // Takes the whole of the view it lies over.
    void fillParent();

    QString teachId_;
    ImageView* imageView_ = nullptr;
    QPushButton* tapButton_ = nullptr;
    Timer fade_;
    QPixmap snapshot_;
    qint64 fadeStartMs_ = 0;
    double progress_ = 0;
    bool fading_ = false;
};
