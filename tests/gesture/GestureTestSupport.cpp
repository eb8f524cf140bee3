#include "GestureTestSupport.h"

#include "viewController/lxGesturelock/LXGestureLockView.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>

namespace gesturetest {

QPointF nodeCenter(const LXGestureLockView* view, int index) {
    return QRectF(view->buttons().at(index)->geometry()).center() + view->contentView()->pos();
}

void draw(LXGestureLockView* view, const QList<int>& nodes) {
    const QPoint first = nodeCenter(view, nodes.first()).toPoint();
    QTest::mousePress(view, Qt::LeftButton, {}, first);
    for (int node : nodes.mid(1)) {
        QTest::mouseMove(view, nodeCenter(view, node).toPoint());
    }
    QTest::mouseRelease(view, Qt::LeftButton, {}, nodeCenter(view, nodes.last()).toPoint());
}

QString defaultsPath() {
    static QTemporaryDir dir;
    return dir.filePath("defaults/UserDefaults.ini");
}

} // namespace gesturetest
