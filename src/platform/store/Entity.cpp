#include "platform/store/Entity.h"

#include <QTimeZone>

#include <limits>

namespace store {

namespace {

// A stretch of the device zone's history with one offset from UTC: [from, to).
struct OffsetSpan {
    qint64 from = 0;
    qint64 to = 0; // empty until first used
    int offsetSeconds = 0;
};

OffsetSpan spanAround(qint64 msecsSinceEpoch) {
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::UTC);
    OffsetSpan span{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
                    zone.offsetFromUtc(at)};
    if (!zone.hasTransitions()) {
        return span;
    }
    const QTimeZone::OffsetData before = zone.previousTransition(at);
    if (before.atUtc.isValid()) {
        // A change exactly at this instant leaves the one before with another offset: start here then.
        span.from =
            before.offsetFromUtc == span.offsetSeconds ? before.atUtc.toMSecsSinceEpoch() : msecsSinceEpoch;
    }
    const QTimeZone::OffsetData after = zone.nextTransition(at);
    if (after.atUtc.isValid()) {
        span.to = after.atUtc.toMSecsSinceEpoch();
    }
    return span;
}

} // namespace

QDateTime dateFromStore(qint64 msecsSinceEpoch) {
    // A date in the zone itself costs a zone lookup and a calendar sum per value, most of a page's read
    // time; the offset of the stretch the date falls in gives the same wall clock at a fraction of it.
    thread_local OffsetSpan span;
    if (msecsSinceEpoch < span.from || msecsSinceEpoch >= span.to) {
        span = spanAround(msecsSinceEpoch);
    }
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::OffsetFromUTC, span.offsetSeconds);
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
