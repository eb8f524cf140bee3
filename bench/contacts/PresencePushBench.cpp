// A presence push for a customer listed in the conversation list, from its
// save to his row shown again with the new icon (the paint included), over
// 50 listed conversations: the 99th percentile against the 16 ms of a frame.
#include "BenchRun.h"
#include "SignedInStore.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "Facade/CurrentSession.h"
#include "LogicManager/Session.h"
#include "cell/ChatListTableViewCell.h"
#include "platform/store/Store.h"
#include "platform/ui/TableView.h"
#include "viewController/ChatList/ChatListViewController.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kConversations = 50;
// A short run's 20 pushes leave the 99th percentile equal to its slowest push, since 20 * 99 / 100
// is index 19, the last.
const int kPushes = benchrun::pick(600, 20);

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before that; a platform the caller chose is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir dir;
    UserStore::setRootDir(dir.path());
    try {
        const std::shared_ptr<store::Store> opened = SignedInStore::open(QStringLiteral("presence_agent"));
        store::Store& store = *opened;
        SignedInStore::fillConversations(store, kConversations, [](int i, UserDB&, LastMessageDB& session) {
            session.unReadCount = i % 4;
        });
        ChatListViewController list;
        list.resize(375, 667);
        list.loadViewIfNeeded();
        list.show();
        // The first load and its events are handled before the loop, so that no push is charged
        // for them.
        list.tableView->reloadData();
        QCoreApplication::processEvents();
        std::vector<double> ms;
        ms.reserve(kPushes);
        for (int i = 0; i < kPushes; ++i) {
            // The newest conversations are on screen; one of them changes presence.
            const int row = i % 5;
            const LastMessageDB shown = list.fetchedObjects().at(size_t(row));
            // Rows repeat every 5 pushes and presences every 6, so a row never gets the value of
            // its previous visit: row 0 takes 1 at push 0, 6 at push 5, 5 at push 10. A row left
            // stale since then cannot pass the check below.
            const qint64 presence = 1 + (i % 6);
            const auto start = std::chrono::steady_clock::now();
            const bool saved = store.write([&](store::WriteContext& w) {
                if (auto user = w.get(shown.relationUser)) {
                    user->presence = presence;
                    w.update(*user);
                }
            });
            // Runs what the save queued for this thread, inside the timed span; finding and
            // checking the cell come after the clock has stopped.
            QCoreApplication::processEvents();
            const auto end = std::chrono::steady_clock::now();
            auto* cell =
                qobject_cast<ChatListTableViewCell*>(list.tableView->cellForRowAtIndexPath({0, row}));
            // The null test comes first because the cast gives null for a missing cell or one of
            // another type. One miss ends the run without a RESULT line.
            if (!saved || !cell || cell->contactOnlineState() != presence) {
                throw std::runtime_error("the row did not follow the push");
            }
            ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        std::sort(ms.begin(), ms.end());
        // With 600 sorted times this is index 594, so the five slowest do not count.
        const double p99 = ms[size_t(ms.size() * 99 / 100)];
        std::printf("presence push to the row shown again: median %.3f ms, p99 %.3f ms over %d pushes\n",
                    ms[ms.size() / 2], p99, kPushes);
        // Higher is better: a frame's 16 ms over the 99th percentile.
        std::printf("RESULT conversation_list_presence_push ratio=%.3f target=1 value=%.3f unit=ms\n",
                    16.0 / p99, p99);
        CurrentSession::end();
    } catch (const std::exception& e) {
        std::printf("benchmark failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
