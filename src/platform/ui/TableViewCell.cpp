/*
 * Makes a row's standard views on demand, places them, and paints the background, separator and
 * accessory directly. Creating a view, resizing the cell or changing the accessory runs
 * layoutSubviews, which places only the views that exist. Selection and separator changes move
 * nothing, so they just ask for a repaint.
 */
#include "platform/ui/TableViewCell.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Theme.h"

#include <QLabel>
#include <QPainter>

TableViewCell::TableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : QWidget(parent), reuseIdentifier_(reuseIdentifier) {
    resize(375, 44);
}

QLabel* TableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = new QLabel(this);
        textLabel_->setFont(Theme::font(16));
        textLabel_->setStyleSheet(QStringLiteral("color:#333333;"));
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        textLabel_->show();
        layoutSubviews();
    }
    return textLabel_;
}

QLabel* TableViewCell::detailTextLabel() {
    if (!detailTextLabel_) {
        detailTextLabel_ = new QLabel(this);
        detailTextLabel_->setFont(Theme::font(13));
        detailTextLabel_->setStyleSheet(QStringLiteral("color:#999999;"));
        detailTextLabel_->show();
        layoutSubviews();
    }
    return detailTextLabel_;
}

ImageView* TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = new ImageView(this);
        imageView_->show();
        layoutSubviews();
    }
    return imageView_;
}

void TableViewCell::setAccessoryType(Accessory accessory) {
    accessory_ = accessory;
    layoutSubviews();
    update();
}

void TableViewCell::setShowsSeparator(bool shows) {
    showsSeparator_ = shows;
    update();
}

void TableViewCell::setSelected(bool selected) {
    selected_ = selected;
    update();
}

void TableViewCell::layoutSubviews() {
    int left = 15;
    // An accessory is drawn around a point 20 from the right edge, so the texts stop earlier: in a
    // cell 375 wide they end at 340 instead of 360.
    const int right = width() - (accessory_ == Accessory::None ? 15 : 35);
    if (imageView_) {
        // The image is a square with 6 points above and below: height 44 gives a side of 32, and
        // the texts then start at 57. A cell lower than 12 gets side 0, not a negative one.
        const int side = qMax(0, height() - 12);
        imageView_->setGeometry(left, 6, side, side);
        left += side + 10;
    }
    // An empty detail text counts as none, so the main text then takes the full height.
    if (textLabel_ && detailTextLabel_ && !detailTextLabel_->text().isEmpty()) {
        textLabel_->setGeometry(left, 4, right - left, height() / 2 - 2);
        detailTextLabel_->setGeometry(left, height() / 2, right - left, height() / 2 - 4);
    } else if (textLabel_) {
        textLabel_->setGeometry(left, 0, right - left, height());
    }
}

void TableViewCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void TableViewCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(),
               selected_ && selectionStyle_ != SelectionStyle::None ? Theme::kSelectedRow : Qt::white);
    if (showsSeparator_) {
        p.fillRect(QRect(15, height() - 1, width() - 15, 1), Theme::kSeparator);
    }
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(0xC7, 0xC7, 0xCC), 2);
    p.setPen(pen);
    const int cx = width() - 20;
    const int cy = height() / 2;
    if (accessory_ == Accessory::DisclosureIndicator) {
        p.drawPolyline(QPolygon({QPoint(cx - 4, cy - 7), QPoint(cx + 3, cy), QPoint(cx - 4, cy + 7)}));
    } else if (accessory_ == Accessory::Checkmark) {
        pen.setColor(Theme::kBrandBlue);
        // The painter holds its own copy of the pen, so the new colour counts only once the pen is
        // set again.
        p.setPen(pen);
        p.drawPolyline(QPolygon({QPoint(cx - 7, cy), QPoint(cx - 2, cy + 5), QPoint(cx + 6, cy - 6)}));
    }
}
