#include "viewController/intro/TeachController.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Clock.h"
#include "platform/log/Log.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "viewController/intro/IntroImages.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr int kFrameMs = 16;
// How dark the screen beneath a marking overlay is.
const QColor kDim(0, 0, 0, 170);
// The ring runs this far outside the window it marks, which leaves this much room in the marked widget.
constexpr int kRingGap = 4;
constexpr int kRingRoom = kRingGap + 2;
// Between the words and what they stand next to.
constexpr int kWordsGap = 12;

QRect mainScreenBounds() {
    const Window* window = Window::mainWindow();
    return window ? window->rect() : QRect(0, 0, Window::kWidth, Window::kHeight);
}

} // namespace

TeachController::TeachController() {
    // The overlay's picture is see-through: the screen it explains shows beneath it.
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TeachController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Vuduv"), QStringLiteral("TeachController"),
                               [] { return new TeachController(); });
}

TeachController* TeachController::showTeachVC(const QString& teachId, const QString& imgStr) {
    if (teachId.isEmpty()) {
        Log::info(QStringLiteral("teaching overlay without an identifier"));
        return nullptr;
    }
    auto* controller = qobject_cast<TeachController*>(
        Storyboard::instantiate(QStringLiteral("Vuduv"), QStringLiteral("TeachController")));
    if (!controller) {
        return nullptr;
    }
    IntroImages::ensureLoaded();
    const QRect bounds = mainScreenBounds();
    controller->imageView_ = new ImageView(controller);
    controller->imageView_->setGeometry(bounds);
    controller->imageView_->setImage(Bundle::imageNamed(imgStr));
    controller->tapButton_ = new QPushButton(controller);
    controller->tapButton_->setFlat(true);
    controller->tapButton_->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; }"));
    controller->tapButton_->setGeometry(bounds);
    connect(controller->tapButton_, &QPushButton::clicked, controller,
            [controller] { controller->tapBtn(); });
    controller->teachId_ = teachId;
    controller->resize(bounds.size());
    return controller;
}

void TeachController::setMark(std::function<QWidget*()> target, std::function<QWidget*()> wordsBelow) {
    mark_ = std::move(target);
    wordsBelow_ = std::move(wordsBelow);
    update();
}

namespace {

// Where the widget lies in the overlay; empty when it does not show in the overlay's window.
QRect areaIn(const QWidget* overlay, const QWidget* target) {
    if (!target || !target->isVisible() || target->window() != overlay->window()) {
        return {};
    }
    return {overlay->mapFrom(overlay->window(), target->mapTo(target->window(), QPoint(0, 0))),
            target->size()};
}

} // namespace

QRect TeachController::markRect() const {
    const QRect area = areaIn(this, mark_ ? mark_() : nullptr);
    if (area.isEmpty()) {
        return {};
    }
    // A circle inside the widget, with room for the ring around it: the mark stays within what the
    // widget repaints when it moves.
    const int side = std::min(area.width(), area.height()) - 2 * kRingRoom;
    if (side <= 0) {
        return {};
    }
    QRect circle(0, 0, side, side);
    circle.moveCenter(area.center());
    return circle;
}

void TeachController::tapBtn() {
    if (fading_) {
        return;
    }
    fading_ = true;
    // What shows beneath takes the next tap at once: the fading picture is only seen.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Stored before the fade, so that leaving the app meanwhile still counts it as seen.
    UserDefaults::standardUserDefaults().setBool(teachId_, true);
    emit dismissed();
    snapshot_ = grab();
    for (QWidget* child : {static_cast<QWidget*>(imageView_), static_cast<QWidget*>(tapButton_)}) {
        if (child) {
            child->hide();
        }
    }
    fadeStartMs_ = Clock::instance().monotonicMs();
    progress_ = 0;
    step();
}

void TeachController::step() {
    const qint64 elapsed = Clock::instance().monotonicMs() - fadeStartMs_;
    progress_ = std::min(1.0, double(elapsed) / double(kFadeMs));
    update();
    if (progress_ < 1.0) {
        // The last frame lands exactly on the end of the fade.
        fade_.start(std::min<qint64>(kFrameMs, kFadeMs - elapsed), false, [this] { step(); });
        return;
    }
    hide();
    setParent(nullptr);
    deleteLater();
}

bool TeachController::event(QEvent* event) {
    if (event->type() == QEvent::ParentAboutToChange && parentWidget()) {
        parentWidget()->removeEventFilter(this);
    } else if (event->type() == QEvent::ParentChange && parentWidget()) {
        // A screen lays the overlay over itself while it loads, before it has its size in the window:
        // the overlay follows the screen's size instead of keeping the one it had then.
        parentWidget()->installEventFilter(this);
        fillParent();
    }
    return ViewController::event(event);
}

bool TeachController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        fillParent();
    }
    return ViewController::eventFilter(watched, event);
}

void TeachController::fillParent() {
    if (QWidget* host = parentWidget()) {
        setGeometry(host->rect());
    }
}

void TeachController::placeWords(const QRect& circle) {
    if (!imageView_ || imageView_->image().isNull()) {
        return;
    }
    const QImage words = imageView_->image();
    // The strip across the overlay, as tall as the picture's proportions make it.
    const int height = width() * words.height() / words.width();
    const QRect ring = circle.adjusted(-kRingGap, -kRingGap, kRingGap, kRingGap);
    QRect below = areaIn(this, wordsBelow_ ? wordsBelow_() : nullptr);
    if (below.isEmpty()) {
        below = ring;
    }
    int top = below.bottom() + 1 + kWordsGap;
    if (top + height > this->height() && !ring.isEmpty()) {
        top = ring.top() - kWordsGap - height;
    }
    top = std::clamp(top, 0, std::max(0, this->height() - height));
    const QRect place(0, top, width(), height);
    if (imageView_->geometry() != place) {
        imageView_->setGeometry(place);
    }
}

void TeachController::paintMark() {
    const QRect circle = markRect();
    if (circle != paintedMark_) {
        // Only the part that changed beneath is being painted: the whole overlay follows the mark.
        paintedMark_ = circle;
        update();
    }
    placeWords(circle);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath dim;
    dim.addRect(rect());
    if (!circle.isEmpty()) {
        dim.addEllipse(circle); // the odd-even fill leaves it open
    }
    painter.fillPath(dim, kDim);
    if (!circle.isEmpty()) {
        // On the dimmed screen just outside the window, where white shows.
        painter.setPen(QPen(Qt::white, 2, Qt::DashLine));
        painter.drawEllipse(QRectF(circle).adjusted(-kRingGap, -kRingGap, kRingGap, kRingGap));
    }
}

void TeachController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    if (imageView_) {
        // A marking overlay places its words at its next paint.
        if (!mark_) {
            imageView_->setGeometry(rect());
        }
        tapButton_->setGeometry(rect());
    }
}

void TeachController::paintEvent(QPaintEvent*) {
    if (snapshot_.isNull()) {
        if (mark_) {
            paintMark();
        }
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(1.0 - progress_);
    const double scale = 1.0 + 0.2 * progress_;
    const QPointF center = QRectF(rect()).center();
    painter.translate(center);
    painter.scale(scale, scale);
    painter.translate(-center);
    painter.drawPixmap(rect(), snapshot_);
}
