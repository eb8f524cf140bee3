#pragma once

// Registers the shop-management screens under their storyboard identifiers.
class ShopScreens {
public:
    static void registerScreens();
};
