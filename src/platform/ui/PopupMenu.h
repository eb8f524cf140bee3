#pragma once

#include "platform/ui/OverlayView.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>

class QPushButton;

// A small menu anchored under a view; a tap on an item closes the menu and
// reports the item's index, a tap elsewhere just closes it. While it shows it
// has the keyboard: Escape closes it, and the focus goes back where it was.
class PopupMenu : public OverlayView {
    Q_OBJECT
public:
    struct Item {
        QString title;
        QImage icon;
        QColor color = Qt::white; // the title's colour
    };
    // The menu's own look, set by the caller before it shows the menu.
    struct Look {
        QColor background{0x33, 0x33, 0x33};
        QColor selected{0x55, 0x55, 0x55}; // an item while pressed
        int itemWidth = 140;               // at least; wider for a longer title
        int itemHeight = 44;
        int fontSize = 15;
    };

    explicit PopupMenu(const QList<Item>& items, QWidget* parent = nullptr);

    void setSelectHandler(std::function<void(int index)> handler) { selected_ = std::move(handler); }
    void setLook(const Look& look);
    const Look& look() const { return look_; }
    void showFrom(QWidget* anchor);
    // Anchored at a rectangle in the view's coordinates.
    void showFrom(QWidget* view, const QRect& rect);
    // Opens upwards from the rectangle (in the view's coordinates), its right edge on the rectangle's.
    void showAbove(QWidget* view, const QRect& rect);
    QPushButton* itemButton(int index) const { return buttons_.value(index); }
    int itemCount() const { return static_cast<int>(buttons_.size()); }

protected:
    void layoutPanel() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyLook();

    QList<Item> items_;
    QList<QPushButton*> buttons_;
    QRect anchorRect_;
    Look look_;
    bool upwards_ = false;
    QPointer<QWidget> focusBefore_;
    std::function<void(int)> selected_;
};
