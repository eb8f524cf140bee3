#pragma once

class UserDB;

// A screen opened for one conversation partner ("UserOrderListVC",
// "RecommendationGoods"): the opener hands the partner over before pushing it.
class PartnerScreen {
public:
    virtual ~PartnerScreen() = default;

    virtual void setPartner(const UserDB& partner) = 0;
};
