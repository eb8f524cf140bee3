#pragma once

#include <QColor>

class QWidget;

// The drawing layer of a view: rounded corners, clipping to them and a thin
// border drawn over the view's own painting.
struct ViewLayer {
    double cornerRadius = 0;
    double borderWidth = 0;
    QColor borderColor;
    bool masksToBounds = false;

    static ViewLayer of(const QWidget* view);
    static void apply(QWidget* view, const ViewLayer& layer);
};
