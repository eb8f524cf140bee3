#pragma once

#include "platform/store/Entity.h"

// One recommended goods entry of the shop.
class RecommendationGoodsDB {
public:
    static constexpr const char* entityName = "RecommendationGoodsDB";
    static const store::EntityInfo<RecommendationGoodsDB>& info();

    store::ObjectId id = 0;
    std::optional<QString> sku;
    std::optional<QString> name;
    std::optional<QString> price;
    std::optional<QString> url;  // picture address
    std::optional<QString> link; // goods page address
};
