#pragma once

#include "platform/ui/TableViewCell.h"

#include <functional>

class QPushButton;

// The switch row of the drill-down: all members (0) or the online ones (1).
class ContactListSectionCell : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("ContactListSectionCell");

    explicit ContactListSectionCell(QWidget* parent = nullptr);

    // Told the chosen index on every change.
    void setDelegate(std::function<void(int index)> delegate) { delegate_ = std::move(delegate); }
    int selectedSegmentIndex() const { return selected_; }
    void segmentClicked(int index);
    QPushButton* segmentButton(int index) const { return index == 0 ? all_ : online_; }

protected:
    void layoutSubviews() override;

private:
    QPushButton* all_;
    QPushButton* online_;
    int selected_ = 0;
    std::function<void(int)> delegate_;
};
