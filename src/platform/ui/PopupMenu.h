#pragma once

#include "platform/ui/OverlayView.h"

#include <QColor>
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

    // The looks of the whole menu.
    struct Appearance {
        QColor background{0x33, 0x33, 0x33};
        QColor selected{0x55, 0x55, 0x55};
        QColor foreground{Qt::white};
        int itemWidth = 140;
        int itemHeight = 44;
        int fontSize = 15;
    };

    explicit PopupMenu(const QList<Item>& items, QWidget* parent = nullptr);

    void setSelectHandler(std::function<void(int index)> handler) { selected_ = std::move(handler); }
    void setAppearance(const Appearance& appearance);
    void showFrom(QWidget* anchor);
    // Opens upwards from the rectangle (in the view's coordinates), its right edge on the rectangle's.
    void showAbove(QWidget* view, const QRect& rect);
    QPushButton* itemButton(int index) const { return buttons_.value(index); }

protected:
    void layoutPanel() override;

private:
    QList<QPushButton*> buttons_;
    Appearance appearance_;
    QRect anchorRect_;
    bool upwards_ = false;
    std::function<void(int)> selected_;
};
