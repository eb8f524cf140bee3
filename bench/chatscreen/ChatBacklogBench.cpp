// The main thread while much comes at once, offscreen, with the agent signed in against the local platform
// (in-process, on loopback, on a thread of its own, as the real platform is elsewhere):
//  - a backlog: with a chat open and the conversation list on screen, the link drops, customers write
//    20 000 lines meanwhile, and the app signs in again ("同步中...") and takes them all at link speed;
//    the main thread's longest busy stretch, and the time from the backlog's first line at the app's
//    socket to the open chat's newest line painted;
//  - a chat with 200 000 unread lines opened (the tap): the main thread's longest busy stretch from the tap
//    until the store is quiet again, the first page shown and every line marked read.
// A busy stretch is what a tap would wait: a thread beside the main one posts an event to it every few
// milliseconds, once the last was taken up, and measures the main thread's processor time from the post to
// its handling (a turn the main thread waits for a core on a busy machine is not counted); the longest of
// these is the figure. The target is 50 ms: a tap answered within a frame or three.
#include "BenchRun.h"
#include "BenchWait.h"
#include "CustomerSimulator.h"
#include "IncomingMessages.h"
#include "LoopbackPlatform.h"
#include "OpenChat.h"
#include "PlatformThread.h"
#include "WriterQuiet.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "platform/net/LineSocket.h"
#include "platform/store/Store.h"
#include "view/MessageTableView.h"
#include "viewController/Chat/ChatViewController.h"
#include "viewController/ChatList/ChatListViewController.h"

#include <QApplication>
#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using SteadyClock = std::chrono::steady_clock;

const QString kApp = QStringLiteral("im.customer");
constexpr int kWaitMs = 120000;
constexpr double kTargetMs = 50;
// The backlog: lines, customers writing them, and the open chat's stored history.
const int kBacklog = benchrun::pick(20000, 200);
constexpr int kCustomers = 4;
const int kOpenHistory = benchrun::pick(1000, 50);
constexpr qint64 kBacklogFirstMid = 50'000'000;
// The unread lines of the chat the agent opens.
const int kUnread = benchrun::pick(200000, 500);

double sinceMs(SteadyClock::time_point from, SteadyClock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Waits on the main loop; a benchmark that cannot go on says why and ends.
void waitOrFail(const std::function<bool()>& condition, int timeoutMs, const char* what) {
    if (!benchrun::waitFor(condition, timeoutMs)) {
        throw std::runtime_error(std::string("gave up waiting for ") + what);
    }
}

// The longest the main thread would have kept a tap waiting (see the top of the file).
class TapProbe : public QObject {
public:
    TapProbe() : mainClock_(clockOf(::pthread_self())), thread_([this] { run(); }) {}
    ~TapProbe() override { stop(); }
    TapProbe(const TapProbe&) = delete;
    TapProbe& operator=(const TapProbe&) = delete;

    struct Longest {
        double processorMs = 0; // the main thread's processor time a tap waited, at most
        double wallMs = 0;      // the time on the clock a tap waited, at most
        int taps = 0;
    };
    // Stops probing (main thread); what was seen.
    Longest stop() {
        {
            std::lock_guard hold(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
        QCoreApplication::removePostedEvents(this, kTap);
        std::lock_guard hold(lock_);
        return longest_;
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() != kTap) {
            return QObject::event(e);
        }
        const double processor = processorMs(mainClock_);
        const auto now = SteadyClock::now();
        {
            std::lock_guard hold(lock_);
            longest_.processorMs = std::max(longest_.processorMs, processor - postedProcessorMs_);
            longest_.wallMs = std::max(longest_.wallMs, sinceMs(postedAt_, now));
            ++longest_.taps;
            answered_ = true;
        }
        wake_.notify_all();
        return true;
    }

private:
    static inline const QEvent::Type kTap = QEvent::Type(QEvent::registerEventType());

    static clockid_t clockOf(pthread_t thread) {
        clockid_t clock{};
        if (::pthread_getcpuclockid(thread, &clock) != 0) {
            throw std::runtime_error("no processor clock for the main thread");
        }
        return clock;
    }
    static double processorMs(clockid_t clock) {
        timespec t{};
        clock_gettime(clock, &t);
        return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
    }

    void run() {
        std::unique_lock hold(lock_);
        while (!stopping_) {
            answered_ = false;
            postedProcessorMs_ = processorMs(mainClock_);
            postedAt_ = SteadyClock::now();
            QCoreApplication::postEvent(this, new QEvent(kTap));
            wake_.wait(hold, [this] { return answered_ || stopping_; });
            // A few milliseconds between taps, so that the probe itself costs the main thread little.
            wake_.wait_for(hold, std::chrono::milliseconds(3), [this] { return stopping_; });
        }
    }

    const clockid_t mainClock_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;            // guarded by lock_
    bool answered_ = false;            // guarded by lock_
    double postedProcessorMs_ = 0;     // guarded by lock_
    SteadyClock::time_point postedAt_; // guarded by lock_
    Longest longest_;                  // guarded by lock_
    std::thread thread_;
};

IncomingPartner partner(const QString& pin) {
    return {LogicManager::getAppPin(pin, kApp), pin, kApp};
}

using benchchat::openChat;
using benchchat::userOf;

// Counts the message rows the store is told were inserted.
class InsertedMessages {
public:
    explicit InsertedMessages(store::Store& store) : store_(store) {
        token_ = store_.addObserver([this](const store::StoreChanges& changes) {
            for (const auto& change : changes.changes) {
                count_ += change.table == MessageDB::entityName &&
                          change.kind == store::StoreChanges::Kind::Inserted;
            }
        });
    }
    ~InsertedMessages() { store_.removeObserver(token_); }
    int count() const { return count_; }

private:
    store::Store& store_;
    int token_ = 0;
    int count_ = 0;
};

// The first backlog line's arrival at the app's socket, kept by the socket queue's hook.
std::atomic<SteadyClock::rep> firstBacklogLine{0};
void lineArrived(const QByteArray& line) {
    if (firstBacklogLine.load() != 0 || !line.contains("chat_message")) {
        return;
    }
    const QJsonObject message = QJsonDocument::fromJson(line).object();
    if (message.value(QStringLiteral("mid")).toInteger() >= kBacklogFirstMid) {
        SteadyClock::rep none = 0;
        firstBacklogLine.compare_exchange_strong(none, SteadyClock::now().time_since_epoch().count());
    }
}

void printStretch(const char* name, const TapProbe::Longest& longest) {
    std::printf(
        "  longest busy stretch of the main thread: %.1f ms of processor time (%.1f ms on the clock), "
        "%d taps probed\n",
        longest.processorMs, longest.wallMs, longest.taps);
    std::printf("RESULT %s ratio=%.3f target=1 value=%.1f unit=ms\n", name,
                kTargetMs / std::max(longest.processorMs, 0.1), longest.processorMs);
}

// The backlog after a reconnect, into an open chat with the conversation list on screen.
void backlog(PlatformThread& platform, store::Store& store) {
    std::vector<IncomingPartner> customers;
    for (int i = 0; i < kCustomers; ++i) {
        customers.push_back(partner(QStringLiteral("buyer_backlog%1").arg(i)));
    }
    const IncomingPartner& open = customers.front();
    fillHistory(store, open, kOpenHistory);
    ChatListViewController list;
    list.resize(375, 667);
    list.loadViewIfNeeded();
    list.show();
    auto chat = openChat(userOf(open.key));
    waitOrFail([&] { return LogicManager::sharedLogicManager().currentChatPin() == open.key; }, kWaitMs,
               "the chat on screen");
    benchrun::runFor(500);

    // The newest line of all is the open chat's.
    const qint64 newest = kBacklogFirstMid + kBacklog - 1;
    std::optional<SteadyClock::time_point> newestPainted;
    chat->tableView()->setRowPaintHook([&](int row) {
        const auto& rows = chat->rows();
        if (!newestPainted && row >= 0 && size_t(row) < rows.size() && rows[size_t(row)].msgIdLL == newest) {
            newestPainted = SteadyClock::now();
        }
    });
    InsertedMessages inserted(store);
    firstBacklogLine = 0;
    LineSocket::setArrivalHook(&lineArrived);

    TapProbe probe;
    const auto dropped = SteadyClock::now();
    // The link drops; the customers write while it is down, so that the server keeps every line and sends
    // them all after the next sign-in's answer. The platform's thread is busy all the while: the app's new
    // sign-in waits for its answer until every line is kept.
    platform.run([&](testsupport::LoopbackPlatform& local) {
        MessageServer& server = local.server;
        for (MessageServerConnection* connection : server.connections()) {
            connection->close();
        }
        std::vector<std::unique_ptr<CustomerSimulator>> writers;
        for (const IncomingPartner& customer : customers) {
            writers.push_back(std::make_unique<CustomerSimulator>(server, customer.pin, customer.app,
                                                                  testsupport::kAgentPin));
        }
        for (int i = 0; i < kBacklog; ++i) {
            // Round the customers, the last line the open chat's.
            const size_t who = i == kBacklog - 1 ? 0 : size_t(i) % writers.size();
            writers[who]->write(kBacklogFirstMid + i, QStringLiteral("text"),
                                {{"content", QStringLiteral("backlog line %1").arg(i)}, {"style", ""}});
        }
    });
    waitOrFail([&] { return newestPainted.has_value() && inserted.count() >= kBacklog; }, kWaitMs,
               "the backlog stored and its newest line painted");
    const TapProbe::Longest longest = probe.stop();
    LineSocket::setArrivalHook(nullptr);
    chat->tableView()->setRowPaintHook(nullptr);
    const auto first = SteadyClock::time_point(SteadyClock::duration(firstBacklogLine.load()));
    const double shownMs = sinceMs(first, *newestPainted);
    std::printf("backlog: %d lines for %d customers after a reconnect, into an open chat with the "
                "conversation list on screen\n",
                kBacklog, kCustomers);
    std::printf("  from the drop: first line at the app after %.0f ms, newest line shown after %.0f ms\n",
                sinceMs(dropped, first), sinceMs(dropped, *newestPainted));
    printStretch("chat_backlog_longest_stretch", longest);
    std::printf("RESULT chat_backlog_newest_shown value=%.0f unit=ms\n", shownMs);
}

// Gives the partner count unread incoming lines, all in the chat's window, in one save, as a long time
// signed in without opening the chat leaves them.
void fillUnread(store::Store& store, const IncomingPartner& who, int count) {
    const bool saved = store.write([&](store::WriteContext& w) {
        UserDB user = w.findOrCreate(&UserDB::pin, who.key);
        user.rawPin = who.pin;
        user.appID = who.app;
        user.nick = who.pin;
        w.update(user);
        MessageDB m;
        for (int i = 0; i < count; ++i) {
            m = MessageDB();
            m.msgIdLL = 3'000'000 + i;
            m.msgTmpId = QStringLiteral("unread-%1").arg(i);
            m.msgContent = QStringLiteral("unread line %1").arg(i);
            m.msgDate = store::dateFromStore(kIncomingBaseMs + qint64(i) * 10);
            m.readed = false;
            m.showMsg = true;
            m.msgReady = true;
            m.sender = store::refTo(user);
            m.showOwner = store::refTo(user);
            w.insert(m);
        }
        LastMessageDB session = w.findOrCreate(&LastMessageDB::relationUser, store::refTo(user));
        session.unReadCount = count;
        session.msgDate = m.msgDate;
        session.msgArrival = m.id;
        session.isHide = false;
        w.update(session);
        w.set(user, &UserDB::lastMessage, store::refTo(m));
    });
    if (!saved) {
        throw std::runtime_error("the unread lines were not saved");
    }
}

// The tap on a conversation with a long unread backlog.
void openUnread(store::Store& store) {
    const IncomingPartner who = partner(QStringLiteral("buyer_unread"));
    fillUnread(store, who, kUnread);
    const UserDB user = userOf(who.key);
    benchrun::runFor(500);

    std::unique_ptr<ChatViewController> chat;
    double tapMs = 0;
    TapProbe::Longest longest;
    {
        WriterQuiet writer(store);
        TapProbe probe;
        const auto tapped = SteadyClock::now();
        chat = openChat(user);
        tapMs = sinceMs(tapped, SteadyClock::now());
        waitOrFail([&] { return chat->rows().size() >= 10; }, kWaitMs, "the first page");
        // Whatever the opening left to do is done once the store has been quiet a while.
        waitOrFail([&] { return writer.quietFor(500); }, kWaitMs, "the store quiet after the opening");
        longest = probe.stop();
    }
    // What the opening must have left behind.
    const auto conversation = user.lastMessageRecord(store.main());
    const qint64 unreadCount = conversation ? conversation->unReadCount.value_or(-1) : -1;
    const qint64 unreadRows = store.main().count<MessageDB>(
        store::key(&MessageDB::showOwner) == store::refTo(user) && store::key(&MessageDB::readed) == false);
    const qint64 windowRows = store.main().count<MessageDB>(MessageDB::inWindow(store::refTo(user)));
    std::printf("open with %d unread: the tap itself %.1f ms; then %lld unread counted, %lld lines unread, "
                "%lld in the window\n",
                kUnread, tapMs, static_cast<long long>(unreadCount), static_cast<long long>(unreadRows),
                static_cast<long long>(windowRows));
    if (unreadCount != 0 || unreadRows != 0 || windowRows > 20) {
        throw std::runtime_error("the opened chat was not left read with its window emptied");
    }
    printStretch("chat_open_unread_longest_stretch", longest);
}

} // namespace

int main(int argc, char** argv) {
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
    // "backlog" or "unread" runs only that row.
    const std::string only = argc > 1 ? argv[1] : "";
    if (only.empty() || only == "unread") {
        openUnread(store);
    }
    if (only.empty() || only == "backlog") {
        backlog(platform, store);
    }
    LogicManager::sharedLogicManager().logout();
    return 0;
}
