#pragma once

#include <QDateTime>
#include <QString>

class Session;

// Files system notices into one group per notice type in the session's store.
class SystemMessageDBExpand {
public:
    // Stores a notice (isInitMessage false) once per server number and pin,
    // files it into the group of its notice type (created when missing), counts
    // it unread and, once the save has committed, acknowledges its receipt.
    // Answers whether the new-notice alert should ring: the group's notify
    // switch for a newly stored notice, false for a duplicate or a failed save.
    // With isInitMessage true only the group is made sure of, and the answer is
    // false. Runs the save on the calling thread.
    static bool addSysMessage(Session& session, const QString& title, const QString& content,
                              const QDateTime& date, qint64 groupType, bool isInitMessage, qint64 messageId,
                              const QString& withPin);
};

class SystemMessageGroupDBExpand {
public:
    // Creates the group of a notice type when missing, at the given sort
    // position (0 becomes 1; type 0 always sorts first).
    static void addHttpSysMessage(Session& session, const QString& title, const QString& content,
                                  const QDateTime& date, qint64 groupType, qint64 sortId);
};
