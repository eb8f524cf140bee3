/*
 * The constructor makes the labels, while buttons and the password field are made on request, all
 * as children of panel_. Nothing is placed until layoutPanel, which stacks the visible parts
 * downwards and gives the panel the height they add up to. Buttons are added before show, since an
 * alert without one gets a default button there.
 */
#include "platform/ui/AlertView.h"

#include "platform/ui/Theme.h"
#include "platform/ui/ViewLayer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr int kPanelWidth = 270;
constexpr int kButtonHeight = 44;
} // namespace

AlertView::AlertView(const QString& title, const QString& message, QWidget* parent) : OverlayView(parent) {
    titleLabel_ = new QLabel(title, panel_);
    titleLabel_->setFont(Theme::font(17, true));
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setWordWrap(true);
    titleLabel_->setVisible(!title.isEmpty());
    messageLabel_ = new QLabel(message, panel_);
    messageLabel_->setFont(Theme::font(14));
    messageLabel_->setAlignment(Qt::AlignCenter);
    messageLabel_->setWordWrap(true);
    messageLabel_->setVisible(!message.isEmpty());
    ViewLayer::apply(panel_, {8, 0, {}, true});
}

int AlertView::addButton(const QString& title) {
    auto* b = new QPushButton(title, panel_);
    b->setFont(Theme::font(16));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton{color:#0073E4;border:none;border-top:1px solid #DBD9D8;"
                                    "background:white;}QPushButton:pressed{background:#EEEEEE;}"));
    // Taken before the append, so the first button gets 0.
    const int index = static_cast<int>(buttons_.size());
    buttons_.append(b);
    connect(b, &QPushButton::clicked, this, [this, index] {
        // A click that comes in once the alert is closed is dropped, so one alert does not report
        // two taps.
        if (isClosed()) {
            return;
        }
        // Closed before the handler runs, so the handler already finds the alert closed.
        close();
        if (clicked_) {
            clicked_(index);
        }
    });
    return index;
}

QLineEdit* AlertView::addSecureTextField(const QString& placeholder) {
    // A second call returns the same field with what was typed in it; only the placeholder
    // changes.
    if (!textField_) {
        textField_ = new QLineEdit(panel_);
        textField_->setFont(Theme::font(14));
        textField_->setEchoMode(QLineEdit::Password);
    }
    textField_->setPlaceholderText(placeholder);
    return textField_;
}

void AlertView::show(QWidget* inView) {
    if (buttons_.isEmpty()) {
        addButton(QStringLiteral("确定"));
    }
    showIn(inView);
}

void AlertView::layoutPanel() {
    int y = 18;
    const int inner = kPanelWidth - 32;
    for (QLabel* label : {titleLabel_, messageLabel_}) {
        // Asks only whether the label itself was hidden for being empty; isVisible() would also be
        // false while the panel is not yet on screen.
        if (label->isVisibleTo(panel_)) {
            const int h = label->heightForWidth(inner);
            label->setGeometry(16, y, inner, h);
            y += h + 8;
        }
    }
    if (textField_) {
        textField_->setGeometry(16, y, inner, 32);
        y += 32 + 8;
    }
    y += 10;
    // Two buttons share one row, the second taking what the halving leaves, so an odd width would
    // show no gap. Any other number is stacked.
    if (buttons_.size() == 2) {
        buttons_[0]->setGeometry(0, y, kPanelWidth / 2, kButtonHeight);
        buttons_[1]->setGeometry(kPanelWidth / 2, y, kPanelWidth - kPanelWidth / 2, kButtonHeight);
        y += kButtonHeight;
    } else {
        for (QPushButton* b : buttons_) {
            b->setGeometry(0, y, kPanelWidth, kButtonHeight);
            y += kButtonHeight;
        }
    }
    // By now y is the whole height: one button under no text or field gives 18 + 10 + 44 = 72.
    panel_->setGeometry((width() - kPanelWidth) / 2, (height() - y) / 2, kPanelWidth, y);
}
