#pragma once

#include "platform/ui/TableViewCell.h"

class ImageView;
class QLabel;
struct OrderTraceStep;

// One step of an order's delivery trace; the first row is the current step.
class OrderTrace : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("orderTrace");
    static constexpr int kHeight = 69;

    explicit OrderTrace(QWidget* parent = nullptr);
    void config(const OrderTraceStep& step, bool isFirst);

    QLabel* labelDetail;
    QLabel* labelTime;
    ImageView* img;
    QWidget* viewTopLine;
    QWidget* viewBottomLine;

protected:
    void layoutSubviews() override;
};
