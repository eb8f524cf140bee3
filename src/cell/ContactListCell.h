#pragma once

#include "Service/GroupItem.h"
#include "platform/ui/TableViewCell.h"

class QLabel;
class QwHeadImageView;

// A group row of the contact lists: the group picture and its name.
class ContactListCell : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("ContactListCell");

    explicit ContactListCell(QWidget* parent = nullptr);
    void fillWithObject(const GroupItem& group);

    QwHeadImageView* imgHeader;
    QLabel* groupName;

protected:
    void layoutSubviews() override;

private:
    // Shown elided to the label's width.
    void showName();

    QString name_;
};
