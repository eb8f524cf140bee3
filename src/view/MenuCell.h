/*
 * Declares a table row that paints its own background and leaves the text to a label its users
 * fill directly.
 */
#pragma once

#include "platform/ui/TableViewCell.h"

class QLabel;

// A row of the pop-down group menu.
class MenuCell : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("MenuCell");

    explicit MenuCell(QWidget* parent = nullptr);

    QLabel* showLab;

protected:
    void layoutSubviews() override;
    void paintEvent(QPaintEvent* event) override;
};
