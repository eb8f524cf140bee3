#include "platform/ui/PopupMenu.h"

#include "platform/ui/Theme.h"
#include "platform/ui/ViewLayer.h"
#include "platform/ui/Window.h"

#include <QPixmap>
#include <QPushButton>

PopupMenu::PopupMenu(const QList<Item>& items, QWidget* parent) : OverlayView(parent) {
    setDimAlpha(0);
    ViewLayer::apply(panel_, {5, 0, {}, true});
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QPushButton(items[i].title, panel_);
        if (!items[i].icon.isNull()) {
            b->setIcon(QPixmap::fromImage(items[i].icon));
        }
        connect(b, &QPushButton::clicked, this, [this, i] {
            if (isClosed()) {
                return;
            }
            close();
            if (selected_) {
                selected_(i);
            }
        });
        buttons_.append(b);
    }
    setAppearance(appearance_);
    setOutsideTapAction([this] { close(); });
}

void PopupMenu::setAppearance(const Appearance& appearance) {
    appearance_ = appearance;
    QPalette pal = panel_->palette();
    pal.setColor(QPalette::Window, appearance.background);
    panel_->setPalette(pal);
    const QString style = QStringLiteral("QPushButton{color:%1;border:none;text-align:left;padding-left:14px;"
                                         "background:transparent;}QPushButton:pressed{background:%2;}")
                              .arg(appearance.foreground.name(), appearance.selected.name());
    for (QPushButton* b : buttons_) {
        b->setFont(Theme::font(appearance.fontSize));
        b->setStyleSheet(style);
    }
}

void PopupMenu::showFrom(QWidget* anchor) {
    Window* window = Window::of(anchor);
    if (anchor && window) {
        anchorRect_ = QRect(anchor->mapTo(window, QPoint(0, 0)), anchor->size());
    }
    showIn(anchor);
}

void PopupMenu::showAbove(QWidget* view, const QRect& rect) {
    Window* window = Window::of(view);
    if (view && window) {
        anchorRect_ = QRect(view->mapTo(window, rect.topLeft()), rect.size());
    }
    upwards_ = true;
    showIn(view);
}

void PopupMenu::layoutPanel() {
    const int w = appearance_.itemWidth;
    const int h = static_cast<int>(buttons_.size()) * appearance_.itemHeight;
    for (int i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setGeometry(0, i * appearance_.itemHeight, w, appearance_.itemHeight);
    }
    int x = anchorRect_.isNull() ? width() - w - 8 : anchorRect_.right() - w + 1;
    x = qBound(4, x, qMax(4, width() - w - 4));
    int y = anchorRect_.isNull() ? 64 : anchorRect_.bottom() + 4;
    if (upwards_ && !anchorRect_.isNull()) {
        y = qMax(0, anchorRect_.top() - 4 - h);
    }
    panel_->setGeometry(x, y, w, h);
}
