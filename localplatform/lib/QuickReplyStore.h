#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

// The app service's quick replies ("/sp/..."): each agent keeps groups of
// phrases of his own, starting from the demo list the first time he asks.
// Runs on the main thread.
class QuickReplyStore {
public:
    // The list each agent starts from.
    void setDemo(const QJsonArray& groups) { demo_ = groups; }

    // Answers one request of the service: the reply object (with "code"), by path and query.
    QJsonObject answer(const QString& path, const QUrlQuery& query);

    // The agent's groups as the service holds them (the demo list for one not seen yet).
    QJsonArray groups(const QString& pin) const;
    void setGroups(const QString& pin, const QJsonArray& groups);
    // Forgets every agent's changes: each starts again from the demo list.
    void reset() { byPin_.clear(); }

private:
    QJsonArray demo_;
    QHash<QString, QJsonArray> byPin_; // by lower-case pin
    qint64 nextId_ = 100;
};
