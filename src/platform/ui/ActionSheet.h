#pragma once

#include "platform/ui/OverlayView.h"

#include <QList>

class QLabel;
class QPushButton;

// A sheet of buttons rising from the bottom of the window. Button indexes
// follow the phone's sheet: the destructive button first, then the other
// buttons in order, the cancel button last. A tap on a button, or on the
// dimmed area (as cancel), closes the sheet and reports the index.
class ActionSheet : public OverlayView {
    Q_OBJECT
public:
    ActionSheet(const QString& title, const QString& cancelTitle, const QString& destructiveTitle,
                const QStringList& otherTitles, QWidget* parent = nullptr);

    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    QPushButton* button(int index) const { return buttons_.value(index); }
    QString buttonTitle(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    int destructiveButtonIndex() const { return destructiveIndex_; }
    int firstOtherButtonIndex() const { return firstOtherIndex_; }
    QLabel* titleLabel() const { return titleLabel_; }
    void setButtonTitleColor(int index, const QColor& color);

    void setClickHandler(std::function<void(int index)> handler) { clicked_ = std::move(handler); }
    void show(QWidget* inView = nullptr);
    // Taps the button at the index, as the user would.
    void clickButton(int index);

protected:
    void layoutPanel() override;

private:
    QPushButton* makeButton(const QString& title, const QColor& color);

    QLabel* titleLabel_;
    QList<QPushButton*> buttons_;
    int cancelIndex_ = -1;
    int destructiveIndex_ = -1;
    int firstOtherIndex_ = -1;
    std::function<void(int)> clicked_;
};
