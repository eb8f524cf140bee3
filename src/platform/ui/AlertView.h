#pragma once

#include "platform/ui/OverlayView.h"

#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;

// A centred alert with a title, a message and buttons. A tap on a button
// closes the alert and reports the button's index (in the order added).
// An alert shown without buttons gets "确定", so it can always be closed.
class AlertView : public OverlayView {
    Q_OBJECT
public:
    AlertView(const QString& title, const QString& message, QWidget* parent = nullptr);

    int addButton(const QString& title);
    // A password field under the message (the secure text-input style).
    QLineEdit* addSecureTextField(const QString& placeholder);
    QLineEdit* textField() const { return textField_; }
    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    QPushButton* button(int index) const { return buttons_.value(index); }
    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* messageLabel() const { return messageLabel_; }

    void setClickHandler(std::function<void(int index)> handler) { clicked_ = std::move(handler); }
    void show(QWidget* inView = nullptr);

protected:
    void layoutPanel() override;

private:
    QLabel* titleLabel_;
    QLabel* messageLabel_;
    QLineEdit* textField_ = nullptr;
    QList<QPushButton*> buttons_;
    std::function<void(int)> clicked_;
};
