#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <Qt>

#include <functional>
#include <optional>

class QAbstractScrollArea;
class QWidget;
class QWindow;

namespace testsupport {

// What a person at the window does: looks for what shows (a text, a
// picture), clicks through the top-level window at the place where it shows
// (Qt's own hit-testing picks the widget, as for a real pointer), types key
// events into whatever has focus, and sees whether what a step needs is
// inside the window, not covered, and not cut. Its pointer events carry the
// time they were made on the app's clock, as a window system stamps them.
//
// A person waits for what a busy indicator stands for: every press, wheel
// turn and key first waits (running the loop, not moving the clock) until no
// busy indicator covers its place (for keys, the place of what has focus), as
// long as any answer is waited for; one still covered then fails as covered.
// Whether a control is covered now is a look: unreachable(), whyNotReached().
class Person {
public:
    explicit Person(QWidget* mainWindow);

    QWidget* mainWindow() const { return window_; }
    QWindow* windowHandle() const;

    // ---- Looking ----

    // The visible widget whose shown text is this one (a label's plain text,
    // a button's or a tab's title, a text field's placeholder while empty),
    // the last one in painting order when several show it; nullptr when none
    // shows. With `within`, only inside that widget.
    QWidget* see(const QString& text, QWidget* within = nullptr) const;
    // The same, for a shown text that contains the part.
    QWidget* seeContaining(const QString& part, QWidget* within = nullptr) const;
    // Every visible widget showing the text.
    QList<QWidget*> seeAll(const QString& text, QWidget* within = nullptr) const;
    // The visible button or picture showing the bundle picture of that name.
    QWidget* seePicture(const QString& imageName, QWidget* within = nullptr) const;
    // The widget that a click at the window point would reach (nullptr outside the window).
    QWidget* widgetAt(const QPoint& windowPoint) const;
    // Where the middle of the widget is in the window.
    QPoint placeOf(const QWidget* widget) const;
    // Where the first character of the part shows in a text widget (a DocumentLabel, or a text
    // view's viewport, which takes its pointer), in that widget's own coordinates; none when the
    // widget does not show the part.
    static std::optional<QPoint> placeOfText(const QWidget* widget, const QString& part);

    // ---- Doing ----

    // A left click through the window at the middle of what shows the text; false when nothing shows it
    // or something else would take the click.
    bool tap(const QString& text);
    // A left click through the window at the middle of the widget (checked as reachable first).
    bool tap(QWidget* widget);
    // A left click through the window at the point.
    void tapAt(const QPoint& windowPoint);
    // The left button pressed at the first point, the pointer moved through the others in small steps,
    // and released at the last (a finger drawing over the window).
    void drag(const QList<QPoint>& windowPoints);
    // Types the text into what has focus, one key event per character.
    void type(const QString& text);
    // One key (Return, Backspace...), with the modifiers held.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // ---- Checking ----

    // What keeps a person from using these controls: each one outside the
    // window, covered by another widget at its middle, hidden, or (for a
    // label) showing its text cut. Empty when all is well.
    QStringList unreachable(const QList<QWidget*>& controls) const;
    // Every visible label of the window (or of the widget) whose text is cut
    // while the label itself lies wholly in view.
    QStringList cutLabels(QWidget* within = nullptr) const;

    // The text the widget shows, as see() reads it ("" for none).
    static QString shownText(const QWidget* widget);

    // ---- A pointer and keys at any widget's own window ----
    // For tests of one screen or one widget: each call goes through the
    // top-level window the widget lies in (a dialog's, a stand-alone
    // widget's, the main window's), so Qt's own hit-testing picks the widget
    // that gets it. A call that could not reach the widget adds a test
    // failure saying why (hidden, outside its window, covered by what) and
    // sends nothing.

    // Why a pointer at the point of the widget (in the widget's own
    // coordinates) would not reach it; "" when it would.
    static QString whyNotReached(const QWidget* widget, const QPoint& at);
    // A click at the point of the widget (its middle when none is given); answers whether it was sent.
    static bool clickOn(QWidget* widget, std::optional<QPoint> at = std::nullopt,
                        Qt::MouseButton button = Qt::LeftButton);
    // A click at the point of the widget (its middle when none is given) that the app gets to late: the
    // person made it lateMs before the clock's now, and the app, busy meanwhile, handles it only now. No
    // pointer event may have been made since then.
    static bool clickHandledLate(QWidget* widget, qint64 lateMs, std::optional<QPoint> at = std::nullopt);
    // The left button pressed at the point of the widget, moved to other points of it, released.
    static bool pressOn(QWidget* widget, const QPoint& at);
    static void moveOver(QWidget* widget, const QPoint& at);
    static void releaseOver(QWidget* widget, const QPoint& at);
    // The mouse wheel turned over the point of the widget (notches up when positive), reaching the
    // widget the window's hit-testing picks there and its parents until one takes it, as Qt hands a
    // real wheel on.
    static bool wheelOver(QWidget* widget, const QPoint& at, int notches);
    // Turns the wheel over the list a notch at a time, towards the control, until a click would reach
    // it; answers the control then (looked up afresh each time, since lists reuse their rows), else
    // nullptr with a test failure.
    static QWidget* scrolledIntoReach(QAbstractScrollArea* list, const std::function<QWidget*()>& control);
    // Clicks the field, as a person puts the text cursor there, then types the text into what has
    // focus in its window, one key event per character (Chinese included).
    static bool typeInto(QWidget* field, const QString& text);
    // Types the text into what has focus in the widget's window, one key event per character.
    static void typeKeys(QWidget* widget, const QString& text);
    // One key (Return, Backspace...) to what has focus in the widget's window.
    static void keyInto(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

private:
    bool inView(const QWidget* widget) const;

    QWidget* window_;
};

} // namespace testsupport
