#include "UI_Extensions/UILabelExpand.h"

#include <QFontMetricsF>
#include <QLabel>

namespace UILabelExpand {

namespace {
constexpr int kLarge = 1 << 20;

QSizeF measure(const QLabel* label, const QString& text, int width, int height) {
    return QFontMetricsF(label->font())
        .boundingRect(QRectF(0, 0, width, height), Qt::TextWordWrap, text)
        .size();
}
} // namespace

float optimumWidth(const QLabel* label) {
    return static_cast<float>(measure(label, label->text(), kLarge, label->height()).width());
}

float optimumHeight(const QLabel* label) {
    return static_cast<float>(measure(label, label->text(), label->width(), kLarge).height());
}

double heightForLines(const QLabel* label, int lines) {
    return measure(label, QString(qMax(0, lines), QLatin1Char('\n')), label->width(), kLarge).height();
}

double optimunHeightForLines(const QLabel* label) {
    const QVariant lines = label->property("numberOfLines");
    return heightForLines(label, lines.isValid() ? lines.toInt() : 1);
}

} // namespace UILabelExpand
