#pragma once

#include "UI_Extensions/BaseNavViewController.h"

// The work-centre tab's stack, recognised by its class.
class workcenternavController : public BaseNavViewController {
    Q_OBJECT
public:
    using BaseNavViewController::BaseNavViewController;
};
