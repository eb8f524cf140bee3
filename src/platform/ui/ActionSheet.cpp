/*
 * Builds a bottom panel from an optional title and a column of buttons, where a button's position
 * in buttons_ is its index throughout. The constructor appends through makeButton and records the
 * special indexes, which stay -1 for a kind that was not asked for. Button clicks and outside taps
 * both go through clickButton, and layoutPanel stacks the rows and derives the panel's height from
 * them.
 */
#include "platform/ui/ActionSheet.h"

#include "platform/ui/Theme.h"

#include <QLabel>
#include <QPushButton>

namespace {
constexpr int kButtonHeight = 50;
constexpr int kGap = 6;
} // namespace

ActionSheet::ActionSheet(const QString& title, const QString& cancelTitle, const QString& destructiveTitle,
                         const QStringList& otherTitles, QWidget* parent)
    : OverlayView(parent) {
    QPalette pal = panel_->palette();
    pal.setColor(QPalette::Window, QColor(0xE5, 0xE5, 0xE5));
    panel_->setPalette(pal);
    titleLabel_ = new QLabel(title, panel_);
    titleLabel_->setFont(Theme::font(13));
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setWordWrap(true);
    titleLabel_->setAutoFillBackground(true);
    titleLabel_->setStyleSheet(QStringLiteral("color:#8F8F8F;background:white;"));
    titleLabel_->setVisible(!title.isEmpty());
    if (!destructiveTitle.isEmpty()) {
        // Read before makeButton appends, so the current size is the index the new button will
        // get.
        destructiveIndex_ = static_cast<int>(buttons_.size());
        makeButton(destructiveTitle, Theme::kDestructive);
    }
    for (const QString& other : otherTitles) {
        // An empty title takes no index: "A", "", "B" after a destructive button become 1 and 2.
        if (other.isEmpty()) {
            continue;
        }
        if (firstOtherIndex_ < 0) {
            firstOtherIndex_ = static_cast<int>(buttons_.size());
        }
        makeButton(other, Theme::kLink);
    }
    if (!cancelTitle.isEmpty()) {
        cancelIndex_ = static_cast<int>(buttons_.size());
        makeButton(cancelTitle, Theme::kLink);
    }
    setOutsideTapAction([this] {
        if (cancelIndex_ >= 0) {
            clickButton(cancelIndex_);
        }
    });
}

QPushButton* ActionSheet::makeButton(const QString& title, const QColor& color) {
    auto* b = new QPushButton(title, panel_);
    b->setFont(Theme::font(18));
    b->setCursor(Qt::PointingHandCursor);
    const int index = static_cast<int>(buttons_.size());
    buttons_.append(b);
    // Must follow the append, because the button is looked up by its index.
    setButtonTitleColor(index, color);
    connect(b, &QPushButton::clicked, this, [this, index] { clickButton(index); });
    return b;
}

QString ActionSheet::buttonTitle(int index) const {
    QPushButton* b = button(index);
    return b ? b->text() : QString();
}

void ActionSheet::setButtonTitleColor(int index, const QColor& color) {
    if (QPushButton* b = button(index)) {
        b->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:none;border-top:1px solid #DBD9D8;"
                                        "background:white;}QPushButton:pressed{background:#EEEEEE;}")
                             .arg(color.name()));
        b->setProperty("qw_titleColor", color);
    }
}

void ActionSheet::show(QWidget* inView) {
    showIn(inView);
}

void ActionSheet::clickButton(int index) {
    if (isClosed() || index < 0 || index >= buttons_.size()) {
        return;
    }
    close();
    if (clicked_) {
        clicked_(index);
    }
}

void ActionSheet::layoutPanel() {
    int y = 0;
    // Asks whether the title itself is hidden, so the answer holds even before the panel is on
    // screen.
    if (titleLabel_->isVisibleTo(panel_)) {
        const int h = qMax(44, titleLabel_->heightForWidth(width() - 30) + 24);
        titleLabel_->setGeometry(0, 0, width(), h);
        y = h;
    }
    for (int i = 0; i < buttons_.size(); ++i) {
        if (i == cancelIndex_) {
            y += kGap;
        }
        buttons_[i]->setGeometry(0, y, width(), kButtonHeight);
        y += kButtonHeight;
    }
    // With no title and three buttons, cancel among them, y is 3 * 50 + 6 = 156, and the panel
    // fills the bottom 156 pixels.
    panel_->setGeometry(0, height() - y, width(), y);
}
