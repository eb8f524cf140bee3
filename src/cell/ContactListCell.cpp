/*
 * Shows a group as a fixed picture and a name, keeping the full name apart from the shortened text
 * on the label so that it can be shortened afresh whenever the row is laid out.
 */
#include "cell/ContactListCell.h"

#include "UI_Extensions/QwHeadImageView.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Theme.h"

#include <QLabel>

ContactListCell::ContactListCell(QWidget* parent) : TableViewCell(kReuseIdentifier, parent) {
    imgHeader = new QwHeadImageView(this);
    imgHeader->setObjectName(QStringLiteral("imgHeader"));
    groupName = new QLabel(this);
    groupName->setObjectName(QStringLiteral("groupName"));
    groupName->setFont(Theme::font(16));
    groupName->setTextFormat(Qt::PlainText);
    groupName->setStyleSheet(QStringLiteral("color:#333333;"));
    layoutSubviews();
}

void ContactListCell::fillWithObject(const GroupItem& group) {
    imgHeader->setImage(Bundle::imageNamed(QStringLiteral("chatMenu_01")));
    // Every group gets the same picture; only the name comes from the item.
    name_ = group.groupName;
    showName();
}

void ContactListCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    imgHeader->setGeometry(15, 10, 40, 40);
    // The 83 is the left offset of 68 plus 15 free at the right.
    groupName->setGeometry(68, 0, std::max(0, width() - 83), height());
    // Must follow the new geometry, since the text is cut to the label's width.
    showName();
}

void ContactListCell::showName() {
    // A long name ends in an ellipsis inside the row, rather than being cut mid-character at its edge.
    groupName->setText(groupName->fontMetrics().elidedText(name_, Qt::ElideRight, groupName->width()));
}
