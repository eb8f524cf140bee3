#pragma once

#include "platform/ui/OverlayView.h"

#include <QImage>
#include <QList>

class QPushButton;

// A small menu anchored under a view; a tap on an item closes the menu and
// reports the item's index, a tap elsewhere just closes it.
class PopupMenu : public OverlayView {
    Q_OBJECT
public:
    struct Item {
        QString title;
        QImage icon;
    };

    explicit PopupMenu(const QList<Item>& items, QWidget* parent = nullptr);

    void setSelectHandler(std::function<void(int index)> handler) { selected_ = std::move(handler); }
    void showFrom(QWidget* anchor);
    QPushButton* itemButton(int index) const { return buttons_.value(index); }

protected:
    void layoutPanel() override;

private:
    QList<QPushButton*> buttons_;
    QRect anchorRect_;
    std::function<void(int)> selected_;
};
