#pragma once

#include "presenter/shop/FiguresLoad.h"

#include <QWidget>

class QLabel;
class QPushButton;

// What a screen of figures shows in their place until they came: that they are being fetched, or that
// they could not be, with a button to ask again. Hidden while the figures show. It covers only the
// figures: the screen's own controls (the day, the range, the scope) stay free to ask for others.
class FiguresStateView : public QWidget {
    Q_OBJECT
public:
    explicit FiguresStateView(QWidget* parent = nullptr);

    void showState(FiguresLoad::State state);

    QLabel* tipLabel;
    QPushButton* retryButton;

signals:
    void retryTapped();

protected:
    void resizeEvent(QResizeEvent* event) override;
};
