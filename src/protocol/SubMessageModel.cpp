#include "protocol/SubMessageModel.h"

#include <QJsonObject>

void SubMessageModel::serialize(const QJsonValue&) {}

QJsonValue SubMessageModel::deserialize() const {
    return QJsonObject();
}
