// Synchronising 50 groups of 50 quick replies from the local HTTP services and
// showing them in the panel with every group open, against storing the same
// rows directly in one write, in the same store, in the same run.
#include "BenchRun.h"
#include "HttpServices.h"
#include "QuickReplyStore.h"

#include "DBModel/ShortReplyDB.h"
#include "DBModel/ShortReplyGroupDB.h"
#include "DBModel/UserStore.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/ChatRequests.h"
#include "LogicManager/Session.h"
#include "platform/store/Store.h"
#include "request/RequestBase.h"
#include "view/inputShortReplyView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

const int kGroups = benchrun::pick(50, 5);
const int kPhrases = benchrun::pick(50, 5);
const int kRounds = benchrun::pick(10, 1);
const QString kAgent = QStringLiteral("bench_agent");

// Wall time on a monotonic clock, so waiting for the network and the event loop counts as well as
// the work on this thread.
double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The one set of rows behind both measurements: the services hand it out and the baseline writes
// it, so the key names here must match those storeDirectly reads.
QJsonArray serverGroups() {
    QJsonArray groups;
    for (int g = 1; g <= kGroups; ++g) {
        QJsonArray sps;
        for (int p = 1; p <= kPhrases; ++p) {
            // Phrase ids stay distinct across groups only while kPhrases is below 1000: group 2,
            // phrase 3 gets 2003.
            sps.append(
                QJsonObject{{"phaseid", g * 1000 + p},
                            {"order", p},
                            {"content", QStringLiteral("分组%1的第%2条快捷短语#E-微笑").arg(g).arg(p)}});
        }
        groups.append(
            QJsonObject{{"groupid", g}, {"groupName", QStringLiteral("分组%1").arg(g)}, {"sps", sps}});
    }
    return groups;
}

// The baseline: every stored group and phrase removed and the same rows written in one write.
bool storeDirectly(store::Store& store, const QJsonArray& groups) {
    return store.write([&](store::WriteContext& w) {
        // Clearing both tables first keeps the row count the same from round to round instead of
        // adding another full set each time.
        w.removeWhere<ShortReplyDB>(store::Predicate());
        w.removeWhere<ShortReplyGroupDB>(store::Predicate());
        for (const auto& entry : groups) {
            const QJsonObject object = entry.toObject();
            ShortReplyGroupDB group;
            group.name = object.value("groupName").toString();
            group.groupID = object.value("groupid").toInteger();
            w.insert(group);
            for (const auto& item : object.value("sps").toArray()) {
                const QJsonObject phrase = item.toObject();
                ShortReplyDB row;
                row.text = phrase.value("content").toString();
                row.phaseId = phrase.value("phaseid").toInteger();
                row.orderId = phrase.value("order").toInteger();
                // The link uses the row's own id, not groupID, the number read from the JSON.
                row.ownerGroup = store::Ref<ShortReplyGroupDB>(group.id);
                w.insert(row);
            }
        }
    });
}

// The download from the local services, then the panel re-read with every group open.
bool syncAndShow(store::Store& store, inputShortReplyView& panel) {
    // -1 stands for no answer yet; the callback overwrites it.
    int result = -1;
    CurrentSession::current()->requests().getQuickReply([&](int r) { result = r; });
    QElapsedTimer limit;
    limit.start();
    // The answer arrives through this thread's event loop, so events are pumped here rather than
    // waited for with a sleep.
    while (result < 0 && limit.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (result != ChatRequests::QuickReplyStored) {
        return false;
    }
    // In this store isFold set to true is the open state: the size check below counts the phrases
    // as visible rows.
    const bool opened = store.write([](store::WriteContext& w) {
        w.updateWhere<ShortReplyGroupDB>(
            store::Predicate(), {store::assign(&ShortReplyGroupDB::isFold, std::optional<bool>(true))});
    });
    panel.reloadTable();
    // One row for each group's header plus its phrases: 50 groups of 50 give 50 * 51 = 2550.
    return opened && panel.tabelData().size() == size_t(kGroups * (kPhrases + 1));
}

// Called only between the timed sections, so the pause is in neither figure.
void settle() {
    QThread::msleep(300);
}

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin when QApplication is constructed, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    UserStore::setRootDir(dir.path());
    auto store = CurrentSession::begin(LogicManager::sharedLogicManager())->openStore(kAgent).store;
    HttpServices services;
    if (!store || !services.listen()) {
        std::fprintf(stderr, "store or services did not start\n");
        return 1;
    }
    LogicManager::sharedLogicManager().setCurrentPin(kAgent);
    // The session's requests go to the services.
    CurrentSession::current()->facts().update([&services](SessionFacts& f) {
        f.servers.fill(services.baseUrl());
        f.loginTokenSer = services.baseUrl();
        f.trackerHost = services.baseUrl();
        f.pin = kAgent;
    });
    const QJsonArray groups = serverGroups();
    // Filed under the same pin the session's facts carry.
    services.quickReplies().setGroups(kAgent, groups);

    inputShortReplyView panel(CurrentSession::current());
    panel.resize(375, 192);
    panel.show();

    // Both start far above a real timing, so the first round replaces them and the fastest round
    // is kept.
    double direct = 1e9;
    double synced = 1e9;
    bool ok = true;
    for (int round = 0; round < kRounds && ok; ++round) {
        settle();
        // The work stands left of && so that it still runs after a failure, while ok, once false,
        // stays false and ends the loop.
        direct = std::min(direct, seconds([&] { ok = storeDirectly(*store, groups) && ok; }));
        settle();
        synced = std::min(synced, seconds([&] { ok = syncAndShow(*store, panel) && ok; }));
    }
    // Read before the store is released. The last round ends with a sync, so this counts the rows
    // the download left.
    const qint64 rows = store->main().count<ShortReplyDB>();
    std::printf("direct %.4f s, sync and show %.4f s, %lld phrases\n", direct, synced,
                static_cast<long long>(rows));
    store.reset();
    CurrentSession::end();
    // Higher is better: 0.03 s direct against 0.10 s synced prints 0.300. The target is only
    // printed; the exit code depends on the transfers and the row count.
    std::printf("RESULT quick_reply_sync ratio=%.3f target=0.3\n", direct / synced);
    return ok && rows == kGroups * kPhrases ? 0 : 1;
}
