#pragma once

#include <QCheckBox>

// An on/off switch as a phone shows it: a rounded track, green when on and
// grey when off, with a white knob at the end of the state. It is a check box
// underneath (checked = on), so `clicked(bool)` and `isChecked()` keep working,
// but it draws no text: the row beside it says what it switches.
class Switch : public QCheckBox {
    Q_OBJECT
public:
    static constexpr int kWidth = 51;
    static constexpr int kHeight = 31;

    explicit Switch(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The whole track takes the tap, not only a box at its left.
    bool hitButton(const QPoint& pos) const override;
};
