/*
 * Shows one row of the quick-reply list, reused either as a group heading or as a phrase, and
 * passes edit and delete requests to the row's delegate together with its index path. The two
 * configuring calls each set the text, arrow, colour and row kind in full, so a reused row keeps
 * nothing from its former content. Both finish with a layout pass, because the arrow's presence
 * changes the text width. The background is painted by the row itself from the stored colour.
 */
#include "view/ShortCell.h"

#include "Utility/FaceHelper.h"
#include "platform/log/Log.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/FaceTextLabel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Theme.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>

namespace {

constexpr int kArrowSide = 16;
constexpr int kMargin = 12;
const QColor kGroupColor(229, 229, 229);

// The picture of a normal face code; "" for anything else, which stays text.
QString faceImage(const QString& code) {
    const FaceHelper& faces = FaceHelper::sharedFaceHelper();
    return faces.isNormalFace(code) ? Bundle::imagePath(faces.dic().value(code)) : QString();
}

} // namespace

ShortCell::ShortCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(reuseIdentifier, parent) {
    setSelectionStyle(SelectionStyle::None);
    labelText = new QLabel(this);
    labelText->setObjectName(QStringLiteral("labelText"));
    labelText->setFont(Theme::font(kFontSize));
    labelText->setStyleSheet(QStringLiteral("background:transparent;color:#333333;"));
    // The ignored width hint keeps a long phrase from asking for more room than layoutSubviews
    // gives it.
    labelText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A rich-text label takes the press itself; the tap belongs to the row.
    labelText->setAttribute(Qt::WA_TransparentForMouseEvents);
    imgArrow = new ImageView(this);
    imgArrow->setObjectName(QStringLiteral("imgArrow"));
    imgArrow->setContentMode(ImageView::ContentMode::AspectFit);
    imgArrow->hide();
}

void ShortCell::configWithGroup(const QString& name, bool open) {
    group_ = true;
    // A group has no phrase, so getAttrStr must not return the one a reused row held before.
    message_.clear();
    labelText->setTextFormat(Qt::PlainText);
    labelText->setText(name);
    imgArrow->setImage(
        Bundle::imageNamed(open ? QStringLiteral("group_arrow_expand") : QStringLiteral("group_arrow_fold")));
    imgArrow->show();
    setContentColor(kGroupColor);
    layoutSubviews();
}

void ShortCell::setAttrStr(const QString& message) {
    group_ = false;
    message_ = message;
    labelText->setTextFormat(Qt::RichText);
    // One line: line breaks of a long phrase show as spaces.
    QString line = message;
    // Only the displayed copy loses its line breaks; message_ keeps them for getAttrStr.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    labelText->setText(FaceTextLabel::toHtml(line, kFontSize + 4, faceImage));
    imgArrow->hide();
    setContentColor(Qt::white);
    layoutSubviews();
}

void ShortCell::setContentColor(const QColor& color) {
    color_ = color;
    update();
}

void ShortCell::tapEdit() {
    Log::info(QStringLiteral("Edit快捷语"));
    if (cellDelegate) {
        cellDelegate->editCell(indexPath);
    }
}

void ShortCell::tapDelete() {
    Log::info(QStringLiteral("del快捷语"));
    if (cellDelegate) {
        cellDelegate->deleteCell(indexPath);
    }
}

void ShortCell::layoutSubviews() {
    // With the arrow visible, a row 320 wide and 35 high gives the text x 12 to 280 (width 320 -
    // 24 - 28 = 268) and puts the arrow at x 292, y 9.
    const int arrowSpace = imgArrow->isVisible() ? kArrowSide + kMargin : 0;
    labelText->setGeometry(kMargin, 0, qMax(0, width() - 2 * kMargin - arrowSpace), height());
    imgArrow->setGeometry(width() - kMargin - kArrowSide, (height() - kArrowSide) / 2, kArrowSide,
                          kArrowSide);
}

void ShortCell::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(rect(), color_);
    painter.setPen(Theme::kSeparator);
    painter.drawLine(0, height() - 1, width(), height() - 1);
    (void)event;
}

void ShortCell::contextMenuEvent(QContextMenuEvent* event) {
    if (!cellDelegate) {
        TableViewCell::contextMenuEvent(event);
        return;
    }
    // popup returns at once, so the menu must live on the heap; it deletes itself on closing, or
    // goes with the row that is its parent.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("shortCellMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(QStringLiteral("编辑")), &QAction::triggered, this, &ShortCell::tapEdit);
    connect(menu->addAction(QStringLiteral("删除")), &QAction::triggered, this, &ShortCell::tapDelete);
    menu->popup(event->globalPos());
}
