#pragma once

#include <QMap>
#include <QMutex>
#include <QString>

#include <memory>

// What a session without a store drops, counted: a flood that finds the store closed writes a line a second
// at most, with how many of each kind it dropped, not a line for each. The first drop is written at once;
// what follows within the second is written when the second is over. Any thread.
class SessionDropCount : public std::enable_shared_from_this<SessionDropCount> {
public:
    SessionDropCount() = default;
    // Writes what was counted and not written yet.
    ~SessionDropCount();
    SessionDropCount(const SessionDropCount&) = delete;
    SessionDropCount& operator=(const SessionDropCount&) = delete;

    // One more dropped, of a kind named in the plural ("messages", "notices").
    void add(const QString& kinds);

private:
    void writeDue();
    // Writes the counts and starts a new second. With mutex_ held.
    void writeLocked(qint64 now);

    QMutex mutex_;
    QMap<QString, qint64> counts_;
    // When the last line was written (the clock's monotonic time), and whether the next one is due.
    qint64 lastLine_ = 0;
    bool written_ = false;
    bool due_ = false;
};
