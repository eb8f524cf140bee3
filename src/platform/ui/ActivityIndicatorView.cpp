/*
 * A repeating timer turns the wheel: each tick moves step_ on by one and asks for a repaint, and
 * paintEvent derives every spoke's opacity from step_. Stopping leaves step_ as it is, so a
 * restarted wheel goes on from the same spoke.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <QPainter>

ActivityIndicatorView::ActivityIndicatorView(Style style, QWidget* parent)
    : QWidget(parent), color_(style == Style::White ? QColor(Qt::white) : QColor(0x80, 0x80, 0x80)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
    hide();
}

QSize ActivityIndicatorView::sizeHint() const {
    return QSize(20, 20);
}

void ActivityIndicatorView::startAnimating() {
    show();
    if (!isAnimating()) {
        timer_.start(kStepMs, true, [this] {
            step_ = (step_ + 1) % 12;
            update();
        });
    }
}

void ActivityIndicatorView::stopAnimating() {
    timer_.stop();
    hide();
}

void ActivityIndicatorView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double side = qMin(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < 12; ++i) {
        // Adding 12 keeps the remainder from going negative: at step_ 2, spoke 5 has age 9 and
        // alpha 93.
        const int age = (step_ - i + 12) % 12;
        QColor c = color_;
        c.setAlpha(255 - age * 18);
        p.save();
        p.rotate(i * 30.0);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(-side / 24, -side / 2, side / 12, side / 4), side / 24, side / 24);
        p.restore();
    }
}
