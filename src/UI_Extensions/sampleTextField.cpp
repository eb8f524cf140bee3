#include "UI_Extensions/sampleTextField.h"

#include <QToolButton>

sampleTextField::sampleTextField(QWidget* parent) : QLineEdit(parent) {
    clearButton_ = new QToolButton(this);
    clearButton_->setText(QStringLiteral("×"));
    clearButton_->setCursor(Qt::ArrowCursor);
    clearButton_->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:9px;background:#C7C7CC;"
                                               "color:white;font-weight:bold;}"));
    clearButton_->hide();
    connect(clearButton_, &QToolButton::clicked, this, [this] {
        clear();
        setFocus();
    });
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        clearButton_->setVisible(!text.isEmpty());
        layoutClearButton();
    });
}

void sampleTextField::setOffsetClear(bool offset) {
    offsetClear_ = offset;
    layoutClearButton();
}

QRect sampleTextField::clearButtonRectForBounds(const QRect& bounds) const {
    const int margin = offsetClear_ ? 30 : 5;
    return QRect(bounds.width() - kClearButtonSide - margin, (bounds.height() - kClearButtonSide) / 2,
                 kClearButtonSide, kClearButtonSide);
}

void sampleTextField::layoutClearButton() {
    const QRect r = clearButtonRectForBounds(rect());
    clearButton_->setGeometry(r);
    setTextMargins(0, 0, width() - r.left(), 0);
}

void sampleTextField::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    layoutClearButton();
}
