// Replacing a blacklist of 2 000 entries from the server against storing the
// same rows directly in one write, in the same store, in the same run.
//
// The agent is signed in over loopback, as he is whenever the server sends a
// blacklist: the replace asks the server for each user's card and presence on
// the link, as it does in use (signed out, it would log each of those lines as
// dropped instead). The two are timed in turns, round after round, each from
// a store at rest, each on the socket queue as the message handlers run, and
// the ratio is the median of the rounds' ratios of the processor time the
// queue's thread gave each (all their work is on that thread; a save here waits
// for no disk), so that what the machine does meanwhile weighs on neither. Then a few rounds more,
// with the store's statement trace on, tell where the replace's time goes.
#include "BenchRun.h"
#include "BenchWait.h"
#include "LoopbackPlatform.h"

#include "DBModel/UserDB.h"
#include "Facade/ChatLogic.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/store/Store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

const int kEntries = benchrun::pick(2000, 100);
const int kRounds = benchrun::pick(21, 2);
const int kTracedRounds = benchrun::pick(5, 1);

double seconds(SteadyClock::time_point from, SteadyClock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Every other round names other customers, so that each save replaces every row.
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

// When a piece of work began and ended on the socket queue, beside when its caller started and saw it end.
struct Hops {
    SteadyClock::time_point queued, began, ended, returned;
    double processor = 0; // seconds of the socket queue's thread the work took
    double seconds() const { return ::seconds(queued, returned); }
};

// Runs the work on the socket queue, as the message handlers run, and waits for it. Both the replace and
// its baseline run so: a save there tells the screens of its changes through the main thread's queue,
// after it, where a save on the main thread would tell them before it returned.
Hops onSocketQueue(const std::function<void()>& work) {
    Hops hops;
    QSemaphore done;
    hops.queued = SteadyClock::now();
    SerialQueue::socketQueue().async([&] {
        hops.began = SteadyClock::now();
        const double start = benchrun::threadSeconds();
        work();
        hops.processor = benchrun::threadSeconds() - start;
        hops.ended = SteadyClock::now();
        done.release();
    });
    done.acquire();
    hops.returned = SteadyClock::now();
    return hops;
}

// The lines the server received from the agent, by type.
class ServerLines {
public:
    explicit ServerLines(MessageServer& server) {
        QObject::connect(&server, &MessageServer::messageReceived, &server, [this](const QJsonObject& m) {
            const QString type = m.value(QStringLiteral("type")).toString();
            if (type == QLatin1String("get_card")) {
                ++cards;
            }
        });
    }
    int cards = 0;
};

// The replace's phases, in order, each told by the last statement of its kind the writer ended; the
// time from the socket queue's start to the first is the log line and the wait for the writer.
enum Phase { kBegin, kRemove, kUnmark, kLookUp, kSave, kCommit, kPhases };
const char* const kPhaseNames[kPhases] = {
    "log line, writer taken, save begun",
    "remove the list's rows",
    "unmark customers the list no longer names",
    "look up the rows stored for the list's pins",
    "write the rows",
    "commit",
};

Phase phaseOf(std::string_view sql) {
    if (sql.starts_with("BEGIN")) {
        return kBegin;
    }
    if (sql.starts_with("COMMIT")) {
        return kCommit;
    }
    if (sql.starts_with("DELETE")) {
        return kRemove;
    }
    if (sql.starts_with("SELECT") && sql.find(" IN (") != std::string_view::npos) {
        return kLookUp;
    }
    if (sql.starts_with("INSERT") ||
        (sql.starts_with("UPDATE") && sql.find("isBlack") == std::string_view::npos)) {
        return kSave;
    }
    return kUnmark;
}

// The statements the writer ended during one replace, with when.
class StatementTrace {
public:
    explicit StatementTrace(store::Store& store) : store_(store) {
        store_.traceWriter([this](const char* sql, int) {
            const auto now = SteadyClock::now();
            std::lock_guard<std::mutex> hold(lock_);
            ends_.emplace_back(phaseOf(sql), now);
        });
    }
    ~StatementTrace() { store_.traceWriter({}); }

    // Each phase's seconds, then the requests after the commit, then the hops to and from the queue.
    std::vector<double> phases(const Hops& hops) {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<double> out;
        SteadyClock::time_point from = hops.began;
        for (int phase = 0; phase < kPhases; ++phase) {
            SteadyClock::time_point end = from;
            for (const auto& [kind, at] : ends_) {
                if (kind == phase) {
                    end = std::max(end, at);
                }
            }
            out.push_back(seconds(from, end));
            from = end;
        }
        out.push_back(seconds(from, hops.ended));
        out.push_back(seconds(hops.queued, hops.began) + seconds(hops.ended, hops.returned));
        ends_.clear();
        return out;
    }

private:
    store::Store& store_;
    std::mutex lock_;
    std::vector<std::pair<Phase, SteadyClock::time_point>> ends_;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // No network downloads: only the message server's line matters here.
    testsupport::TestEnvironment environment(Reachability::kNotReachable);
    testsupport::LoopbackPlatform platform;
    if (const QString error = platform.startAndSignIn(environment.folder()); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const std::shared_ptr<store::Store> store = CurrentSession::currentStore();
    ServerLines lines(platform.server);

    // Each timed save starts with the store at rest and the link quiet: the previous save's log copied
    // back into the file by the store's checkpoint thread, whose syncs would otherwise slow whichever
    // save comes next, and every card the previous replace asked for received by the server.
    int cardsAsked = 0;
    const auto settle = [&] {
        if (!benchrun::waitFor([&] { return lines.cards >= cardsAsked; }, 60000)) {
            throw std::runtime_error("the server did not receive every card request");
        }
        QThread::msleep(200);
    };
    // As the message handler does: on the socket queue, until the save and every request it sends are
    // done (sent: written to the link).
    const auto replace = [&](const QJsonArray& list) {
        const Hops hops = onSocketQueue([&] { ChatLogic::shared()->receiveBlackList(list); });
        cardsAsked += int(list.size());
        return hops;
    };
    // Every timed save, the first included, removes the rows of a list of 2 000 before it writes its own.
    replace(blacklist(1));
    settle();
    std::vector<double> directTimes;
    std::vector<double> replaceTimes;
    std::vector<double> directProcessor;
    std::vector<double> replaceProcessor;
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        const QJsonArray list = blacklist(round);
        Hops direct;
        Hops replaced;
        // In turns which goes first, so that neither always follows the other's work.
        for (int turn = 0; turn < 2; ++turn) {
            settle();
            if ((turn == 0) == (round % 2 == 0)) {
                direct = onSocketQueue([&] { storeDirectly(*store, list); });
            } else {
                replaced = replace(list);
            }
        }
        directTimes.push_back(direct.seconds());
        replaceTimes.push_back(replaced.seconds());
        directProcessor.push_back(direct.processor);
        replaceProcessor.push_back(replaced.processor);
        ratios.push_back(direct.processor / replaced.processor);
    }

    // The same in turns with the statement trace on, for where the time goes.
    std::vector<std::vector<double>> replacePhases(kPhases + 2);
    std::vector<std::vector<double>> directPhases(kPhases + 2);
    for (int round = 0; round < kTracedRounds; ++round) {
        const QJsonArray list = blacklist(round);
        for (int turn = 0; turn < 2; ++turn) {
            settle();
            StatementTrace trace(*store);
            const bool direct = (turn == 0) == (round % 2 == 0);
            const std::vector<double> took =
                trace.phases(direct ? onSocketQueue([&] { storeDirectly(*store, list); }) : replace(list));
            for (size_t i = 0; i < took.size(); ++i) {
                (direct ? directPhases : replacePhases)[i].push_back(took[i] * 1000);
            }
        }
    }
    settle();
    const qint64 rows = store->main().count<UserDB>(store::key(&UserDB::isBlack) == true);
    LogicManager::sharedLogicManager().logout();

    std::printf(
        "direct %.4f s, replace %.4f s (medians of %d rounds in turns; of the socket queue's processor "
        "%.4f s and %.4f s), %lld blacklisted rows\n",
        benchrun::median(directTimes), benchrun::median(replaceTimes), kRounds,
        benchrun::median(directProcessor), benchrun::median(replaceProcessor), static_cast<long long>(rows));
    std::printf("where the time goes, ms (medians of %d traced rounds):        replace   direct\n",
                kTracedRounds);
    const auto phaseLine = [&](const char* name, int phase) {
        std::printf("  %-56s %7.2f  %7.2f\n", name, benchrun::median(replacePhases[phase]),
                    benchrun::median(directPhases[phase]));
    };
    for (int phase = 0; phase < kPhases; ++phase) {
        phaseLine(kPhaseNames[phase], phase);
    }
    phaseLine("after the commit: ask for the cards and presence", kPhases);
    phaseLine("to the socket queue and back", kPhases + 1);
    std::printf("RESULT blacklist_replace ratio=%.3f target=0.3\n", benchrun::median(ratios));
    return rows == kEntries ? 0 : 1;
}
