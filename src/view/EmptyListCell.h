#pragma once

#include "platform/ui/TableViewCell.h"

class ImageView;
class QLabel;

// The single row a list shows when it has nothing to show: its tip text, on
// the list's own background.
class EmptyListCell : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("EmptyListCell");

    explicit EmptyListCell(QWidget* parent = nullptr);

    QLabel* tipLabel;
    ImageView* imgIcon;

protected:
    void layoutSubviews() override;
    void paintEvent(QPaintEvent* event) override;
};
