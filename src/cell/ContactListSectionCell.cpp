/*
 * Offers two buttons of which one is chosen, and reports the choice by index to a callback. Clicks
 * and calls from code both go through segmentClicked, which keeps the stored index and the checked
 * button in step.
 */
#include "cell/ContactListSectionCell.h"

#include "platform/log/Log.h"
#include "platform/ui/Theme.h"

#include <QPushButton>

namespace {

QPushButton* segment(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setCheckable(true);
    // Buttons with the same parent exclude each other, so checking one unchecks the other.
    button->setAutoExclusive(true);
    button->setFont(Theme::font(14));
    button->setStyleSheet(QStringLiteral("QPushButton{color:black;background:white;border:1px solid "
                                         "rgb(203,203,203);}QPushButton:checked{background:#dcdcdc;}"));
    return button;
}

} // namespace

ContactListSectionCell::ContactListSectionCell(QWidget* parent) : TableViewCell(kReuseIdentifier, parent) {
    setSelectionStyle(SelectionStyle::None);
    all_ = segment(QStringLiteral("全部"), this);
    online_ = segment(QStringLiteral("在线"), this);
    all_->setChecked(true);
    connect(all_, &QPushButton::clicked, this, [this] { segmentClicked(0); });
    connect(online_, &QPushButton::clicked, this, [this] { segmentClicked(1); });
    layoutSubviews();
}

void ContactListSectionCell::segmentClicked(int index) {
    // Stored before the callback runs, so the callback already reads the new index. Checking a
    // button from code emits no click, so this does not call itself again.
    selected_ = index;
    (index == 0 ? all_ : online_)->setChecked(true);
    Log::info(QStringLiteral("====%1").arg(index));
    if (delegate_) {
        delegate_(index);
    }
}

void ContactListSectionCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const int w = std::min(240, width() - 30);
    const int x = (width() - w) / 2;
    all_->setGeometry(x, 15, w / 2, 30);
    // The second button takes the remainder, so an odd width of 175 splits into 87 and 88 without
    // a gap.
    online_->setGeometry(x + w / 2, 15, w - w / 2, 30);
}
