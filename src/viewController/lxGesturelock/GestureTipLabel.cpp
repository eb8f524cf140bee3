/*
 * Keeps the text's colour in the label's palette under WindowText; generateTipsAttributedString
 * writes that role and textColor reads it back, so both must name the same one.
 */
#include "viewController/lxGesturelock/GestureTipLabel.h"

#include "platform/ui/Theme.h"

GestureTipLabel::GestureTipLabel(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    setFont(Theme::font(14));
}

void GestureTipLabel::generateTipsAttributedString(const QColor& color, const QString& content) {
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
    setText(content);
}

QColor GestureTipLabel::textColor() const {
    return palette().color(QPalette::WindowText);
}
