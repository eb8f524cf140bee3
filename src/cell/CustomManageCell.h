#pragma once

#include "platform/ui/TableViewCell.h"

struct CustomManageModel;
class ImageView;
class QLabel;

// One customer of customer management: the pin, the agent who served (by nick),
// the time of the last consultation and the mark.
class CustomManageCell : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("customManageCell");

    explicit CustomManageCell(QWidget* parent = nullptr);
    // `note` is the serving agent's nick, or the agent's pin when the nick is unknown.
    void fillWithObject(const CustomManageModel& model, const QString& note);

    QLabel* nameLable;
    QLabel* noteLable;
    QLabel* contactTimeLable;
    ImageView* flagImageView;

protected:
    void layoutSubviews() override;
};
