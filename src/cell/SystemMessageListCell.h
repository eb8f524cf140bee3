#pragma once

#include "DBModel/SystemMessageGroupDB.h"
#include "platform/ui/TableViewCell.h"

class ImageView;
class QLabel;

// A notice group in the notice centre: icon, name, unread count, the newest
// notice's title (or the group's tips) and its date.
class SystemMessageListCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr int kHeight = 70;
    static constexpr const char* kReuseIdentifier = "msgListCell";

    explicit SystemMessageListCell(QWidget* parent = nullptr);

    // lastTitle and lastDate describe the group's newest notice; no date means none.
    void configWithModel(const SystemMessageGroupDB& group, const QString& lastTitle,
                         const QString& lastContent, const std::optional<QDateTime>& lastDate);

    ImageView* imgLogo;
    QLabel* labelUnread;
    QLabel* labelTitle;
    QLabel* labelContent;
    QLabel* labelDate;
    SystemMessageGroupDB model;

protected:
    void layoutSubviews() override;
};
