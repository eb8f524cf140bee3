#pragma once

// A host for sessions made without the facade: it answers the device's facts and one message server, says
// the network is reachable, and records every other ask (which session asked, and what), doing nothing
// else: what follows a session's link ending or its agent signing out is the test's to decide.
#include "LogicManager/Session.h"
#include "LogicManager/SessionHost.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <memory>
#include <optional>

namespace testsupport {

class FakeSessionHost : public SessionHost {
public:
    struct Ask {
        const Session* session = nullptr;
        QString what; // "linkEnded <code>", "signOut" or "signInAgain"
    };

    explicit FakeSessionHost(SessionFacts device = {}, QString server = {})
        : device_(std::make_shared<const SessionFacts>(std::move(device))), server_(std::move(server)) {}

    std::shared_ptr<const SessionFacts> deviceFacts(const Session&) const override { return device_; }
    std::optional<QString> nextServer(Session&) override {
        return server_.isEmpty() ? std::nullopt : std::optional<QString>(server_);
    }
    bool isReachable(const Session&) const override { return true; }
    void linkEnded(Session& asking, int code, const std::optional<LogicError>&, bool) override {
        record(asking, QStringLiteral("linkEnded %1").arg(code));
    }
    void signOut(Session& asking) override { record(asking, QStringLiteral("signOut")); }
    void signInAgain(Session& asking) override { record(asking, QStringLiteral("signInAgain")); }

    // What it was asked, oldest first. Any thread.
    QList<Ask> asks() const {
        QMutexLocker lock(&mutex_);
        return asks_;
    }

private:
    void record(const Session& asking, const QString& what) {
        QMutexLocker lock(&mutex_);
        asks_.append({&asking, what});
    }

    const std::shared_ptr<const SessionFacts> device_;
    const QString server_;
    mutable QMutex mutex_;
    QList<Ask> asks_; // guarded by mutex_
};

} // namespace testsupport
