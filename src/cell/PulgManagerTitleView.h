#pragma once

#include <QWidget>

class QLabel;

// The header of a plugin manager section: what the section holds on the
// left; on the shown section's right "可拖动排序" while edit mode is on.
class PulgManagerTitleView : public QWidget {
    Q_OBJECT
public:
    explicit PulgManagerTitleView(QWidget* parent = nullptr);
    ~PulgManagerTitleView() override;

    void fillWithIndex(int index);
    void showText();
    void hideText();

    QLabel* leftLabel;
    QLabel* rightLabel;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
