#pragma once

#include "platform/store/Entity.h"

// One recently used face, keyed by `faceCode`.
class LastFace {
public:
    static constexpr const char* entityName = "LastFace";
    static const store::EntityInfo<LastFace>& info();

    store::ObjectId id = 0;
    std::optional<QString> faceCode; // image name of the face
    std::optional<qint64> index;     // position in the face keyboard
    std::optional<QDateTime> date;   // last use
};
