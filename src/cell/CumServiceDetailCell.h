#pragma once

#include "platform/ui/TableViewCell.h"

struct CumServiceDetailModel;
class QLabel;

// One card of agent statistics: a title and six figures in two rows of three.
class CumServiceDetailCell : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("CumServiceDetailCell");

    explicit CumServiceDetailCell(QWidget* parent = nullptr);
    void fillWithObject(const CumServiceDetailModel& model);

    QLabel* cellTitleLabel;
    // Top row: consultations, customers served, orders; bottom row: the three rates.
    QLabel* topLeftViewVaule;
    QLabel* topCenterViewVaule;
    QLabel* topRightViewVaule;
    QLabel* bottomLeftViewVaule;
    QLabel* bottomCenterViewVaule;
    QLabel* bottomRightViewVaule;

protected:
    void layoutSubviews() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QLabel*> values_;
    QList<QLabel*> titles_;
};
