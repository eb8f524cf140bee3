#pragma once

#include <QList>
#include <QPointF>
#include <QString>

class LXGestureLockView;

namespace gesturetest {

// Centre of node `index`, in the pad's own coordinates.
QPointF nodeCenter(const LXGestureLockView* view, int index);
// Presses on the first node, moves through the others and lifts, as a finger would.
void draw(LXGestureLockView* view, const QList<int>& nodes);
// The one settings file of this test program, in a temporary folder.
QString defaultsPath();

} // namespace gesturetest
