#pragma once

#include "platform/ui/ViewController.h"

// The base of the plain screens: logs each appearance.
class QWBaseController : public ViewController {
    Q_OBJECT
public:
    explicit QWBaseController(QWidget* parent = nullptr);

    bool excludeCheckLeak() const { return excludeCheckLeak_; }
    void setExcludeCheckLeak(bool exclude) { excludeCheckLeak_ = exclude; }

protected:
    void viewWillAppear(bool animated) override;

private:
    bool excludeCheckLeak_ = false;
};
