#pragma once

#include "platform/ui/TableViewCell.h"

struct CumServiceModel;
class CumServiceCell;
class QLabel;
class QPushButton;

// What the agent row hands its list when plus or minus is pressed.
class CumServiceCellDelegate {
public:
    virtual ~CumServiceCellDelegate() = default;
    virtual void cumServiceCellDelBtnClicked(CumServiceCell* cell) = 0;
    virtual void cumServiceCellAddBtnClicked(CumServiceCell* cell) = 0;
};

// One agent of agent management: name, share, the maximum in a framed box
// between minus and plus. The row index is kept in `tag`.
class CumServiceCell : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("cumServiceCell");
    static constexpr int kMaxServer = 50;

    explicit CumServiceCell(QWidget* parent = nullptr);
    void fillWithObject(const CumServiceModel& model);

    int tag = -1;
    CumServiceCellDelegate* delegate = nullptr;
    QLabel* nameLable;
    QLabel* percentLable;
    QLabel* numLable;
    QPushButton* addBtn;
    QPushButton* delBtn;

protected:
    void layoutSubviews() override;
};
