// Replacing a blacklist of 2 000 entries from the server against storing the
// same rows directly in one write, in the same store, in the same run.
#include "BenchRun.h"

#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "Facade/ChatLogic.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/store/Store.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace {

const int kEntries = benchrun::pick(2000, 100);
const int kRounds = benchrun::pick(5, 1);

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

QJsonArray blacklist(int round) {
    QJsonArray list;
    for (int i = 0; i < kEntries; ++i) {
        list.append(QJsonObject{{"pin", QStringLiteral("Customer%1_%2").arg(i).arg(round % 2)},
                                {"nick", QStringLiteral("nick%1").arg(i)},
                                {"appId", "waimai"}});
    }
    return list;
}

// The baseline: the previous marks removed and the same rows written in one write.
void storeDirectly(store::Store& store, const QJsonArray& list) {
    const bool saved = store.write([&](store::WriteContext& w) {
        w.removeWhere<UserDB>(store::key(&UserDB::isBlack) == true);
        for (const auto& entry : list) {
            const QJsonObject item = entry.toObject();
            UserDB user;
            user.pin = LogicManager::getAppPin(item.value("pin").toString(), QStringLiteral("black"));
            user.rawPin = item.value("pin").toString().toLower();
            user.appID = QStringLiteral("black");
            user.nick = item.value("nick").toString();
            user.isBlack = true;
            w.insert(user);
        }
    });
    if (!saved) {
        throw std::runtime_error("a save failed");
    }
}

// Each timed save starts with the store at rest: the previous save's log copied back into the file by
// the store's checkpoint thread, whose syncs would otherwise slow whichever save comes next.
void settle() {
    QThread::msleep(300);
}

// As the message handler does: on the socket queue, until the save and every request it sends are done.
void receiveOnSocketQueue(const QJsonArray& list) {
    QSemaphore done;
    SerialQueue::socketQueue().async([&] {
        ChatLogic::shared()->receiveBlackList(list);
        done.release();
    });
    done.acquire();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    UserStore::setRootDir(dir.path());
    auto store = CurrentSession::begin(LogicManager::sharedLogicManager())
                     ->openStore(QStringLiteral("bench_agent"))
                     .store;
    if (!store) {
        std::fprintf(stderr, "store did not open\n");
        return 1;
    }
    LogicManager::sharedLogicManager().setCurrentPin(QStringLiteral("bench_agent"));

    double direct = 1e9;
    double replace = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        const QJsonArray list = blacklist(round);
        settle();
        direct = std::min(direct, seconds([&] { storeDirectly(*store, list); }));
        settle();
        replace = std::min(replace, seconds([&] { receiveOnSocketQueue(list); }));
    }
    const qint64 rows = store->main().count<UserDB>(store::key(&UserDB::isBlack) == true);
    std::printf("direct %.4f s, replace %.4f s, %lld blacklisted rows\n", direct, replace,
                static_cast<long long>(rows));
    store.reset();
    CurrentSession::end();
    std::printf("RESULT blacklist_replace ratio=%.3f target=0.3\n", direct / replace);
    return rows == kEntries ? 0 : 1;
}
