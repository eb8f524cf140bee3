/*
 * Draws a menu row as a centred white label over a painted background, dark grey when selected and
 * black otherwise, with a hairline along the bottom.
 */
#include "view/MenuCell.h"

#include "platform/ui/Theme.h"

#include <QLabel>
#include <QPainter>

MenuCell::MenuCell(QWidget* parent) : TableViewCell(kReuseIdentifier, parent) {
    showLab = new QLabel(this);
    // A group's name comes from the server: shown as written, never as markup.
    showLab->setTextFormat(Qt::PlainText);
    showLab->setFont(Theme::font(15));
    showLab->setAlignment(Qt::AlignCenter);
    showLab->setStyleSheet(QStringLiteral("color:white;"));
}

void MenuCell::layoutSubviews() {
    showLab->setGeometry(10, 0, width() - 20, height());
}

void MenuCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), isSelected() ? QColor(0x44, 0x44, 0x44) : Qt::black);
    // The line keeps the label's 10-point side margins: a 200-wide row gets 180.
    p.fillRect(QRect(10, height() - 1, width() - 20, 1), QColor(0x33, 0x33, 0x33));
}
