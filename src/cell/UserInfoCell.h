#pragma once

#include "Service/UserItem.h"
#include "platform/ui/TableViewCell.h"

class ImageView;
class QLabel;
class QwHeadImageView;
class UserDB;

// A person of the contact lists: round avatar (grey while offline), name and presence icon.
class UserInfoCell : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("UserInfoCell");

    explicit UserInfoCell(QWidget* parent = nullptr);
    void fillWithUserItem(const UserItem& user);
    void fillWithUserDB(const UserDB& user);
    // A group row: the group's picture and its name, no presence.
    void fillWithGroupName(const QString& name);

    QwHeadImageView* headImage;
    QLabel* nameLabel;
    ImageView* statusImage;

protected:
    void layoutSubviews() override;

private:
    void fill(const QString& name, const QString& avatar, qint64 presence);

    QString name_;
};
