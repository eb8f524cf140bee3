/*
 * Holds one process-wide record of sign-in times and results, guarded by a single mutex. Each
 * getter or setter locks just for its own field, so two getter calls in a row can straddle a write
 * from another thread. facts() copies the whole record under one lock for a reader that needs the
 * fields together. A field keeps its value until its setter runs again.
 */
#include "LogicManager/LoginTrakerManager.h"

LoginTrakerManager& LoginTrakerManager::sharedLoginTrakerManager() {
    // Built on the first call; C++ guarantees that threads racing to this line get the same, fully
    // built object.
    static LoginTrakerManager manager;
    return manager;
}

QDateTime LoginTrakerManager::trackerBeginDate() const {
    QMutexLocker lock(&mutex_);
    return facts_.trackerBeginDate;
}

void LoginTrakerManager::setTrackerBeginDate(const QDateTime& date) {
    QMutexLocker lock(&mutex_);
    facts_.trackerBeginDate = date;
}

QDateTime LoginTrakerManager::trackerEndDate() const {
    QMutexLocker lock(&mutex_);
    return facts_.trackerEndDate;
}

void LoginTrakerManager::setTrackerEndDate(const QDateTime& date) {
    QMutexLocker lock(&mutex_);
    facts_.trackerEndDate = date;
}

QDateTime LoginTrakerManager::authBeginDate() const {
    QMutexLocker lock(&mutex_);
    return facts_.authBeginDate;
}

void LoginTrakerManager::setAuthBeginDate(const QDateTime& date) {
    QMutexLocker lock(&mutex_);
    facts_.authBeginDate = date;
}

QDateTime LoginTrakerManager::authEndDate() const {
    QMutexLocker lock(&mutex_);
    return facts_.authEndDate;
}

void LoginTrakerManager::setAuthEndDate(const QDateTime& date) {
    QMutexLocker lock(&mutex_);
    facts_.authEndDate = date;
}

QString LoginTrakerManager::authUrl() const {
    QMutexLocker lock(&mutex_);
    return facts_.authUrl;
}

void LoginTrakerManager::setAuthUrl(const QString& url) {
    QMutexLocker lock(&mutex_);
    facts_.authUrl = url;
}

qint64 LoginTrakerManager::authCode() const {
    QMutexLocker lock(&mutex_);
    return facts_.authCode;
}

void LoginTrakerManager::setAuthCode(qint64 code) {
    QMutexLocker lock(&mutex_);
    facts_.authCode = code;
}

QString LoginTrakerManager::authMsg() const {
    QMutexLocker lock(&mutex_);
    return facts_.authMsg;
}

void LoginTrakerManager::setAuthMsg(const QString& msg) {
    QMutexLocker lock(&mutex_);
    facts_.authMsg = msg;
}

LoginTrackFacts LoginTrakerManager::facts() const {
    QMutexLocker lock(&mutex_);
    // The copy is made before the lock is released, so no setter can change it halfway.
    return facts_;
}
