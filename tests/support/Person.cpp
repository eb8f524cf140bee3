#include "Person.h"

#include "platform/dispatch/Clock.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/DocumentLabel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressHUD.h"
#include "testmain/TestSupport.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextLayout>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>

namespace testsupport {

namespace {

QString describe(const QWidget* widget) {
    if (!widget) {
        return QStringLiteral("nothing");
    }
    QString text = Person::shownText(widget);
    if (text.size() > 20) {
        text = text.left(20) + QStringLiteral("…");
    }
    return QStringLiteral("%1 \"%2\"%3")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(),
             text.isEmpty() ? QString() : QStringLiteral(" showing \"%1\"").arg(text));
}

bool richText(const QLabel* label) {
    return label->textFormat() == Qt::RichText ||
           (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

QImage comparable(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The picture as a button of that icon size draws it.
QImage asIcon(const QImage& image, const QSize& size) {
    return comparable(QIcon(QPixmap::fromImage(image)).pixmap(size).toImage());
}

// Whether a click that Qt's hit-testing hands to `hit` reaches the widget.
bool reaches(const QWidget* widget, const QWidget* hit) {
    if (hit == widget || widget->isAncestorOf(hit)) {
        return true;
    }
    if (hit && hit->isAncestorOf(widget)) {
        // A widget that lets clicks through to the parent under it is reached through that parent.
        for (const QWidget* w = widget; w && w != hit; w = w->parentWidget()) {
            if (w->testAttribute(Qt::WA_TransparentForMouseEvents)) {
                return true;
            }
        }
    }
    return false;
}

// The widget's top-level window as the platform has it; nullptr when it does not show. A window just
// shown is waited for, as a person waits for it to appear.
QWindow* shownWindowOf(const QWidget* widget) {
    QWindow* handle = widget->window()->isVisible() ? widget->window()->windowHandle() : nullptr;
    return handle && (handle->isExposed() || QTest::qWaitForWindowExposed(handle, 2000)) ? handle : nullptr;
}

// The busy indicator (a spinner's, which takes the taps) that a pointer at the point of the widget would meet
// instead of the widget; nullptr when none lies over it there.
const ProgressHUD* busyIndicatorOver(const QWidget* widget, const QPoint& at) {
    const QWidget* top = widget->window();
    for (const QWidget* w = top->childAt(widget->mapTo(top, at)); w; w = w->parentWidget()) {
        if (const auto* hud = qobject_cast<const ProgressHUD*>(w)) {
            const bool over = hud != widget && !hud->isAncestorOf(widget) &&
                              hud->mode() == ProgressHUD::Mode::Indeterminate;
            return over ? hud : nullptr;
        }
    }
    return nullptr;
}

// A person presses nothing under a busy indicator: he waits for it to go, as what it stands for (a
// request, mostly) ends in its own time. Runs the loop meanwhile, without moving the clock, as long as any
// answer is waited for. Answers whether the widget is still there.
bool waitOutBusyIndicator(const QWidget* widget, const QPoint& at) {
    if (!widget || !widget->isVisible() || !busyIndicatorOver(widget, at)) {
        return true;
    }
    const QPointer<const QWidget> kept(widget);
    (void)waitUntil([&] { return !kept || !kept->isVisible() || !busyIndicatorOver(kept, at); });
    return !kept.isNull();
}

// Why a pointer at the point of the widget would not reach it once a person has waited for the busy
// indicator over it to go; "" when it would.
QString whyNotReachedOnceIdle(const QWidget* widget, const QPoint& at) {
    if (!waitOutBusyIndicator(widget, at)) {
        return QStringLiteral("the control went away while a busy indicator covered it");
    }
    QString why = Person::whyNotReached(widget, at);
    if (!why.isEmpty() && busyIndicatorOver(widget, at)) {
        why += QStringLiteral(", still busy after %1 s").arg(kWaitMs / 1000);
    }
    return why;
}

// Keys go to what has focus in the window; a person types nothing while a busy indicator covers it.
void waitOutBusyIndicatorOverFocus(const QWidget* window) {
    const QWidget* focus = window->focusWidget();
    (void)waitOutBusyIndicator(focus ? focus : window, (focus ? focus : window)->rect().center());
}

// The times a person's pointer events carry. A window system stamps each event with the time it was made,
// and the app learns from them when a press it handles late was made. QTest counts a time of its own that
// moves only with the events it sends, and stands still while the app's clock moves: each event is stamped
// at least as far on from the last as the clock has moved since.
struct PointerTime {
    qint64 clockMs = -1; // the clock when the last event was made
    int stamp = 0;       // the time it carried
};

PointerTime& pointerTime() {
    static PointerTime time;
    return time;
}

// Stamps the next pointer event as made now: QTest gives it one more than the time set here.
void stampAsMadeNow() {
    PointerTime& last = pointerTime();
    const qint64 now = Clock::instance().monotonicMs();
    int stamp = QTest::lastMouseTimestamp + 1;
    if (last.clockMs >= 0 && now > last.clockMs) {
        stamp = int(std::max<qint64>(stamp, last.stamp + (now - last.clockMs)));
    }
    QTest::lastMouseTimestamp = stamp - 1;
    last = {now, stamp};
}

} // namespace

Person::Person(QWidget* mainWindow) : window_(mainWindow) {
    window_->activateWindow();
    (void)QTest::qWaitForWindowActive(window_, 2000);
}

QWindow* Person::windowHandle() const {
    return window_->windowHandle();
}

QString Person::shownText(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        const QString text =
            richText(label) ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
        return text.trimmed();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        QString text = button->text();
        text.remove(QLatin1Char('&'));
        return text.trimmed();
    }
    if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
        return field->text().isEmpty() ? field->placeholderText() : field->text();
    }
    if (const auto* label = qobject_cast<const DocumentLabel*>(widget)) {
        return label->toPlainText().trimmed();
    }
    if (const auto* edit = qobject_cast<const QTextEdit*>(widget)) {
        return edit->toPlainText().isEmpty() ? edit->placeholderText() : edit->toPlainText().trimmed();
    }
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) {
        return edit->toPlainText().isEmpty() ? edit->placeholderText() : edit->toPlainText().trimmed();
    }
    return QString();
}

std::optional<QPoint> Person::placeOfText(const QWidget* widget, const QString& part) {
    const QTextDocument* document = nullptr;
    QPoint scrolled;
    if (const auto* label = qobject_cast<const DocumentLabel*>(widget)) {
        document = label->document();
    } else if (const auto* edit = widget ? qobject_cast<const QTextEdit*>(widget->parentWidget()) : nullptr;
               edit && edit->viewport() == widget) {
        document = edit->document();
        scrolled = QPoint(edit->horizontalScrollBar()->value(), edit->verticalScrollBar()->value());
    }
    const int at = document ? int(document->toPlainText().indexOf(part)) : -1;
    if (at < 0 || part.isEmpty()) {
        return std::nullopt;
    }
    const QTextBlock block = document->findBlock(at);
    const QTextLayout* layout = block.layout();
    const int inBlock = at - block.position();
    const QTextLine line = layout->lineForTextPosition(inBlock);
    if (!line.isValid()) {
        return std::nullopt;
    }
    // The middle of the character: its left edge and the next one's, half way down its line.
    const qreal x = (line.cursorToX(inBlock) + line.cursorToX(inBlock + 1)) / 2;
    const QPointF point = layout->position() + QPointF(x, line.y() + line.height() / 2);
    return point.toPoint() - scrolled;
}

bool Person::inView(const QWidget* widget) const {
    if (!widget || !widget->isVisible() || widget->window() != window_) {
        return false;
    }
    // Some part of it shows: not scrolled or clipped wholly away by its parents.
    QRect clip(widget->mapTo(window_, QPoint(0, 0)), widget->size());
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        clip &= QRect(parent->mapTo(window_, QPoint(0, 0)), parent->size());
    }
    return !clip.isEmpty();
}

QList<QWidget*> Person::seeAll(const QString& text, QWidget* within) const {
    QList<QWidget*> shown;
    for (QWidget* widget : (within ? within : window_)->findChildren<QWidget*>()) {
        if (inView(widget) && shownText(widget) == text) {
            shown << widget;
        }
    }
    return shown;
}

QWidget* Person::see(const QString& text, QWidget* within) const {
    const QList<QWidget*> shown = seeAll(text, within);
    // The one a person would see on top: the click at its middle reaches it.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        if (unreachable({*it}).isEmpty()) {
            return *it;
        }
    }
    return shown.isEmpty() ? nullptr : shown.last();
}

QWidget* Person::seeContaining(const QString& part, QWidget* within) const {
    QWidget* found = nullptr;
    for (QWidget* widget : (within ? within : window_)->findChildren<QWidget*>()) {
        if (inView(widget) && shownText(widget).contains(part)) {
            found = widget;
            if (unreachable({widget}).isEmpty()) {
                return widget;
            }
        }
    }
    return found;
}

QWidget* Person::seePicture(const QString& imageName, QWidget* within) const {
    const QImage picture = Bundle::imageNamed(imageName);
    if (picture.isNull()) {
        return nullptr;
    }
    for (QWidget* widget : (within ? within : window_)->findChildren<QWidget*>()) {
        if (!inView(widget)) {
            continue;
        }
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            const QSize size = button->iconSize();
            if (!button->icon().isNull() &&
                asIcon(picture, size) == comparable(button->icon().pixmap(size).toImage())) {
                return widget;
            }
        } else if (auto* view = qobject_cast<ImageView*>(widget)) {
            if (comparable(view->image()) == comparable(picture)) {
                return widget;
            }
        }
    }
    return nullptr;
}

QWidget* Person::widgetAt(const QPoint& windowPoint) const {
    if (!window_->rect().contains(windowPoint)) {
        return nullptr;
    }
    QWidget* hit = window_->childAt(windowPoint);
    return hit ? hit : window_;
}

QPoint Person::placeOf(const QWidget* widget) const {
    return widget->mapTo(window_, widget->rect().center());
}

bool Person::tap(const QString& text) {
    // What shows under a busy indicator is looked for again once it has gone.
    if (QWidget* shown = see(text); shown && !waitOutBusyIndicator(shown, shown->rect().center())) {
        return false;
    }
    return tap(see(text));
}

bool Person::tap(QWidget* widget) {
    if (!widget || !waitOutBusyIndicator(widget, widget->rect().center()) ||
        !unreachable({widget}).isEmpty()) {
        return false;
    }
    tapAt(placeOf(widget));
    return true;
}

void Person::tapAt(const QPoint& windowPoint) {
    (void)waitOutBusyIndicator(window_, windowPoint);
    stampAsMadeNow();
    QTest::mouseClick(windowHandle(), Qt::LeftButton, Qt::NoModifier, windowPoint);
}

void Person::drag(const QList<QPoint>& windowPoints) {
    if (windowPoints.isEmpty()) {
        return;
    }
    (void)waitOutBusyIndicator(window_, windowPoints.first());
    stampAsMadeNow();
    QTest::mousePress(windowHandle(), Qt::LeftButton, Qt::NoModifier, windowPoints.first());
    for (qsizetype i = 1; i < windowPoints.size(); ++i) {
        const QPoint from = windowPoints.at(i - 1);
        const QPoint to = windowPoints.at(i);
        constexpr int kSteps = 8;
        for (int step = 1; step <= kSteps; ++step) {
            stampAsMadeNow();
            QTest::mouseMove(windowHandle(), from + (to - from) * step / kSteps);
        }
    }
    stampAsMadeNow();
    QTest::mouseRelease(windowHandle(), Qt::LeftButton, Qt::NoModifier, windowPoints.last());
}

void Person::type(const QString& text) {
    waitOutBusyIndicatorOverFocus(window_);
    for (QChar ch : text) {
        QTest::sendKeyEvent(QTest::Click, windowHandle(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

void Person::press(int key, Qt::KeyboardModifiers modifiers) {
    waitOutBusyIndicatorOverFocus(window_);
    QTest::keyClick(windowHandle(), Qt::Key(key), modifiers);
}

QStringList Person::unreachable(const QList<QWidget*>& controls) const {
    QStringList faults;
    for (QWidget* widget : controls) {
        if (!widget) {
            faults << QStringLiteral("a control does not show");
            continue;
        }
        if (!widget->isVisible() || widget->window() != window_) {
            faults << describe(widget) + QStringLiteral(" is hidden");
            continue;
        }
        const QRect place(widget->mapTo(window_, QPoint(0, 0)), widget->size());
        if (!window_->rect().contains(place)) {
            faults << describe(widget) + QStringLiteral(" lies outside the window (%1,%2 %3x%4)")
                                             .arg(place.x())
                                             .arg(place.y())
                                             .arg(place.width())
                                             .arg(place.height());
            continue;
        }
        if (QWidget* hit = widgetAt(placeOf(widget)); !reaches(widget, hit)) {
            faults << describe(widget) + QStringLiteral(" is covered by ") + describe(hit);
            continue;
        }
        if (qobject_cast<QLabel*>(widget)) {
            faults << cutLabels(widget);
        }
    }
    return faults;
}

QStringList Person::cutLabels(QWidget* within) const {
    QList<QLabel*> labels = (within ? within : window_)->findChildren<QLabel*>();
    if (auto* self = qobject_cast<QLabel*>(within)) {
        labels.prepend(self);
    }
    QStringList faults;
    for (QLabel* label : labels) {
        const QString text = shownText(label);
        if (!label->isVisible() || label->window() != window_ || text.isEmpty()) {
            continue;
        }
        // Only a label wholly in view: one scrolled half out of its list is not cut.
        QRect place(label->mapTo(window_, QPoint(0, 0)), label->size());
        QRect clip = place;
        for (const QWidget* parent = label->parentWidget(); parent; parent = parent->parentWidget()) {
            clip &= QRect(parent->mapTo(window_, QPoint(0, 0)), parent->size());
        }
        if (clip != place) {
            continue;
        }
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                          -label->margin());
        QSize needed;
        if (richText(label)) {
            QTextDocument doc;
            doc.setDefaultFont(label->font());
            doc.setDocumentMargin(0);
            doc.setHtml(label->text());
            if (label->wordWrap()) {
                doc.setTextWidth(room.width());
            }
            needed = QSize(int(doc.idealWidth()), int(doc.size().height()));
        } else if (label->wordWrap()) {
            needed = QSize(room.width(), label->heightForWidth(label->width()));
            needed.rheight() -= label->height() - room.height();
        } else {
            const QFontMetrics metrics(label->font());
            const QStringList lines = label->text().split(QLatin1Char('\n'));
            int width = 0;
            for (const QString& line : lines) {
                width = qMax(width, metrics.horizontalAdvance(line));
            }
            needed = QSize(width, metrics.height() * int(lines.size()));
        }
        // A pixel of rounding either way is not a cut.
        if (needed.width() > room.width() + 1 || needed.height() > room.height() + 2) {
            faults << describe(label) + QStringLiteral(" is cut: needs %1x%2, has %3x%4")
                                            .arg(needed.width())
                                            .arg(needed.height())
                                            .arg(room.width())
                                            .arg(room.height());
        }
    }
    return faults;
}

QString Person::whyNotReached(const QWidget* widget, const QPoint& at) {
    if (!widget) {
        return QStringLiteral("the control does not show");
    }
    if (!widget->isVisible() || !shownWindowOf(widget)) {
        return describe(widget) + QStringLiteral(" is hidden");
    }
    const QWidget* top = widget->window();
    const QPoint point = widget->mapTo(top, at);
    if (!top->rect().contains(point)) {
        return describe(widget) +
               QStringLiteral(" lies outside its window there (at %1,%2)").arg(point.x()).arg(point.y());
    }
    const QWidget* hit = top->childAt(point);
    if (!reaches(widget, hit ? hit : top)) {
        const QWidget* cover = hit ? hit : top;
        return describe(widget) + QStringLiteral(" is covered by ") + describe(cover) +
               (cover->parentWidget() ? QStringLiteral(" in ") + describe(cover->parentWidget())
                                      : QString()) +
               QStringLiteral(" (at %1,%2)").arg(point.x()).arg(point.y());
    }
    return QString();
}

bool Person::clickOn(QWidget* widget, std::optional<QPoint> at, Qt::MouseButton button) {
    const QPoint point = at.value_or(widget ? widget->rect().center() : QPoint());
    if (const QString why = whyNotReachedOnceIdle(widget, point); !why.isEmpty()) {
        ADD_FAILURE() << "a click cannot reach it: " << why.toStdString();
        return false;
    }
    stampAsMadeNow();
    QTest::mouseClick(shownWindowOf(widget), button, Qt::NoModifier, widget->mapTo(widget->window(), point));
    return true;
}

bool Person::clickHandledLate(QWidget* widget, qint64 lateMs, std::optional<QPoint> at) {
    const QPoint point = at.value_or(widget ? widget->rect().center() : QPoint());
    if (const QString why = whyNotReachedOnceIdle(widget, point); !why.isEmpty()) {
        ADD_FAILURE() << "a click cannot reach it: " << why.toStdString();
        return false;
    }
    PointerTime& last = pointerTime();
    const qint64 madeAt = Clock::instance().monotonicMs() - lateMs;
    if (last.clockMs < 0 || madeAt < last.clockMs) {
        // Events come to the app in the order they were made: this one cannot come after a later one.
        ADD_FAILURE() << "a click made " << lateMs << " ms ago would come before the pointer's last event";
        return false;
    }
    const int stamp = int(last.stamp + (madeAt - last.clockMs));
    QWindow* handle = shownWindowOf(widget);
    const QPoint inWindow = widget->mapTo(widget->window(), point);
    QTest::lastMouseTimestamp = stamp - 1;
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, inWindow);
    QTest::lastMouseTimestamp = stamp - 1;
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, inWindow);
    last = {madeAt, stamp};
    return true;
}

bool Person::pressOn(QWidget* widget, const QPoint& at) {
    if (const QString why = whyNotReachedOnceIdle(widget, at); !why.isEmpty()) {
        ADD_FAILURE() << "a press cannot reach it: " << why.toStdString();
        return false;
    }
    stampAsMadeNow();
    QTest::mousePress(shownWindowOf(widget), Qt::LeftButton, Qt::NoModifier,
                      widget->mapTo(widget->window(), at));
    return true;
}

void Person::moveOver(QWidget* widget, const QPoint& at) {
    stampAsMadeNow();
    QTest::mouseMove(widget->window()->windowHandle(), widget->mapTo(widget->window(), at));
}

void Person::releaseOver(QWidget* widget, const QPoint& at) {
    stampAsMadeNow();
    QTest::mouseRelease(widget->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                        widget->mapTo(widget->window(), at));
}

bool Person::wheelOver(QWidget* widget, const QPoint& at, int notches) {
    if (const QString why = whyNotReachedOnceIdle(widget, at); !why.isEmpty()) {
        ADD_FAILURE() << "the wheel cannot reach it: " << why.toStdString();
        return false;
    }
    QWidget* top = widget->window();
    const QPoint point = widget->mapTo(top, at);
    const QPoint global = top->mapToGlobal(point);
    QWidget* hit = top->childAt(point);
    for (QWidget* w = hit ? hit : top; w; w = w->parentWidget()) {
        QWheelEvent event(QPointF(w->mapFrom(top, point)), QPointF(global), QPoint(),
                          QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        if (QCoreApplication::sendEvent(w, &event) && event.isAccepted()) {
            break;
        }
        if (w->isWindow() || w->testAttribute(Qt::WA_NoMousePropagation)) {
            break;
        }
    }
    return true;
}

QWidget* Person::scrolledIntoReach(QAbstractScrollArea* list, const std::function<QWidget*()>& control) {
    QWidget* viewport = list->viewport();
    QString why = QStringLiteral("the control does not show");
    for (int notch = 0; notch < 60; ++notch) {
        QWidget* target = control();
        if (target) {
            why = whyNotReached(target, target->rect().center());
            if (why.isEmpty()) {
                return target;
            }
        }
        // Towards the control when it is placed, else down the list.
        const bool up = target && target->mapTo(viewport, target->rect().center()).y() < 0;
        const int before = list->verticalScrollBar()->value();
        if (!wheelOver(viewport, viewport->rect().center(), up ? 1 : -1) ||
            list->verticalScrollBar()->value() == before) {
            break;
        }
    }
    ADD_FAILURE() << "scrolling the list does not bring it into reach: " << why.toStdString();
    return nullptr;
}

bool Person::typeInto(QWidget* field, const QString& text) {
    if (!clickOn(field)) {
        return false;
    }
    typeKeys(field, text);
    return true;
}

void Person::typeKeys(QWidget* widget, const QString& text) {
    waitOutBusyIndicatorOverFocus(widget->window());
    for (QChar ch : text) {
        QTest::sendKeyEvent(QTest::Click, widget->window()->windowHandle(), Qt::Key_unknown, QString(ch),
                            Qt::NoModifier);
    }
}

void Person::keyInto(QWidget* widget, int key, Qt::KeyboardModifiers modifiers) {
    waitOutBusyIndicatorOverFocus(widget->window());
    QTest::keyClick(widget->window()->windowHandle(), Qt::Key(key), modifiers);
}

} // namespace testsupport
