#include "platform/ui/PopupMenu.h"

#include "platform/ui/Theme.h"
#include "platform/ui/ViewLayer.h"
#include "platform/ui/Window.h"

#include <QPixmap>
#include <QPushButton>

namespace {
constexpr int kItemHeight = 44;
constexpr int kMenuWidth = 140;
} // namespace

PopupMenu::PopupMenu(const QList<Item>& items, QWidget* parent) : OverlayView(parent) {
    setDimAlpha(0);
    QPalette pal = panel_->palette();
    pal.setColor(QPalette::Window, QColor(0x33, 0x33, 0x33));
    panel_->setPalette(pal);
    ViewLayer::apply(panel_, {5, 0, {}, true});
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QPushButton(items[i].title, panel_);
        if (!items[i].icon.isNull()) {
            b->setIcon(QPixmap::fromImage(items[i].icon));
        }
        b->setFont(Theme::font(15));
        b->setStyleSheet(
            QStringLiteral("QPushButton{color:white;border:none;text-align:left;padding-left:14px;"
                           "background:transparent;}QPushButton:pressed{background:#555555;}"));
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
    setOutsideTapAction([this] { close(); });
}

void PopupMenu::showFrom(QWidget* anchor) {
    Window* window = Window::of(anchor);
    if (anchor && window) {
        anchorRect_ = QRect(anchor->mapTo(window, QPoint(0, 0)), anchor->size());
    }
    showIn(anchor);
}

void PopupMenu::layoutPanel() {
    const int h = static_cast<int>(buttons_.size()) * kItemHeight;
    for (int i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setGeometry(0, i * kItemHeight, kMenuWidth, kItemHeight);
    }
    int x = anchorRect_.isNull() ? width() - kMenuWidth - 8 : anchorRect_.right() - kMenuWidth + 1;
    x = qBound(4, x, qMax(4, width() - kMenuWidth - 4));
    const int y = anchorRect_.isNull() ? 64 : anchorRect_.bottom() + 4;
    panel_->setGeometry(x, y, kMenuWidth, h);
}
