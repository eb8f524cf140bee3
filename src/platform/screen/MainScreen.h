#pragma once

#include <QSize>

// The phone's screen is the app's main window: its size, readable from any
// thread (work off the main thread sizes pictures by it). The window keeps it
// up to date; before the first window it is the phone size, 375 x 667 points.
namespace MainScreen {

QSize size();
void setSize(QSize size);

} // namespace MainScreen
