/*
 * Turns node numbers into simulated strokes on the gesture pad, and names one settings file for
 * the tests to share.
 */
#include "GestureTestSupport.h"

#include "Person.h"
#include "viewController/lxGesturelock/LXGestureLockView.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>

namespace gesturetest {

using testsupport::Person;

QPointF nodeCenter(const LXGestureLockView* view, int index) {
    // A button's geometry is relative to the content view, so that view's position in the pad is
    // added.
    return QRectF(view->buttons().at(index)->geometry()).center() + view->contentView()->pos();
}

void draw(LXGestureLockView* view, const QList<int>& nodes) {
    const QPoint first = nodeCenter(view, nodes.first()).toPoint();
    Person::pressOn(view, first);
    for (int node : nodes.mid(1)) {
        Person::moveOver(view, nodeCenter(view, node).toPoint());
    }
    Person::releaseOver(view, nodeCenter(view, nodes.last()).toPoint());
}

QString defaultsPath() {
    // Being static, the folder is made on the first call and stays until the program ends.
    static QTemporaryDir dir;
    return dir.filePath("defaults/UserDefaults.ini");
}

} // namespace gesturetest
