// Receiving an organisation tree of 2 000 colleagues in 20 groups after
// signing in against the local platform on loopback (request, reply over the
// session, handler, one save), against storing the same rows directly in one
// save, in the same store, in the same run.
#include "BenchRun.h"
#include "BenchWait.h"
#include "LoopbackPlatform.h"

#include "DBModel/OrgGroupDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "Facade/ChatLogic.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "platform/store/Store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace {

constexpr int kGroups = 20;
const int kPerGroup = benchrun::pick(100, 5);
const int kColleagues = kGroups * kPerGroup;
const int kRounds = benchrun::pick(10, 1);
constexpr qint64 kRootGid = 1;
constexpr int kWaitMs = 10000;

const QString kMateApp = QStringLiteral("vu.ruvozi");

QString colleaguePin(int group, int index) {
    return QStringLiteral("mate%1_%2")
        .arg(group, 2, 10, QLatin1Char('0'))
        .arg(index, 3, 10, QLatin1Char('0'));
}

QString colleagueNick(int group, int index) {
    return QStringLiteral("同事%1-%2").arg(group).arg(index);
}

QString groupName(int group) {
    return QStringLiteral("小组%1").arg(group);
}

QJsonObject groupObject(int group, const QJsonArray& children = {}) {
    QJsonArray users;
    for (int i = 0; i < kPerGroup; ++i) {
        users.append(QJsonObject{{QStringLiteral("pin"), colleaguePin(group, i)},
                                 {QStringLiteral("nickname"), colleagueNick(group, i)}});
    }
    return QJsonObject{{QStringLiteral("groupid"), kRootGid + group},
                       {QStringLiteral("groupname"), groupName(group)},
                       {QStringLiteral("groupType"), QString::number(group == 0 ? 1 : 2)},
                       {QStringLiteral("users"), users},
                       {QStringLiteral("group"), children}};
}

// The shop (group 0) with 19 teams below it, 100 colleagues in each of the 20.
QJsonObject organisationTree() {
    QJsonArray teams;
    for (int group = 1; group < kGroups; ++group) {
        teams.append(groupObject(group));
    }
    return groupObject(0, teams);
}

void answerOrganisation(MessageServer& server) {
    const QJsonObject tree = organisationTree();
    server.setHandler(
        QStringLiteral("org_new"), [tree](MessageServerConnection& connection, const QJsonObject& request) {
            connection.reply(request,
                             QJsonObject{{QStringLiteral("type"), QStringLiteral("org_new")},
                                         {QStringLiteral("ver"), QStringLiteral("4.1")},
                                         {QStringLiteral("from"),
                                          QJsonObject{{QStringLiteral("pin"), QStringLiteral("qwserver")},
                                                      {QStringLiteral("app"), kMateApp}}},
                                         {QStringLiteral("body"), tree}});
        });
}

store::Predicate orgUsers() {
    return store::key(&UserDB::orgGroupId) >= kRootGid;
}

qint64 storedColleagues(store::Store& store) {
    return store.main().count<UserDB>(orgUsers());
}

void clearOrganisation(store::Store& store) {
    const bool saved = store.write([](store::WriteContext& w) {
        w.removeWhere<UserDB>(orgUsers());
        w.removeWhere<OrgGroupDB>(store::key(&OrgGroupDB::gid) >= kRootGid);
    });
    if (!saved) {
        throw std::runtime_error("a save failed");
    }
}

// The baseline: the same 20 groups and 2 000 colleague rows written in one save.
void storeDirectly(store::Store& store) {
    const bool saved = store.write([](store::WriteContext& w) {
        for (int group = 0; group < kGroups; ++group) {
            OrgGroupDB row;
            row.gid = kRootGid + group;
            row.name = groupName(group);
            row.type = QString::number(group == 0 ? 1 : 2);
            row.level = group == 0 ? 1 : 2;
            if (group != 0) {
                row.owerId = kRootGid;
            }
            w.insert(row);
            for (int i = 0; i < kPerGroup; ++i) {
                const QString pin = colleaguePin(group, i);
                UserDB user;
                user.pin = LogicManager::getAppPin(pin, kMateApp);
                user.rawPin = pin;
                user.appID = kMateApp;
                user.nick = colleagueNick(group, i);
                user.orgGroupId = kRootGid + group;
                w.insert(user);
            }
        }
    });
    if (!saved) {
        throw std::runtime_error("a save failed");
    }
}

// Runs the main loop until every colleague is stored; the count is read after
// each committed save. Answers false on time-out.
bool waitForColleagues(store::Store& store) {
    bool saved = true;
    const int token = store.addObserver([&saved](const store::StoreChanges&) { saved = true; });
    bool done = false;
    benchrun::waitFor(
        [&] {
            if (saved) {
                saved = false;
                done = storedColleagues(store) == kColleagues;
            }
            return done;
        },
        kWaitMs);
    store.removeObserver(token);
    return done;
}

double seconds(const std::function<bool()>& work, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = work() && ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testsupport::TestEnvironment environment;

    // Sign-in asks for the tree by itself; that first delivery warms everything up.
    testsupport::LoopbackPlatform platform;
    answerOrganisation(platform.server);
    // Each tree brings one card request per colleague; a round ends when the server has read them all,
    // so that no round is timed while the server still reads the previous one's. Counted from before the
    // sign-in: the app asks for the sign-in tree's cards as it stores the tree, before it is seen stored.
    qint64 cardRequests = 0;
    QObject::connect(&platform.server, &MessageServer::messageReceived, &platform.server,
                     [&cardRequests](const QJsonObject& message) {
                         if (message.value(QStringLiteral("type")).toString() == QLatin1String("get_card")) {
                             ++cardRequests;
                         }
                     });
    if (const QString error = platform.startAndSignIn(environment.folder()); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    LogicManager& logic = LogicManager::sharedLogicManager();
    const std::shared_ptr<store::Store> store = CurrentSession::currentStore();
    if (!store || !waitForColleagues(*store)) {
        std::fprintf(stderr, "the tree requested at sign-in was not stored\n");
        return 1;
    }

    bool ok = benchrun::waitFor([&] { return cardRequests >= kColleagues; }, kWaitMs);
    double direct = 1e9;
    double endToEnd = 1e9;
    for (int round = 0; round < kRounds && ok; ++round) {
        clearOrganisation(*store);
        direct = std::min(direct, seconds(
                                      [&] {
                                          storeDirectly(*store);
                                          return storedColleagues(*store) == kColleagues;
                                      },
                                      ok));
        clearOrganisation(*store);
        endToEnd = std::min(endToEnd, seconds(
                                          [&] {
                                              ChatLogic::shared()->SendOrg();
                                              return waitForColleagues(*store);
                                          },
                                          ok));
        ok = ok &&
             benchrun::waitFor([&] { return cardRequests >= (round + 2) * qint64(kColleagues); }, kWaitMs);
    }
    const qint64 groups = store->main().count<OrgGroupDB>(store::key(&OrgGroupDB::gid) >= kRootGid);
    ok = ok && groups == kGroups;
    std::printf("direct %.4f s, end to end %.4f s, %d colleagues in %lld groups, best of %d\n", direct,
                endToEnd, kColleagues, static_cast<long long>(groups), kRounds);

    logic.logout();
    benchrun::waitFor([&] { return CurrentSession::currentStore() == nullptr; }, kWaitMs);
    std::printf("RESULT org_tree_sign_in ratio=%.3f target=0.3 value=%.2f unit=us\n", direct / endToEnd,
                endToEnd * 1e6 / kColleagues);
    return ok ? 0 : 1;
}
