// The chat screen on long conversations against short ones, in one run, offscreen,
// with the agent signed in against the local platform (in-process, on a thread of its own, on loopback):
//  - opening the chat (the ten newest rows laid out and painted) on 100 000 stored
//    messages against 1 000;
//  - paging ten older rows in with 50 000 stored rows below the window against 100;
//  - the reload after one incoming message with 100 000 stored against 1 000;
//  - a customer writing 1 000 messages at 100 a second, and then 5 000 at 1 000 a second,
//    into the open chat of 100 000 stored messages: each from its line's arrival at the
//    app's socket to its row's first paint, against the 16 ms of one frame at 60 Hz; a
//    row scrolled past unpainted counts as a failure; both again while a second process
//    keeps four cores busy; beside each, where the time went (read, store, notify, paint) and the
//    main thread's processor time a message, the app's alone and with the platform's (as counted when
//    the platform wrote from the main thread);
//  - a goods link's information stored to its row painted as the card, against 16 ms;
//  - the process's peak resident memory while the 100 000-message chat opens and
//    settles (the peak is reset first, and the heap freed before given back, so the
//    filling of the store and the runs before do not count).
// Each time is the best of five, short and long case in turns; a ratio is the short case's time over the long
// one's.
#include "BenchRun.h"
#include "BenchWait.h"
#include "CustomerSimulator.h"
#include "IncomingMessages.h"
#include "LoopbackPlatform.h"
#include "OpenChat.h"
#include "PlatformThread.h"
#include "WriterQuiet.h"

#include "DBModel/MessageDB.h"
#include "DBModel/MessageExtendInfoDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "platform/net/LineSocket.h"
#include "platform/store/Store.h"
#include "presenter/chat/ChatRow.h"
#include "view/MessageTableView.h"
#include "viewController/Chat/ChatViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The longest wait for what a step waits for.
constexpr int kWaitMs = 20000;

using SteadyClock = std::chrono::steady_clock;

const QString kApp = QStringLiteral("im.customer");
// Server numbers of the messages written live, above every stored one.
constexpr qint64 kLiveFirstMid = 10'000'000;
constexpr double kFrameMs = 16;
const int kBusyCores = benchrun::pick(4, 1);
const int kCards = benchrun::pick(100, 5);
// The stored lengths of the chats, the runs of each timing, and the messages written steadily and in a burst.
const int kSmallChat = benchrun::pick(1000, 100);
const int kBigChat = benchrun::pick(100000, 1000);
const int kShallowChat = 110;
const int kDeepChat = benchrun::pick(50010, 510);
const int kRuns = benchrun::pick(5, 1);
const int kSteady = benchrun::pick(1000, 20);
const int kBurst = benchrun::pick(5000, 50);

IncomingPartner partner(const QString& pin) {
    return {LogicManager::getAppPin(pin, kApp), pin, kApp};
}

double seconds(const std::function<void()>& work) {
    const auto start = SteadyClock::now();
    work();
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

using benchchat::openChat;
using benchchat::userOf;

// The histories were stored inside their windows: the first opening of each chat takes them out of it
// once, off the main thread, which the timed runs do not repeat; they start once the store has been quiet
// a while, so that none of them pays for it.
void openOnceAndSettle(store::Store& store, std::initializer_list<const IncomingPartner*> partners) {
    const WriterQuiet writer(store);
    for (const IncomingPartner* p : partners) {
        openChat(userOf(p->key));
    }
    benchrun::waitFor([&] { return writer.quietFor(500); }, kWaitMs);
}

// The best of five runs of each, taken in turns, so that work the store does in the
// background (checkpoints after the histories were filled) weighs on both alike.
std::pair<double, double> bestOfEach(const std::function<double()>& shortCase,
                                     const std::function<double()>& longCase) {
    std::pair<double, double> best{1e9, 1e9};
    for (int i = 0; i < kRuns; ++i) {
        best.first = std::min(best.first, shortCase());
        best.second = std::min(best.second, longCase());
    }
    return best;
}

double peakResidentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

// Starts the peak resident memory afresh from the current resident memory (Linux 4.0 and later).
bool resetPeakResident() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

void result(const char* name, double ratio) {
    std::printf("RESULT %s ratio=%.3f target=0.8\n", name, ratio);
}

// The lines the app's socket received, with when, kept by the socket queue's hook.
struct Arrivals {
    std::mutex lock;
    std::vector<std::pair<SteadyClock::time_point, QByteArray>> lines;
};
Arrivals& arrivals() {
    static Arrivals instance;
    return instance;
}
void lineArrived(const QByteArray& line) {
    const auto now = SteadyClock::now();
    if (!line.contains("chat_message")) {
        return;
    }
    std::lock_guard<std::mutex> hold(arrivals().lock);
    arrivals().lines.emplace_back(now, line);
}

// The chat messages' arrival times by server number.
std::unordered_map<qint64, SteadyClock::time_point> arrivalsByMid() {
    std::lock_guard<std::mutex> hold(arrivals().lock);
    std::unordered_map<qint64, SteadyClock::time_point> byMid;
    for (const auto& [at, line] : arrivals().lines) {
        const QJsonObject message = QJsonDocument::fromJson(line).object();
        if (message.value(QStringLiteral("type")).toString() == QLatin1String("chat_message")) {
            byMid.try_emplace(message.value(QStringLiteral("mid")).toInteger(), at);
        }
    }
    return byMid;
}

// Where a message's time went, in ms, from the platform writing its line: the app's network thread
// receiving and parsing it and its save starting (read), the save committed (store), the main thread told
// of it, every observer's work included (notify; of which waiting: the main thread taking it up and the
// session's own observers, before the chat's turn), and its row's first paint (paint; below zero when the
// list painted the row while it was told). The read stage includes the line's way over loopback, before
// the arrival the latency starts from.
struct Stages {
    double read = 0, store = 0, notify = 0, wait = 0, paint = 0;
    Stages& operator+=(const Stages& o) {
        read += o.read;
        store += o.store;
        notify += o.notify;
        wait += o.wait;
        paint += o.paint;
        return *this;
    }
};

struct Receiving {
    double p99Ms = 0;
    double medianMs = 0;
    double worstMs = 0;
    int missing = 0;
    std::optional<Stages> median;  // each stage's own median
    std::optional<Stages> p99;     // each stage's own p99
    std::optional<Stages> slowest; // the mean of each stage over the slowest 1 % of the messages
    double mainMsEach = 0;         // the main thread's processor time over the run, per message
    double platformMsEach = 0;     // the platform's thread's, per message
};

// The processor time the calling thread has used, in ms.
double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

double sinceMs(SteadyClock::time_point from, SteadyClock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The saves the writer commits while it runs, told by the store's statement trace: when each began and
// committed, and how many message rows it inserted. Message rows take rising ids, so the n-th row inserted
// is the n-th id the screens are told of. An observer added before the chat's (made before the chat opens)
// sees when the main thread takes up a round of changes, the session's own observers done, and one added
// after it (watchEnd, once the chat is open) when the round has been through every observer.
class SaveTrace {
public:
    explicit SaveTrace(store::Store& store) : store_(store) {
        store_.traceWriter([this](const char* sql, int) {
            const auto now = SteadyClock::now();
            const std::string_view text(sql);
            std::lock_guard<std::mutex> hold(lock_);
            if (text.starts_with("BEGIN")) {
                open_ = Save{now, now, 0};
            } else if (text.starts_with("COMMIT")) {
                open_.commit = now;
                if (open_.inserts > 0) {
                    saves_.push_back(open_);
                }
            } else if (text.starts_with("ROLLBACK")) {
                open_.inserts = 0;
            } else if (text.starts_with("INSERT") &&
                       text.find(" INTO \"MessageDB\" ") != std::string_view::npos) {
                ++open_.inserts;
            }
        });
        first_ = store_.addObserver([this](const store::StoreChanges& changes) {
            const auto now = SteadyClock::now();
            for (const auto& change : changes.changes) {
                if (change.table == "MessageDB" && change.kind == store::StoreChanges::Kind::Inserted) {
                    taken_.emplace_back(change.id, now);
                }
            }
        });
    }
    ~SaveTrace() { stop(); }

    void watchEnd() {
        last_ = store_.addObserver([this](const store::StoreChanges& changes) {
            const auto now = SteadyClock::now();
            for (const auto& change : changes.changes) {
                if (change.table == "MessageDB" && change.kind == store::StoreChanges::Kind::Inserted) {
                    told_.emplace_back(change.id, now);
                }
            }
        });
    }

    void stop() {
        if (first_ != 0) {
            store_.traceWriter({});
            store_.removeObserver(first_);
            store_.removeObserver(last_);
            first_ = 0;
        }
    }

    struct Times {
        SteadyClock::time_point begin, commit, taken, told;
    };
    // The times of each message row by its server number; empty when the trace and the rows the screens
    // were told of do not match up.
    std::unordered_map<qint64, Times> byMid() {
        stop();
        std::sort(taken_.begin(), taken_.end());
        std::sort(told_.begin(), told_.end());
        std::unordered_map<qint64, Times> times;
        if (taken_.size() != told_.size()) {
            return times;
        }
        size_t n = 0;
        for (const Save& save : saves_) {
            for (int i = 0; i < save.inserts; ++i, ++n) {
                if (n >= told_.size() || taken_[n].first != told_[n].first) {
                    return {};
                }
                const auto row = store_.main().get<MessageDB>(told_[n].first);
                if (row && row->msgIdLL) {
                    times.try_emplace(*row->msgIdLL,
                                      Times{save.begin, save.commit, taken_[n].second, told_[n].second});
                }
            }
        }
        return n == told_.size() ? times : std::unordered_map<qint64, Times>{};
    }

private:
    struct Save {
        SteadyClock::time_point begin, commit;
        int inserts = 0;
    };
    store::Store& store_;
    int first_ = 0;
    int last_ = 0;
    std::mutex lock_;
    Save open_;               // the writer's only
    std::vector<Save> saves_; // guarded by lock_ while the trace runs
    // Main thread.
    std::vector<std::pair<store::ObjectId, SteadyClock::time_point>> taken_, told_;
};

// The customer writes count texts at perSecond into the chat, open and on screen; each
// is timed from its line's arrival to its row's first paint.
Receiving receiveIntoOpenChat(PlatformThread& platform, const IncomingPartner& customer, int count,
                              int perSecond, qint64 firstMid) {
    {
        std::lock_guard<std::mutex> hold(arrivals().lock);
        arrivals().lines.clear();
    }
    SaveTrace saves(*CurrentSession::currentStore());
    auto chat = openChat(userOf(customer.key));
    saves.watchEnd();
    // The chat on screen (current chat pin), its deferred set-up (scroll to the end) and the first replies.
    benchrun::waitFor([&] { return LogicManager::sharedLogicManager().currentChatPin() == customer.key; },
                      kWaitMs);
    benchrun::runFor(500);

    std::unordered_map<qint64, SteadyClock::time_point> painted;
    chat->tableView()->setRowPaintHook([&](int row) {
        const auto now = SteadyClock::now();
        const auto& rows = chat->rows();
        if (row >= 0 && size_t(row) < rows.size()) {
            const qint64 mid = rows[size_t(row)].msgIdLL.value_or(0);
            if (mid >= firstMid) {
                painted.try_emplace(mid, now);
            }
        }
    });
    LineSocket::setArrivalHook(&lineArrived);

    // The customer writes from the platform's thread, paced by a timer there, as a customer's lines come
    // from the platform's machine: what writing them costs is none of the app's main thread's.
    std::unique_ptr<CustomerSimulator> writer;
    std::unique_ptr<QTimer> pace; // the platform's thread's
    std::atomic<int> written{0};
    std::vector<SteadyClock::time_point> writtenAt(static_cast<size_t>(count));
    const double mainBefore = threadMs();
    const double platformBefore = platform.threadMs();
    platform.run([&](testsupport::LoopbackPlatform& p) {
        writer =
            std::make_unique<CustomerSimulator>(p.server, customer.pin, customer.app, testsupport::kAgentPin);
        pace = std::make_unique<QTimer>();
        pace->setTimerType(Qt::PreciseTimer);
        QObject::connect(pace.get(), &QTimer::timeout, [&, start = SteadyClock::now()] {
            // Every message that is due by now, so that late ticks keep the rate.
            const double elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();
            const int due = std::min(count, int(elapsed * perSecond) + 1);
            for (int n = written.load(std::memory_order_relaxed); n < due; ++n) {
                writtenAt[size_t(n)] = SteadyClock::now();
                writer->write(firstMid + n, QStringLiteral("text"),
                              {{"content", QStringLiteral("live message %1").arg(n)}, {"style", ""}});
                written.store(n + 1, std::memory_order_release);
            }
            if (due == count) {
                pace->stop();
            }
        });
        pace->start(std::max(1, 1000 / perSecond));
    });
    // A row that never shows is counted below; a short run does not wait long for it.
    benchrun::waitFor([&] { return written.load() == count && painted.size() == size_t(count); },
                      count * 1000 / perSecond + benchrun::pick(30000, 3000));
    const double mainUsed = threadMs() - mainBefore;
    platform.run([&](testsupport::LoopbackPlatform&) {
        pace.reset();
        writer.reset();
    });
    const double platformUsed = platform.threadMs() - platformBefore;
    LineSocket::setArrivalHook(nullptr);
    chat->tableView()->setRowPaintHook(nullptr);

    Receiving r;
    r.mainMsEach = mainUsed / count;
    r.platformMsEach = platformUsed / count;
    const auto arrived = arrivalsByMid();
    const auto saved = saves.byMid();
    std::vector<std::pair<double, qint64>> latencies;
    for (int i = 0; i < count; ++i) {
        const auto at = arrived.find(firstMid + i);
        const auto shown = painted.find(firstMid + i);
        if (at == arrived.end() || shown == painted.end()) {
            ++r.missing;
            continue;
        }
        latencies.emplace_back(sinceMs(at->second, shown->second), firstMid + i);
    }
    if (latencies.empty()) {
        return r;
    }
    std::sort(latencies.begin(), latencies.end());
    const size_t n = latencies.size();
    const auto rank = [n](double q) { return std::min(n - 1, size_t(std::ceil(q * double(n))) - 1); };
    const size_t p99 = rank(0.99);
    r.p99Ms = latencies[p99].first;
    r.medianMs = latencies[rank(0.5)].first;
    r.worstMs = latencies.back().first;

    std::vector<Stages> stages;
    Stages slowest;
    for (size_t i = 0; i < n; ++i) {
        const qint64 mid = latencies[i].second;
        const auto times = saved.find(mid);
        if (times == saved.end()) {
            return r;
        }
        const auto& [begin, commit, taken, told] = times->second;
        stages.push_back({sinceMs(writtenAt[size_t(mid - firstMid)], begin), sinceMs(begin, commit),
                          sinceMs(commit, told), sinceMs(commit, taken), sinceMs(told, painted.at(mid))});
        if (i >= p99) {
            slowest += stages.back();
        }
    }
    const double tail = double(n - p99);
    r.slowest = Stages{slowest.read / tail, slowest.store / tail, slowest.notify / tail, slowest.wait / tail,
                       slowest.paint / tail};
    auto at = [&](double Stages::*stage, double q) {
        std::vector<double> values;
        for (const Stages& s : stages) {
            values.push_back(s.*stage);
        }
        const size_t k = rank(q);
        std::nth_element(values.begin(), values.begin() + long(k), values.end());
        return values[k];
    };
    for (auto [q, into] : {std::pair{0.5, &r.median}, std::pair{0.99, &r.p99}}) {
        *into = Stages{at(&Stages::read, q), at(&Stages::store, q), at(&Stages::notify, q),
                       at(&Stages::wait, q), at(&Stages::paint, q)};
    }
    return r;
}

// From a goods link's information stored to its row painted as the card, in the open chat:
// the link arrives without it and shows as its address first.
Receiving cardIntoOpenChat(store::Store& store, const IncomingPartner& customer) {
    auto chat = openChat(userOf(customer.key));
    benchrun::runFor(500);
    const UserDB partner = userOf(customer.key);
    store::ObjectId link = 0;
    std::optional<SteadyClock::time_point> cardPainted;
    bool linkPainted = false;
    chat->tableView()->setRowPaintHook([&](int row) {
        const auto& rows = chat->rowValues();
        if (row < 0 || size_t(row) >= rows.size() || rows[size_t(row)].id() != link) {
            return;
        }
        linkPainted = true;
        if (rows[size_t(row)].cardHasTitle() && !cardPainted) {
            cardPainted = SteadyClock::now();
        }
    });
    std::vector<double> latencies;
    int missing = 0;
    for (int i = 0; i < kCards; ++i) {
        store::ObjectId card = 0;
        linkPainted = false;
        cardPainted.reset();
        const bool stored = store.write([&](store::WriteContext& w) {
            MessageDB m;
            m.msgIdLL = 20'000'000 + i;
            m.msgTmpId = QStringLiteral("link-%1").arg(i);
            m.msgContent = QStringLiteral("https://item.shop.example/%1.html").arg(100000 + i);
            // The newest row of the chat, after the texts written live before it, so it shows at the bottom.
            m.msgDate = QDateTime::currentDateTime();
            m.readed = true;
            m.showMsg = true;
            m.msgReady = true;
            m.sender = store::refTo(partner);
            m.showOwner = store::refTo(partner);
            w.insert(m);
            MessageExtendInfoDB c;
            c.owerMsg = store::refTo(m);
            c.isChatInfo = false;
            c.msgPId = QString::number(100000 + i);
            w.insert(c);
            link = m.id;
            card = c.id;
        });
        if (!stored || !benchrun::waitFor([&] { return linkPainted; }, 5000)) {
            ++missing;
            continue;
        }
        const auto start = SteadyClock::now();
        const bool filled = store.write([&](store::WriteContext& w) {
            if (auto c = w.get<MessageExtendInfoDB>(card)) {
                c->msgTitle = QStringLiteral("保温杯 500ml 不锈钢");
                c->msgPrice = QStringLiteral("&yen;89.00");
                c->msgImage = QString();
                w.update(*c);
            }
        });
        if (!filled || !benchrun::waitFor([&] { return cardPainted.has_value(); }, 5000)) {
            ++missing;
            continue;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(*cardPainted - start).count());
    }
    chat->tableView()->setRowPaintHook(nullptr);
    Receiving r;
    r.missing = missing;
    if (latencies.empty()) {
        return r;
    }
    std::sort(latencies.begin(), latencies.end());
    const size_t n = latencies.size();
    r.p99Ms = latencies[std::min(n - 1, size_t(std::ceil(0.99 * double(n))) - 1)];
    r.medianMs = latencies[n / 2];
    r.worstMs = latencies.back();
    return r;
}

// Keeps this many cores busy until the parent closes the standard input.
int spin(int cores) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < cores; ++i) {
        threads.emplace_back([&stop] {
            volatile double x = 1;
            while (!stop.load(std::memory_order_relaxed)) {
                x = x * 1.0000001 + 1e-9;
            }
        });
    }
    char c = 0;
    while (std::fread(&c, 1, 1, stdin) == 1) {
    }
    stop = true;
    for (auto& t : threads) {
        t.join();
    }
    return 0;
}

// Starts a second process of this program that keeps four cores busy until it is closed, and lets it
// settle; answers whether it started.
bool keepCoresBusy(QProcess& busy) {
    busy.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--spin"), QString::number(kBusyCores)});
    const bool started = busy.waitForStarted();
    benchrun::runFor(500);
    return started;
}

void printLive(const char* name, const char* what, const Receiving& live) {
    std::printf("%s: median %.2f ms, p99 %.2f ms, worst %.2f ms, %d never shown\n", what, live.medianMs,
                live.p99Ms, live.worstMs, live.missing);
    if (live.mainMsEach > 0) {
        // Beside the app's own, the figure as it was counted while the platform wrote from the main thread.
        std::printf("  main thread: %.3f ms of processor time a message, the app's alone; %.3f ms with the "
                    "platform's writing\n",
                    live.mainMsEach, live.mainMsEach + live.platformMsEach);
    }
    if (live.median && live.p99 && live.slowest) {
        // From the platform writing each line: read, store, notify (of which waiting for the main thread),
        // paint; each stage's own median and p99, then each stage's mean over the slowest 1 % of the lines.
        for (const auto& [label, st] : {std::pair{"median", &*live.median}, std::pair{"p99", &*live.p99},
                                        std::pair{"slowest 1 %", &*live.slowest}}) {
            std::printf("  where it goes, %s: read %.2f ms, store %.2f ms, notify %.2f ms (waiting %.2f), "
                        "paint %.2f ms\n",
                        label, st->read, st->store, st->notify, st->wait, st->paint);
        }
    }
    if (live.missing > 0 || live.p99Ms <= 0) {
        std::printf("RESULT %s ratio=0 target=1 value=inf unit=ms\n", name);
    } else {
        std::printf("RESULT %s ratio=%.3f target=1 value=%.2f unit=ms\n", name, kFrameMs / live.p99Ms,
                    live.p99Ms);
    }
}

// The app's own main-thread processor time a message.
void printMainThread(const char* name, const Receiving& live) {
    std::printf("RESULT %s value=%.3f unit=ms\n", name, live.mainMsEach);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--spin") {
        return spin(std::atoi(argv[2]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    testsupport::TestEnvironment environment;
    PlatformThread platform;
    if (const QString error = platform.startAndSignIn(environment.folder()); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    store::Store& store = *CurrentSession::currentStore();
    // "burst" runs only the burst into a long chat, "burst loaded" with four cores busy (for profiling it);
    // "burst [loaded] COUNT PER_SECOND" writes another count at another rate (under a profiler, slowly
    // enough that each message comes alone).
    if (argc > 1 && std::string(argv[1]) == "burst") {
        int arg = 2;
        const bool wantLoad = argc > arg && std::string(argv[arg]) == "loaded";
        arg += wantLoad ? 1 : 0;
        const int count = argc > arg ? std::max(1, std::atoi(argv[arg])) : kBurst;
        const int perSecond = argc > arg + 1 ? std::max(1, std::atoi(argv[arg + 1])) : 1000;
        const IncomingPartner big = partner(QStringLiteral("buyer_big"));
        fillHistory(store, big, kBigChat);
        openOnceAndSettle(store, {&big});
        QProcess busy;
        const bool loaded = wantLoad && keepCoresBusy(busy);
        const std::string what =
            std::string(loaded ? "burst to visible with four cores busy" : "burst to visible") + ", " +
            std::to_string(count) + " at " + std::to_string(perSecond) + "/s";
        const Receiving burst = receiveIntoOpenChat(platform, big, count, perSecond, kLiveFirstMid);
        printLive(loaded ? "chat_burst_to_visible_p99_loaded" : "chat_burst_to_visible_p99", what.c_str(),
                  burst);
        printMainThread(loaded ? "chat_burst_main_thread_per_message_loaded"
                               : "chat_burst_main_thread_per_message",
                        burst);
        busy.closeWriteChannel();
        busy.waitForFinished(5000);
        return 0;
    }
    const IncomingPartner small = partner(QStringLiteral("buyer_small"));
    const IncomingPartner big = partner(QStringLiteral("buyer_big"));
    const IncomingPartner shallow = partner(QStringLiteral("buyer_shallow"));
    const IncomingPartner deep = partner(QStringLiteral("buyer_deep"));
    fillHistory(store, small, kSmallChat);
    fillHistory(store, big, kBigChat);
    fillHistory(store, shallow, kShallowChat);
    fillHistory(store, deep, kDeepChat);

    openOnceAndSettle(store, {&small, &big, &shallow, &deep});

    // Opening.
    auto open = [](const IncomingPartner& p) {
        return [key = p.key] { return seconds([&] { openChat(userOf(key)); }); };
    };
    const auto [openSmall, openBig] = bestOfEach(open(small), open(big));

    // Paging ten older rows into a window of ten.
    auto page = [](const IncomingPartner& p) {
        return [key = p.key] {
            auto chat = openChat(userOf(key));
            return seconds([&] {
                chat->showMsgInLimit(10);
                benchrun::waitFor([&] { return chat->rows().size() == 20; }, kWaitMs);
                (void)chat->grab();
            });
        };
    };
    const auto [pageShallow, pageDeep] = bestOfEach(page(shallow), page(deep));

    // One incoming message into the open chat.
    int next = 2'000'000;
    auto reload = [&](const IncomingPartner& p) {
        return [&store, &next, partner = p] {
            auto chat = openChat(userOf(partner.key));
            const size_t before = chat->rows().size();
            return seconds([&] {
                storeIncoming(
                    store, 1, [&](int) { return partner; }, next++);
                benchrun::waitFor([&] { return chat->rows().size() == before + 1; }, kWaitMs);
                (void)chat->grab();
            });
        };
    };
    const auto [reloadSmall, reloadBig] = bestOfEach(reload(small), reload(big));

    // A customer writing into the open chat, steadily and in a burst, then again with four cores taken.
    const Receiving live = receiveIntoOpenChat(platform, big, kSteady, 100, kLiveFirstMid);
    const Receiving burst = receiveIntoOpenChat(platform, big, kBurst, 1000, kLiveFirstMid + 100'000);
    const Receiving card = cardIntoOpenChat(store, big);
    QProcess busy;
    const bool loaded = keepCoresBusy(busy);
    const Receiving liveLoaded = receiveIntoOpenChat(platform, big, kSteady, 100, kLiveFirstMid + 200'000);
    const Receiving burstLoaded = receiveIntoOpenChat(platform, big, kBurst, 1000, kLiveFirstMid + 300'000);
    busy.closeWriteChannel();
    busy.waitForFinished(5000);

    // Memory with the long chat open, signed in.
    const double wholeRunPeak = peakResidentMb();
    // The heap the earlier runs freed goes back to the system first, so that the figure is the chat's own.
    malloc_trim(0);
    const bool reset = resetPeakResident();
    double memory = 0;
    {
        auto chat = openChat(userOf(big.key));
        benchrun::waitFor([&] { return LogicManager::sharedLogicManager().currentChatPin() == big.key; },
                          kWaitMs);
        benchrun::runFor(1000);
        (void)chat->grab();
        memory = peakResidentMb();
    }

    std::printf("open: %.2f ms on 1 000, %.2f ms on 100 000\n", openSmall * 1000, openBig * 1000);
    std::printf("page: %.2f ms at 100 below, %.2f ms at 50 000 below\n", pageShallow * 1000, pageDeep * 1000);
    std::printf("reload: %.2f ms on 1 000, %.2f ms on 100 000\n", reloadSmall * 1000, reloadBig * 1000);
    std::printf("memory: peak %.1f MB with the chat of 100 000 open%s; %.1f MB over the whole run\n", memory,
                reset ? "" : " (the peak could not be reset: whole run)", wholeRunPeak);
    result("chat_open_100k_vs_1k", openSmall / openBig);
    result("chat_page_depth_50k_vs_100", pageShallow / pageDeep);
    result("chat_reload_100k_vs_1k", reloadSmall / reloadBig);
    printLive("chat_receive_to_visible_p99", "receive to visible, 1 000 at 100/s", live);
    printLive("chat_burst_to_visible_p99", "burst to visible, 5 000 at 1 000/s", burst);
    printMainThread("chat_burst_main_thread_per_message", burst);
    printLive("chat_card_to_visible", "link information to card painted", card);
    if (!loaded) {
        std::printf("the busy process did not start: the loaded figures ran idle\n");
    }
    printLive("chat_receive_to_visible_p99_loaded", "receive to visible with four cores busy", liveLoaded);
    printLive("chat_burst_to_visible_p99_loaded", "burst to visible with four cores busy", burstLoaded);
    std::printf("RESULT chat_memory_100k value=%.1f unit=MB\n", memory);
    LogicManager::sharedLogicManager().logout();
    return 0;
}
