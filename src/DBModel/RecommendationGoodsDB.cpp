/*
 * Maps a stored recommendation to its fields. Here url is the picture and link the page, whereas
 * in RecommendationGoods url is the page and imgUrl the picture.
 */
#include "DBModel/RecommendationGoodsDB.h"

const store::EntityInfo<RecommendationGoodsDB>& RecommendationGoodsDB::info() {
    static const store::EntityInfo<RecommendationGoodsDB> info(
        {
            store::field("sku", &RecommendationGoodsDB::sku),
            store::field("name", &RecommendationGoodsDB::name),
            store::field("price", &RecommendationGoodsDB::price),
            store::field("url", &RecommendationGoodsDB::url),
            store::field("link", &RecommendationGoodsDB::link),
        },
        {});
    return info;
}
