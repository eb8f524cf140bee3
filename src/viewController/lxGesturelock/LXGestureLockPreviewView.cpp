/*
 * Shows a passcode by selecting its nodes through the base pad, whose painting then joins them in
 * that order, while mouse and touch input are turned off.
 */
#include "viewController/lxGesturelock/LXGestureLockPreviewView.h"

#include "viewController/lxGesturelock/GestureLockRules.h"

#include <QAbstractButton>

LXGestureLockPreviewView::LXGestureLockPreviewView(const QRect& frame, QWidget* parent)
    : LXGestureLockView(frame, parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
}

void LXGestureLockPreviewView::setPasscode(const QString& passcode) {
    passcode_ = passcode;
    // Without this the nodes of the previous passcode would stay selected ahead of the new ones.
    clearSelection();
    const QList<QAbstractButton*> nodes = buttons();
    for (int index : GestureLockRules::previewNodes(passcode, nodes.size())) {
        selectButton(nodes[index]);
    }
    update();
}
