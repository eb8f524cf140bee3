#pragma once

#include "view/RBGridView/RBGridViewCell.h"

class ImageView;
class QLabel;
struct PlugManageModel;

// A plugin in the plugin manager's grid: its icon with the name under it, or
// the "暂无插件" placeholder of an empty list.
class PlugMangerGridViewCell : public RBGridViewCell {
    Q_OBJECT
public:
    explicit PlugMangerGridViewCell(QWidget* parent = nullptr);

    void fillWithObject(const PlugManageModel& model);
    void fillWithEmptyObject();

    ImageView* iconImageView;
    QLabel* iconNameLabel;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
