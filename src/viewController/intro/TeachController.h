#pragma once

#include "platform/dispatch/Timer.h"
#include "platform/ui/ViewController.h"

#include <QPixmap>
#include <QRect>

#include <functional>

class ImageView;
class QPushButton;

// A first-run picture with hints laid over a screen until it is tapped once;
// the flag named after it keeps it from coming back. The caller embeds it:
// makes it a child of its own view, on top; from then on it fills that view
// at every size the view takes. Registered in the storyboard "Vuduv" as
// "TeachController".
//
// An overlay may mark what its words name on the screen beneath: it then dims
// that screen itself, leaving a round window over the marked widget with a
// ring around it, and its picture carries only the words, as a strip across
// the overlay: under the widget the words follow (the marked one unless
// another is named), or over the mark where the room under it is too small.
// The widgets are looked up again at each paint, so the mark and the words
// follow them when the screen lays itself out anew or reuses its widgets.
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

    // Marks the widget the function answers (none: nothing is marked); the words go under the widget
    // `wordsBelow` answers, or under the mark when it answers none.
    void setMark(std::function<QWidget*()> target, std::function<QWidget*()> wordsBelow = {});
    // Where the marked widget's window shows in the overlay; empty when nothing is marked.
    QRect markRect() const;

    // Any tap: marks the overlay seen, then fades and grows it away and removes it. While it fades, a tap
    // reaches what lies beneath it.
    void tapBtn();

signals:
    // Tapped: seen for good, and fading away.
    void dismissed();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void step();
    // The dimmed screen with its window over the marked widget.
    void paintMark();
    // Puts the words' strip in its place for the mark's window.
    void placeWords(const QRect& circle);
    // Takes the whole of the view it lies over.
    void fillParent();

    std::function<QWidget*()> mark_;
    std::function<QWidget*()> wordsBelow_;
    QRect paintedMark_;
    QString teachId_;
    ImageView* imageView_ = nullptr;
    QPushButton* tapButton_ = nullptr;
    Timer fade_;
    QPixmap snapshot_;
    qint64 fadeStartMs_ = 0;
    double progress_ = 0;
    bool fading_ = false;
};
