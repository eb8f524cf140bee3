#include "platform/store/Entity.h"

#include <QTimeZone>

namespace store {

QDateTime dateFromStore(qint64 msecsSinceEpoch) {
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, zone);
}

void finishMeta(EntityMeta& meta) {
    const std::string table = "\"" + meta.table + "\"";
    std::string names;
    std::string marks;
    for (const auto& c : meta.columns) {
        const std::string name = "\"" + c.name + "\"";
        names += (names.empty() ? "" : ",") + name;
        marks += marks.empty() ? "?" : ",?";
    }
    meta.selectList = "id" + (names.empty() ? "" : "," + names);
    meta.insertSql = std::string("INSERT") + (meta.skipDuplicates ? " OR IGNORE" : "") + " INTO " + table +
                     " (" + names + ") VALUES (" + marks + ")";
    meta.rowSql = "SELECT " + meta.selectList + " FROM " + table + " WHERE id=?";
}

} // namespace store
