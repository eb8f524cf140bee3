/*
 * Describes the table of recent faces, built once on first use; its unique index allows one row
 * per face code.
 */
#include "DBModel/LastFace.h"

const store::EntityInfo<LastFace>& LastFace::info() {
    static const store::EntityInfo<LastFace> info(
        {
            store::field("faceCode", &LastFace::faceCode, true),
            store::field("index", &LastFace::index),
            store::field("date", &LastFace::date),
        },
        {
            {"LastFace_faceCode", {"faceCode"}, true, ""},
            {"LastFace_date", {"date"}, false, ""},
        },
        false);
    return info;
}
