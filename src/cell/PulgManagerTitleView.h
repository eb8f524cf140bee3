#pragma once

#include <QWidget>

class QLabel;

// The header of a plugin manager section: what the section holds on the
// left; on the shown section's right "可拖动排序" while edit mode is on. The
// manager tells it each switch of the mode through shakeNotice/noShakeNotice.
class PulgManagerTitleView : public QWidget {
    Q_OBJECT
public:
    explicit PulgManagerTitleView(QWidget* parent = nullptr);

    void fillWithIndex(int index);
    // Edit mode switched on or off: shows or clears the hint on the shown section's header.
    void shakeNotice();
    void noShakeNotice();
    void showText();
    void hideText();

    QLabel* leftLabel;
    QLabel* rightLabel;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int index_ = -1; // the section headed; -1 before the first fill
};
