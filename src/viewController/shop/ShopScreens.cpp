/*
 * Has the shop screens register themselves, so that they can be created by storyboard name. The
 * names stay in the screens' own classes; this is only the list of whom to call, and a new shop
 * screen needs its call added here.
 */
#include "viewController/shop/ShopScreens.h"

#include "viewController/shop/CumServiceController.h"
#include "viewController/shop/CumServiceVCDetail.h"
#include "viewController/shop/CustomManageController.h"
#include "viewController/shop/OperateController.h"
#include "viewController/shop/OrderDetailVC.h"
#include "viewController/shop/OrderListController.h"
#include "viewController/shop/RecommendationGoodsViewController.h"
#include "viewController/shop/UserOrderListController.h"

void ShopScreens::registerScreens() {
    CustomManageController::registerScreen();
    CumServiceController::registerScreen();
    CumServiceVCDetail::registerScreen();
    OperateController::registerScreen();
    OrderListController::registerScreen();
    OrderDetailVC::registerScreen();
    UserOrderListController::registerScreen();
    RecommendationGoodsViewController::registerScreen();
}
