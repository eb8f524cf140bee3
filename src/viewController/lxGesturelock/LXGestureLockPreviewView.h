#pragma once

#include "viewController/lxGesturelock/LXGestureLockView.h"

// A pad that only shows a given passcode; it takes no touches.
class LXGestureLockPreviewView : public LXGestureLockView {
    Q_OBJECT
public:
    explicit LXGestureLockPreviewView(const QRect& frame, QWidget* parent = nullptr);

    QString passcode() const { return passcode_; }
    // Selects the passcode's nodes in its order; pieces outside the pad are skipped.
    void setPasscode(const QString& passcode);

private:
    QString passcode_;
};
