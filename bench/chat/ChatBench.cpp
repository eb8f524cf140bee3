// Incoming chat messages end to end against storing them alone, in one run:
//  - the local message server pushes 10 000 text messages over loopback to the
//    signed-in agent; timed until every one is stored and acknowledged;
//  - the same 10 000 messages stored directly, one transaction each, as the
//    bookkeeping does;
//    the two in turns, round after round, each into a store of its own that starts
//    empty (the push to an agent signed in afresh for the round), the ratio the
//    median of the rounds' own ratios: what the machine does meanwhile weighs on
//    both alike, and neither meets a store the rounds before it filled;
//  - 2 000 messages pushed from a customer with 20 000 messages already stored,
//    against 2 000 from a customer with none (best of two each).
#include "BenchRun.h"
#include "BenchWait.h"
#include "CustomerSimulator.h"
#include "IncomingMessages.h"
#include "LoopbackPlatform.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "platform/store/Store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using store::key;

namespace {

const int kMessages = benchrun::pick(10000, 200);
const int kPartners = benchrun::pick(100, 10);
const int kDeepHistory = benchrun::pick(20000, 500);
const int kDeepMessages = benchrun::pick(2000, 100);
const int kRounds = benchrun::pick(11, 1);
const int kDeepRounds = benchrun::pick(2, 1);
const QString kPin = testsupport::kAgentPin;
const QString kCustomerApp = QStringLiteral("im.customer");

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

QString customerPin(int i) {
    return QStringLiteral("buyer%1").arg(i % kPartners);
}

QString content(int i) {
    return QStringLiteral("message number %1").arg(i);
}

// The customer of text number i, as the customer simulators send it.
IncomingPartner partnerOf(int i) {
    return {LogicManager::getAppPin(customerPin(i), kCustomerApp), customerPin(i), kCustomerApp};
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // No network downloads: only the message server's line matters here.
    testsupport::TestEnvironment environment(Reachability::kNotReachable);

    testsupport::LoopbackPlatform platform;
    MessageServer& server = platform.server;
    if (const QString error = platform.start(environment.folder()); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    if (const QString error = testsupport::pointClientAt(platform.endpointsFile); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::vector<std::unique_ptr<CustomerSimulator>> customers;
    for (int p = 0; p < kPartners; ++p) {
        customers.push_back(std::make_unique<CustomerSimulator>(server, customerPin(p), kCustomerApp, kPin));
    }
    // Signs in the round's own agent, whose store starts empty; "" or what failed.
    QString agent;
    const auto signInAfresh = [&](int round) {
        if (!agent.isEmpty()) {
            LogicManager::sharedLogicManager().logout();
            if (!benchrun::waitFor([] { return !LogicManager::sharedLogicManager().isLogined(); }, 15000)) {
                return QStringLiteral("the agent did not sign out");
            }
        }
        agent = round == 0 ? kPin : kPin + QStringLiteral("r%1").arg(round);
        server.addAccount(agent, testsupport::kAgentPassword);
        for (const auto& customer : customers) {
            customer->setAgentPin(agent);
        }
        return testsupport::signIn(agent, testsupport::kAgentPassword);
    };
    QSet<qint64> acked;
    QObject::connect(&server, &MessageServer::messageReceived, &server, [&](const QJsonObject& m) {
        if (m.value(QStringLiteral("type")).toString() == QLatin1String("msg_receive_ack")) {
            for (const auto& item : m.value(QStringLiteral("body")).toArray()) {
                acked.insert(item.toObject().value(QStringLiteral("mid")).toInteger());
            }
        }
    });
    // Pushes texts 1 to kMessages (text i from customer i % kPartners) and waits until every one is
    // acknowledged and stored; answers the seconds, or below 0 when they were not.
    const auto push = [&] {
        acked.clear();
        bool complete = false;
        const double took = seconds([&] {
            for (int i = 1; i <= kMessages; ++i) {
                customers[i % kPartners]->write(i, QStringLiteral("text"), {{"content", content(i)}});
            }
            complete = benchrun::waitFor([&] { return acked.size() == kMessages; }, 300000);
        });
        const qint64 stored = CurrentSession::currentStore()->main().count<MessageDB>(
            key(&MessageDB::msgIdLL) >= qint64(1) && key(&MessageDB::msgIdLL) <= kMessages);
        if (!complete || stored != kMessages) {
            std::printf("end to end incomplete: %lld acknowledged, %lld stored of %d\n", qint64(acked.size()),
                        stored, kMessages);
            return -1.0;
        }
        return took;
    };

    std::vector<double> alones;
    std::vector<double> endToEnds;
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        if (const QString error = signInAfresh(round); !error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        double alone = 0;
        double endToEnd = 0;
        // In turns which goes first, so that neither always follows the other's work.
        for (int turn = 0; turn < 2; ++turn) {
            benchrun::runFor(300);
            if ((turn == 0) == (round % 2 == 0)) {
                auto opened = store::Store::open(
                    environment.folder() + QStringLiteral("/alone%1.s").arg(round), UserStore::schema());
                if (!opened.store) {
                    std::fprintf(stderr, "cannot create the store: %s\n", qPrintable(opened.error));
                    return 1;
                }
                alone = storeIncoming(*opened.store, kMessages, partnerOf);
            } else if ((endToEnd = push()) < 0) {
                return 1;
            }
        }
        alones.push_back(alone);
        endToEnds.push_back(endToEnd);
        ratios.push_back(alone / endToEnd);
    }
    const double alone = benchrun::median(alones);
    const double endToEnd = benchrun::median(endToEnds);

    // Server numbers of this part start above those of the first.
    qint64 nextMid = 1'000'000'000;
    auto pushFrom = [&](const QString& pin) {
        CustomerSimulator customer(server, pin, kCustomerApp, agent);
        acked.clear();
        const qint64 first = nextMid;
        nextMid += kDeepMessages;
        bool all = false;
        const double took = seconds([&] {
            for (int i = 0; i < kDeepMessages; ++i) {
                customer.write(first + i, QStringLiteral("text"), {{"content", content(i)}});
            }
            all = benchrun::waitFor([&] { return acked.size() == kDeepMessages; }, 300000);
        });
        return all ? took : -1.0;
    };
    const QString deepPin = QStringLiteral("deepbuyer");
    fillHistory(*CurrentSession::currentStore(),
                {LogicManager::getAppPin(deepPin, kCustomerApp), deepPin, kCustomerApp}, kDeepHistory);
    double deep = 1e9;
    double empty = 1e9;
    for (int round = 0; round < kDeepRounds; ++round) {
        const double fresh = pushFrom(QStringLiteral("freshbuyer%1").arg(round));
        const double old = pushFrom(deepPin);
        if (fresh < 0 || old < 0) {
            std::printf("deep history incomplete: %lld acknowledged of %d\n", qint64(acked.size()),
                        kDeepMessages);
            return 1;
        }
        empty = std::min(empty, fresh);
        deep = std::min(deep, old);
    }
    LogicManager::sharedLogicManager().logout();

    const double perSecond = kMessages / endToEnd;
    std::printf("incoming chat: store only %.3f s (%.0f/s), pushed over loopback until stored and "
                "acknowledged %.3f s (%.0f/s), %d messages (medians of %d rounds in turns)\n",
                alone, kMessages / alone, endToEnd, perSecond, kMessages, kRounds);
    std::printf(
        "incoming chat from one customer: %.3f s with %d of its messages stored, %.3f s with none, for %d "
        "messages\n",
        deep, kDeepHistory, empty, kDeepMessages);
    std::printf("RESULT chat_push_10k ratio=%.3f target=1.5 value=%.0f unit=messages/s\n",
                benchrun::median(ratios), perSecond);
    std::printf("RESULT chat_incoming_deep_history ratio=%.3f target=0.8 value=%.0f unit=messages/s\n",
                empty / deep, kDeepMessages / deep);
    return 0;
}
