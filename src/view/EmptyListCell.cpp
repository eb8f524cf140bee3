/*
 * Builds a list's placeholder row: a grey wrapped tip centred over the cell, and a picture that
 * stays hidden unless the owner shows it. The cell cannot be selected and draws no separator.
 */
#include "view/EmptyListCell.h"

#include "platform/ui/Bundle.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Theme.h"

#include <QLabel>

EmptyListCell::EmptyListCell(QWidget* parent) : TableViewCell(kReuseIdentifier, parent) {
    setSelectionStyle(SelectionStyle::None);
    setShowsSeparator(false);
    tipLabel = new QLabel(this);
    tipLabel->setFont(Theme::font(15));
    tipLabel->setAlignment(Qt::AlignCenter);
    tipLabel->setWordWrap(true);
    tipLabel->setStyleSheet(QStringLiteral("color:#999999;"));
    imgIcon = new ImageView(this);
    imgIcon->setContentMode(ImageView::ContentMode::AspectFit);
    imgIcon->setImage(Bundle::imageNamed(QStringLiteral("pic_nonews01")));
    imgIcon->hide();
}

void EmptyListCell::layoutSubviews() {
    // In a cell 320 wide the picture starts at x 130 and the tip is 290 wide.
    imgIcon->setGeometry((width() - 60) / 2, 10, 60, 60);
    tipLabel->setGeometry(15, 0, width() - 30, height());
}

void EmptyListCell::paintEvent(QPaintEvent*) {
    // Nothing of its own: the table's background shows through.
}
