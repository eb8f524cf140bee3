// The conversation list opened over 10 000 conversations against 100, measured in
// the same run: the screen built and shown (its 50 newest rows and the badge), then
// reloaded after one incoming message moved a conversation to the top.
#include "BenchRun.h"
#include "SignedInStore.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "Facade/CurrentSession.h"
#include "LogicManager/Session.h"
#include "platform/store/Store.h"
#include "platform/ui/TableView.h"
#include "viewController/ChatList/ChatListViewController.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

const int kRounds = benchrun::pick(7, 1);
const int kOpensPerRound = benchrun::pick(10, 2);
// The larger store's conversations (the smaller's are 100).
const int kLarge = benchrun::pick(10000, 500);

// Fills an agent's store with conversations, one partner each, a few of them unread.
void fill(const QString& pin, int conversations) {
    SignedInStore::fillConversations(*SignedInStore::open(pin), conversations,
                                     [](int i, UserDB& user, LastMessageDB& session) {
                                         user.presence = i % 3;
                                         session.unReadCount = i % 7 == 0 ? 2 : 0;
                                         session.isHide = i % 50 == 49;
                                         session.markState = 1 + i % 3;
                                     });
    CurrentSession::end();
}

// Seconds to open the list and follow one incoming message, per opening.
double openAndFollow(const QString& pin, int count, int& step) {
    const std::shared_ptr<store::Store> store = SignedInStore::open(pin);
    double total = 0;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        ChatListViewController list;
        list.resize(375, 667);
        list.loadViewIfNeeded();
        list.show();
        list.tableView->reloadData();
        QCoreApplication::processEvents();
        // One customer writes: its conversation moves to the top with one more unread.
        const QString moved = QStringLiteral("waimai") + QStringLiteral("buyer%1").arg(++step % 90);
        const bool saved = store->write([&](store::WriteContext& w) {
            auto user = w.findFirst(&UserDB::pin, moved);
            auto session = user ? user->lastMessageRecord(w) : std::nullopt;
            if (!session) {
                throw std::runtime_error("no conversation to move");
            }
            session->msgDate = QDateTime(QDate(2030, 1, 1), QTime(0, 0)).addSecs(step);
            session->unReadCount = session->unReadCount.value_or(0) + 1;
            session->isHide = false;
            w.update(*session);
        });
        QCoreApplication::processEvents();
        total += std::chrono::duration<double>(Clock::now() - start).count();
        const auto& rows = list.fetchedObjects();
        if (!saved || rows.empty() || rows.front().relationUser.id == 0 ||
            store->main().get(rows.front().relationUser)->pin != moved) {
            throw std::runtime_error("the list did not follow the message");
        }
    }
    CurrentSession::end();
    return total / count;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir dir;
    UserStore::setRootDir(dir.path());
    const QString small = QStringLiteral("agent_small");
    const QString large = QStringLiteral("agent_large");
    try {
        fill(small, 100);
        fill(large, kLarge);
        int step = 0;
        openAndFollow(small, 3, step);
        openAndFollow(large, 3, step);
        double smallBest = 1e9;
        double largeBest = 1e9;
        for (int round = 0; round < kRounds; ++round) {
            smallBest = std::min(smallBest, openAndFollow(small, kOpensPerRound, step));
            largeBest = std::min(largeBest, openAndFollow(large, kOpensPerRound, step));
        }
        std::printf(
            "conversation list opened and following one message: %.2f ms at 100 conversations, %.2f ms at "
            "10 000\n",
            smallBest * 1e3, largeBest * 1e3);
        // Lower is better: the large store's time over the small one's.
        std::printf("RESULT conversation_list_10k_vs_100 ratio=%.3f target=2 value=%.2f unit=ms\n",
                    largeBest / smallBest, largeBest * 1e3);
    } catch (const std::exception& e) {
        std::printf("benchmark failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
