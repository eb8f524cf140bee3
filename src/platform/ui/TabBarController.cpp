/*
 * Shows one of several child screens above a row of tab buttons. A tap goes through
 * shouldSelectViewController and then select, while setSelectedIndex enters select directly and so
 * neither asks nor signals. The selected index drives the button states, the layout and the banner
 * position. Layout is done in one place, which runs again on a resize, a change of selection or a
 * change in a screen's wish to hide the bar.
 */
#include "platform/ui/TabBarController.h"

#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"

#include <QAbstractButton>
#include <QPainter>

// One tab: image over title, with the badge at the top right.
class TabBarButton : public QAbstractButton {
public:
    explicit TabBarButton(QWidget* parent) : QAbstractButton(parent) {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
    }
    // Must be set before the first paint, which reads it unchecked; setViewControllers does so
    // before showing the button.
    ViewController* controller = nullptr;
    QColor tint;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QColor color = isChecked() ? tint : QColor(0x92, 0x92, 0x92);
        QImage image = isChecked() && !controller->tabSelectedImage().isNull()
                           ? controller->tabSelectedImage()
                           : controller->tabImage();
        if (!image.isNull()) {
            QRect target(0, 0, 28, 28);
            target.moveCenter(QPoint(width() / 2, 18));
            p.drawImage(target, image);
        }
        p.setPen(color);
        p.setFont(Theme::font(11));
        // Without an image the title is centred in the whole button; with one it takes a 15-pixel
        // line below the image.
        p.drawText(QRect(0, image.isNull() ? 0 : 32, width(), image.isNull() ? height() : 15),
                   Qt::AlignCenter, controller->tabTitle());
        const QString badge = controller->badgeValue();
        if (!badge.isEmpty()) {
            p.setFont(Theme::font(11));
            // The minimum of 18 equals the height, so a short badge is a circle; text 20 wide
            // gives a pill of 30.
            const int w = qMax(18, p.fontMetrics().horizontalAdvance(badge) + 10);
            QRect r(width() / 2 + 6, 2, w, 18);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xF4, 0x3D, 0x30));
            p.drawRoundedRect(r, 9, 9);
            p.setPen(Qt::white);
            p.drawText(r, Qt::AlignCenter, badge);
        }
    }
};

TabBarController::TabBarController(QWidget* parent) : ViewController(parent), tint_(Theme::kBrandBlue) {
    bar_ = new QWidget(this);
    bar_->setAutoFillBackground(true);
    QPalette pal = bar_->palette();
    pal.setColor(QPalette::Window, QColor(0xF8, 0xF8, 0xF8));
    bar_->setPalette(pal);
    auto* line = new QWidget(bar_);
    // layoutContent finds the line by this name to size it.
    line->setObjectName(QStringLiteral("tabBarLine"));
    line->setAutoFillBackground(true);
    QPalette linePal = line->palette();
    linePal.setColor(QPalette::Window, Theme::kSeparator);
    line->setPalette(linePal);
}

void TabBarController::setViewControllers(const QList<ViewController*>& controllers) {
    for (ViewController* old : tabs_) {
        // A screen that is also in the new list is kept alive and reused.
        if (!controllers.contains(old)) {
            old->deleteLater();
        }
    }
    qDeleteAll(buttons_);
    buttons_.clear();
    tabs_ = controllers;
    // Forgets the old index, so select(0) below is not taken for a repeat and no former screen is
    // told to disappear.
    selected_ = -1;
    for (int i = 0; i < tabs_.size(); ++i) {
        ViewController* c = tabs_[i];
        c->setParent(this);
        c->hide();
        auto* button = new TabBarButton(bar_);
        button->controller = c;
        button->tint = tint_;
        // The title it draws, also as its text: what the tab says for accessibility and lookups.
        button->setText(c->tabTitle());
        button->show();
        connect(button, &QAbstractButton::clicked, this, [this, i] { tabTapped(i); });
        connect(c, &ViewController::tabBarItemChanged, button, qOverload<>(&QWidget::update));
        connect(c, &ViewController::bottomBarVisibilityChanged, this, &TabBarController::layoutContent);
        buttons_.append(button);
    }
    // Gives the screens their geometry before select loads the first one, and places the bar even
    // when the list is empty.
    layoutContent();
    if (!tabs_.isEmpty()) {
        select(0);
    }
}

ViewController* TabBarController::selectedViewController() const {
    return selected_ >= 0 && selected_ < tabs_.size() ? tabs_[selected_] : nullptr;
}

QAbstractButton* TabBarController::tabButton(int index) const {
    return index >= 0 && index < buttons_.size() ? buttons_[index] : nullptr;
}

// Each button holds its own copy of the tint, so existing ones are updated here; later ones take
// it from tint_.
void TabBarController::setTintColor(const QColor& color) {
    tint_ = color;
    for (TabBarButton* b : buttons_) {
        b->tint = color;
        b->update();
    }
}

void TabBarController::setSelectedIndex(int index) {
    select(index);
}

void TabBarController::tabTapped(int index) {
    if (index < 0 || index >= tabs_.size()) {
        return;
    }
    if (!shouldSelectViewController(tabs_[index])) {
        // The button has already checked itself by the time its click arrives, so a refused tap
        // must put the old check marks back.
        refreshButtons();
        return;
    }
    select(index);
    // Also sent when the tapped tab was already the selected one.
    emit didSelectViewController(tabs_[index]);
}

void TabBarController::select(int index) {
    if (index < 0 || index >= tabs_.size() || index == selected_) {
        refreshButtons();
        return;
    }
    ViewController* from = selectedViewController();
    ViewController* to = tabs_[index];
    const bool onScreen = isAppeared() || isVisible();
    // Changed before the transitions start, so code they call already sees the new selection; the
    // old screen is held in from.
    selected_ = index;
    if (onScreen && from) {
        from->beginAppearanceTransition(false, false);
    }
    if (onScreen) {
        to->beginAppearanceTransition(true, false);
    }
    to->loadViewIfNeeded();
    to->show();
    if (from) {
        from->hide();
    }
    // The new screen may want the bar hidden, so the layout is redone before the transitions end.
    layoutContent();
    if (onScreen && from) {
        from->endAppearanceTransition();
    }
    if (onScreen) {
        to->endAppearanceTransition();
    }
    refreshButtons();
}

void TabBarController::refreshButtons() {
    for (int i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setChecked(i == selected_);
        buttons_[i]->update();
    }
}

void TabBarController::layoutContent() {
    const int w = width();
    const int h = height();
    bar_->setGeometry(0, h - kBarHeight, w, kBarHeight);
    if (auto* line = bar_->findChild<QWidget*>(QStringLiteral("tabBarLine"))) {
        line->setGeometry(0, 0, w, 1);
    }
    const int n = static_cast<int>(buttons_.size());
    for (int i = 0; i < n; ++i) {
        // Subtracting rounded edges leaves no gap: a width of 320 with three tabs gives 106, 107
        // and 107. With no tabs the loop does not run, so n is never a zero divisor.
        buttons_[i]->setGeometry(i * w / n, 1, (i + 1) * w / n - i * w / n, kBarHeight - 1);
    }
    ViewController* selected = selectedViewController();
    const bool barHidden = selected && selected->wantsBottomBarHidden();
    bar_->setVisible(!barHidden);
    for (ViewController* c : tabs_) {
        // Only the selected screen may take the bar's 49 pixels; the others keep that room free
        // even while the bar is hidden.
        c->layOutBelowBanner(QRect(0, 0, w, h - (barHidden && c == selected ? 0 : kBarHeight)),
                             Window::bannerRoom(c));
    }
    // The screens became children after the bar was made and would otherwise be stacked over it.
    bar_->raise();
    // Comes after the screens are placed, because bannerLine depends on the selected screen's y.
    // Outside a Window the cast gives null and this is skipped.
    if (auto* shownIn = qobject_cast<Window*>(window())) {
        shownIn->placeBanner();
    }
}

std::optional<int> TabBarController::bannerLine() const {
    const ViewController* selected = selectedViewController();
    const std::optional<int> line = selected ? selected->bannerLine() : std::nullopt;
    // A plain screen as a tab is laid out below the banner, which then lies at the top.
    return line ? selected->y() + *line : 0;
}

void TabBarController::bannerRoomChanged() {
    layoutContent();
    for (ViewController* c : tabs_) {
        c->bannerRoomChanged();
    }
}

void TabBarController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    layoutContent();
}
