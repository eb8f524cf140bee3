#pragma once

#include <QWidget>

// Outlines every visible widget of a window with its class name, over the
// window and transparent to the mouse, for support staff looking at a
// screenshot.
class InspectorOverlay : public QWidget {
public:
    explicit InspectorOverlay(QWidget* window);

    // Shows the window's overlay when it has none, else removes it.
    static void toggle(QWidget* window);
    static InspectorOverlay* of(QWidget* window);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
