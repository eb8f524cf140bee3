/*
 * Gives message bodies their default behaviour; write() goes through the virtual deserialize(), so
 * a class that overrides only that is written correctly too.
 */
#include "protocol/SubMessageModel.h"

#include "protocol/JsonLineWriter.h"

#include <QJsonObject>

void SubMessageModel::serialize(const QJsonValue&) {}

QJsonValue SubMessageModel::deserialize() const {
    return QJsonObject();
}

void SubMessageModel::write(JsonLineWriter& writer, QLatin1StringView key) const {
    writer.member(key, deserialize());
}
