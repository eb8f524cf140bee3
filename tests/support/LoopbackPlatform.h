#pragma once

#include "HttpServices.h"
#include "MessageServer.h"

#include "LogicManager/ProtocalAdaptor.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/net/Reachability.h"
#include "platform/secrets/MemorySecretStore.h"
#include "protocol/MessageModelDispatcher.h"

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class Session;
namespace store {
class Store;
}

namespace testsupport {

// The account the platform knows and the sign-ins here use.
inline const QString kAgentPin = QStringLiteral("agent01");
inline const QString kAgentPassword = QStringLiteral("secret-1");

// A network status the test decides; "not reachable" keeps the app from downloading anything.
class TestReachability : public Reachability {
public:
    explicit TestReachability(int initial) : status(initial) {}
    int currentReachabilityStatus() const override { return status; }
    std::atomic<int> status;
};

// What the app reads from the computer, in places of the program's own: the
// settings and the agents' stores under a folder (a temporary one unless
// named), secrets in memory, a network status the test sets, and the manual
// clock when asked for. Installed on construction. The facade keeps using them
// once created, so a test program makes one for the whole process.
class TestEnvironment {
public:
    enum class Time { System, Manual };
    explicit TestEnvironment(int network = Reachability::kViaWiFi, Time time = Time::System,
                             const QString& folder = QString());
    ~TestEnvironment();

    QString folder() const { return folder_; }

    TestReachability reachability;
    MemorySecretStore secrets;
    ManualClock clock; // installed only when asked for

private:
    bool manualClock_;
    QTemporaryDir temporary_;
    QString folder_;
};

// The agent's store open in a temporary folder of its own, with the agent as
// the facade's current pin, for as long as this lives.
class AgentStore {
public:
    explicit AgentStore(const QString& pin);
    ~AgentStore();
    AgentStore(const AgentStore&) = delete;
    AgentStore& operator=(const AgentStore&) = delete;

    std::shared_ptr<store::Store> store; // null when it could not be opened

private:
    QTemporaryDir dir_;
};

// Handlers on the current session's dispatcher, each for its message type and bound to that session,
// for as long as this lives; nothing without a session. Ordinary ones: none of them ends or judges the
// session.
class RegisteredHandlers {
public:
    using Entry = std::pair<const char*, SessionHandler>;
    RegisteredHandlers(std::initializer_list<Entry> entries);
    ~RegisteredHandlers();
    RegisteredHandlers(const RegisteredHandlers&) = delete;
    RegisteredHandlers& operator=(const RegisteredHandlers&) = delete;

private:
    std::vector<Entry> entries_;
    std::shared_ptr<Session> session_;
};

// The platform's message server and HTTP services on loopback ports, the
// agent's account on the server, and an endpoints file of the "test" kind
// naming both.
class LoopbackPlatform {
public:
    // Starts both servers and writes the endpoints file into the folder; answers "" or what failed.
    QString start(const QString& folder);
    // Starts, points the client at the servers and signs the agent in; answers "" or what failed.
    QString startAndSignIn(const QString& folder);

    MessageServer server;
    HttpServices services;
    QString endpointsFile;
};

// Points the client at the servers an endpoints file names (its "test" kind),
// with automatic sign-in off and plain links allowed; answers "" or what failed.
QString pointClientAt(const QString& endpointsFile);

// Signs the agent in through the facade and waits until it is signed in with
// the agent's store open; answers "" or what failed.
QString signIn(const QString& pin = kAgentPin, const QString& password = kAgentPassword);

// Runs SQL on a store's file over a connection of the test's own, as a fault to come (a trigger that
// refuses one kind of write, so a real save fails) or its end. Empty, or why it did not run.
QString execOnStoreFile(const QString& path, const char* sql);

// Signs the current session's link in on the message server directly (plain links
// allowed), below the facade, for tests of what runs over a session; answers "" or what failed.
QString signInSession(const MessageServer& server, const QString& pin, const QString& password);
// Ends that session and waits until the socket queue is done with it; answers whether it was in time.
[[nodiscard]] bool endSession();

} // namespace testsupport
