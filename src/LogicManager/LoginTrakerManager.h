#pragma once

#include "protocol/SessionFacts.h"

#include <QDateTime>
#include <QMutex>
#include <QString>

// The timings and the outcome of the latest sign-in, for the login timing
// report. Written by the sign-in chain and the server-list fetch from several
// threads; every accessor takes the lock.
class LoginTrakerManager {
public:
    static LoginTrakerManager& sharedLoginTrakerManager();

    QDateTime trackerBeginDate() const;
    void setTrackerBeginDate(const QDateTime& date);
    QDateTime trackerEndDate() const;
    void setTrackerEndDate(const QDateTime& date);
    QDateTime authBeginDate() const;
    void setAuthBeginDate(const QDateTime& date);
    QDateTime authEndDate() const;
    void setAuthEndDate(const QDateTime& date);
    QString authUrl() const;
    void setAuthUrl(const QString& url);
    qint64 authCode() const;
    void setAuthCode(qint64 code);
    QString authMsg() const;
    void setAuthMsg(const QString& msg);

    // All seven fields at one moment, as the report reads them.
    LoginTrackFacts facts() const;

private:
    mutable QMutex mutex_;
    LoginTrackFacts facts_;
};
