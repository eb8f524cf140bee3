#pragma once

#include <QLineEdit>

class QToolButton;

// A text field with a clear button that can sit further left from the
// field's right end (leaving room for a button beside it).
class sampleTextField : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kClearButtonSide = 19;

    explicit sampleTextField(QWidget* parent = nullptr);

    bool offsetClear() const { return offsetClear_; }
    void setOffsetClear(bool offset);
    QToolButton* clearButton() const { return clearButton_; }

    // Where the clear button sits within the bounds: 30 points from the right
    // end with offsetClear, 5 otherwise.
    virtual QRect clearButtonRectForBounds(const QRect& bounds) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void layoutClearButton();

private:
    bool offsetClear_ = false;
    QToolButton* clearButton_;
};
