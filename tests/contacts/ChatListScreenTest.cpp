// The conversation list as the agent meets it: customers writing in, the
// badge, the marks by swipe, the menus, the search and opening a chat.
#include "AnnouncerForTests.h"
#include "RecordingChatScreen.h"
#include "ScreenFixture.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/SystemMessageGroupDB.h"
#include "DBModel/UserDB.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "MessageServer.h"
#include "UI_Extensions/QwHeadImageView.h"
#include "app/AppDelegate.h"
#include "app/MainTabController.h"
#include "cell/ChatListTableViewCell.h"
#include "platform/dispatch/Clock.h"
#include "platform/net/LineSocket.h"
#include "platform/store/Store.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/FaceTextLabel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "presenter/conversations/ConversationList.h"
#include "view/EmptyListCell.h"
#include "view/OfflineBanner.h"
#include "viewController/ChatList/ChatListViewController.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace {

class ChatListScreenTest : public testsupport::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        ASSERT_TRUE(list());
        // The pointer rests off the list, which then keeps its rows in their order by time.
        Person::moveOver(listNav()->titleLabel(), QPoint(2, 2));
        // The screen lives across the tests: each starts on the whole list.
        list()->filterAll();
    }

    static NavigationController* listNav() {
        return qobject_cast<NavigationController*>(
            tabs()->viewControllers().value(MainTabController::kConversationsTab));
    }
    static ChatListViewController* list() {
        NavigationController* nav = listNav();
        return nav ? qobject_cast<ChatListViewController*>(nav->viewControllers().value(0)) : nullptr;
    }
    static QString keyOf(const CustomerSimulator& who) {
        return LogicManager::getAppPin(who.pin(), who.app());
    }
    // The partners' keys of the listed rows, in order.
    static QStringList listedKeys() {
        QStringList keys;
        for (const auto& row : list()->fetchedObjects()) {
            auto user = agentStore()->main().get(row.relationUser);
            keys << (user ? user->pin.value_or(QString()) : QString());
        }
        return keys;
    }
    static int rowOf(const QString& key) { return int(listedKeys().indexOf(key)); }
    // Where a row's middle shows in the window.
    static QPoint placeOfRow(int row) {
        TableView* table = list()->tableView;
        const QRect rect = table->rectForRowAtIndexPath({0, row});
        return table->viewport()->mapTo(window(),
                                        rect.center() - QPoint(0, table->verticalScrollBar()->value()));
    }
    // Two customers more than the fixture's, named from the prefix.
    struct ThreeCustomers {
        std::unique_ptr<CustomerSimulator> second;
        std::unique_ptr<CustomerSimulator> third;
    };
    // On an emptied list whose chats open on a recording screen, the fixture's customer and two more write a
    // line each, a second apart, numbered from mid on; writers gets the three by their keys.
    ThreeCustomers threeCustomersWrite(const QString& prefix, qint64& mid,
                                       std::map<QString, CustomerSimulator*>& writers) {
        Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("chatController"),
                                   [] { return new RecordingChatScreen(); });
        emptyTheList();
        ThreeCustomers three{
            std::make_unique<CustomerSimulator>(platform().messageServer, prefix + "_second", kCustomerApp,
                                                testsupport::WholePlatform::kDemoPin),
            std::make_unique<CustomerSimulator>(platform().messageServer, prefix + "_third", kCustomerApp,
                                                testsupport::WholePlatform::kDemoPin)};
        for (CustomerSimulator* who : {&customer, three.second.get(), three.third.get()}) {
            writers[keyOf(*who)] = who;
            advance(1100);
            who->write(mid++, QStringLiteral("text"), {{"content", "你好"}, {"style", ""}});
        }
        return three;
    }
    static ChatListTableViewCell* cellOf(const QString& key) {
        const int row = rowOf(key);
        if (row < 0) {
            return nullptr;
        }
        list()->tableView->scrollToRowAtIndexPath({0, row}, TableView::ScrollPosition::Top);
        return qobject_cast<ChatListTableViewCell*>(list()->tableView->cellForRowAtIndexPath({0, row}));
    }
    static std::optional<UserDB> userOf(const QString& key) {
        return agentStore()->main().findFirst(&UserDB::pin, key);
    }
    // Every conversation hidden and every notice read: a clean list for this test.
    static void emptyTheList() {
        list()->moreClearChatList();
        ASSERT_TRUE(agentStore()->write([](store::WriteContext& w) {
            w.updateWhere<SystemMessageGroupDB>(
                {}, {store::assign(&SystemMessageGroupDB::unreadNumber, std::optional<qint64>(0))});
        }));
        ASSERT_TRUE(waitUntil([] { return list()->fetchedObjects().empty(); }));
    }
    // Stores conversations with customers that never wrote through the server.
    static void storeConversations(int count, const std::function<qint64(int)>& unread,
                                   const QString& prefix) {
        ASSERT_TRUE(agentStore()->write([&](store::WriteContext& w) {
            // Older than anything a customer writes.
            const QDateTime base(QDate(2001, 1, 1), QTime(9, 0));
            for (int i = 0; i < count; ++i) {
                UserDB user;
                user.rawPin = prefix + QString::number(i);
                user.appID = kCustomerApp;
                user.pin = LogicManager::getAppPin(*user.rawPin, kCustomerApp);
                user.nick = *user.rawPin;
                user.presence = 1;
                w.insert(user);
                LastMessageDB session;
                session.relationUser = store::Ref<UserDB>(user.id);
                session.unReadCount = unread(i);
                session.isHide = false;
                session.markState = 1;
                session.filterName = *user.nick;
                session.msgDate = base.addSecs(i);
                w.insert(session);
            }
        }));
    }
    static QString tabBadge() { return listNav()->badgeValue(); }
    // Opens a bar menu and taps its item.
    static void chooseFromMenu(QWidget* barButton, const QString& item) {
        click(barButton);
        QAbstractButton* entry = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (entry = findButton(item)) != nullptr; })) << item.toStdString();
        click(entry);
    }
    static void swipeAndTap(const QString& key, const QString& title) {
        const int row = rowOf(key);
        ASSERT_GE(row, 0);
        ASSERT_TRUE(cellOf(key));
        ASSERT_TRUE(list()->tableView->showEditActions({0, row}));
        QAbstractButton* button = nullptr;
        for (auto* b : list()->tableView->editActionsView()->findChildren<QAbstractButton*>()) {
            if (b->text() == title) {
                button = b;
            }
        }
        ASSERT_TRUE(button) << title.toStdString();
        click(button);
    }
};

TEST_F(ChatListScreenTest, CustomersMessagesOrderTheListNewestFirstWithUnreadCounts) {
    emptyTheList();
    EXPECT_EQ(tabBadge(), QString());
    CustomerSimulator second(platform().messageServer, QStringLiteral("list_second"), kCustomerApp,
                             testsupport::WholePlatform::kDemoPin);
    customer.write(11, QStringLiteral("text"), {{"content", "第一条"}, {"style", ""}});
    customer.write(12, QStringLiteral("text"),
                   {{"content", "请看 http://shop.example/x 这个"}, {"style", ""}});
    ASSERT_TRUE(waitUntil([&] { return rowOf(keyOf(customer)) == 0; }));
    advance(1100); // the second customer writes later
    second.write(21, QStringLiteral("text"), {{"content", "在吗"}, {"style", ""}});
    ASSERT_TRUE(waitUntil([&] { return listedKeys() == QStringList({keyOf(second), keyOf(customer)}); }));
    ASSERT_TRUE(
        waitUntil([&] { return cellOf(keyOf(customer)) && cellOf(keyOf(customer))->unreadCount() == 2; }));

    ChatListTableViewCell* first = cellOf(keyOf(customer));
    EXPECT_EQ(first->mesTipCountLabel->text(), QStringLiteral("2"));
    EXPECT_EQ(first->descLabel->toPlainText(), QStringLiteral("请看 [链接]"));
    EXPECT_EQ(cellOf(keyOf(second))->mesTipCountLabel->text(), QStringLiteral("1"));
    ASSERT_TRUE(waitUntil([] { return tabBadge() == QStringLiteral("3"); }));

    drain();
    const QImage picture(screenshot(QStringLiteral("contacts-conversation-list.png")));
    EXPECT_FALSE(picture.isNull());
}

// Set on the socket queue when a line of a megabyte or more reaches the app.
std::atomic<bool> hugeLineArrived{false};
void noteHugeLine(const QByteArray& line) {
    if (line.size() >= 1024 * 1024) {
        hugeLineArrived = true;
    }
}

// The main thread's stretches between two ticks of a timer it runs, the longest kept: each one's time
// on the wall clock less the time the thread waited on a run queue for a processor. What the thread ran
// and what it waited for (a lock, a file, a reply) both count, since either holds up the window; the time
// the machine gave to other work does not, so that a bound on it holds on a crowded machine as well.
class MainThreadStretches {
public:
    MainThreadStretches() {
        tick_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick_, &QTimer::timeout, [this] { endStretch(); });
    }
    void start() {
        last_ = read();
        tick_.start(1);
    }
    // Ends the stretch under way too, which no tick may have ended.
    void stop() {
        endStretch();
        tick_.stop();
    }
    qint64 longestMs() const { return longestMs_; }

private:
    struct Reading {
        qint64 ownNs = 0; // wall clock less run-queue wait, since some moment in the past
    };

    void endStretch() {
        const Reading now = read();
        longestMs_ = std::max(longestMs_, (now.ownNs - last_.ownNs) / 1'000'000);
        last_ = now;
    }

    // Read on the main thread: its scheduler statistics, whose second field is the time it has spent on a
    // run queue, in nanoseconds.
    static Reading read() {
        timespec wall{};
        clock_gettime(CLOCK_MONOTONIC, &wall);
        qint64 waited = 0;
        QFile stats(QStringLiteral("/proc/thread-self/schedstat"));
        if (stats.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> fields = stats.readAll().simplified().split(' ');
            waited = fields.size() >= 2 ? fields[1].toLongLong() : 0;
        }
        return {qint64(wall.tv_sec) * 1'000'000'000 + wall.tv_nsec - waited};
    }

    QTimer tick_;
    Reading last_;
    qint64 longestMs_ = 0;
};

// The longest stretch a huge text may hold the window for in this debug build with its sanitizers; the
// release build's benchmark holds the 100 ms target.
constexpr qint64 kLongestStretchMs = 1000;

// Whether the thread is asleep in the kernel on the lock: in a futex wait on the lock's word, as /proc shows
// the call it is in, and then seen asleep. Once in that wait it leaves only when the lock is let go, so what
// is seen after it is that wait; a thread on its way to the wait, or held off the processor inside the call
// before it sleeps, is not asleep.
bool asleepOn(pid_t thread, const std::mutex& lock) {
    const QString task = QStringLiteral("/proc/self/task/%1/").arg(thread);
    const auto read = [&task](const char* name) {
        QFile file(task + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QList<QByteArray> call = read("syscall").simplified().split(' ');
    bool ok = false;
    if (call.size() < 2 || call[0].toLong() != SYS_futex ||
        call[1].toULongLong(&ok, 0) != quintptr(static_cast<const void*>(&lock)) || !ok) {
        return false;
    }
    const QByteArray stat = read("stat");
    const qsizetype end = stat.lastIndexOf(')');
    return end >= 0 && end + 2 < stat.size() && stat[end + 2] == 'S';
}

// A main thread that waits 1.5 s on a lock held by a sleeping thread, using no processor time, holds up
// the window for that long: the measure counts the wait in full, and it fails the bound. The 1.5 s count
// from the moment the main thread is asleep on the lock, not from its word that it goes for it: on a
// crowded machine the thread can be kept off the processor between the two (waking the holder is itself
// such a moment), and that time is rightly not counted.
TEST(MainThreadStretchesTest, AWaitOnALockCountsInFull) {
    MainThreadStretches stretches;
    std::mutex lock;
    std::promise<void> taken;
    std::atomic<bool> goingForIt{false};
    std::atomic<bool> seenAsleep{false};
    const pid_t mainThread = gettid();
    // Holds the lock, then sleeps 1.5 s from the moment the main thread sleeps on it.
    std::thread holder([&] {
        const std::lock_guard held(lock);
        taken.set_value();
        QDeadlineTimer deadline(testsupport::kWaitMs);
        while (!deadline.hasExpired() && !(goingForIt && asleepOn(mainThread, lock))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        seenAsleep = !deadline.hasExpired();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    });
    taken.get_future().wait();
    stretches.start();
    bool through = false;
    QTimer goForIt;
    goForIt.setSingleShot(true);
    QObject::connect(&goForIt, &QTimer::timeout, [&] {
        goingForIt = true;
        const std::lock_guard waited(lock);
        through = true;
    });
    goForIt.start(10);
    EXPECT_TRUE(testsupport::waitUntil([&] { return through; }));
    stretches.stop();
    holder.join();
    EXPECT_TRUE(seenAsleep) << "the main thread was never seen asleep on the lock";
    EXPECT_GE(stretches.longestMs(), 1400);
    EXPECT_GT(stretches.longestMs(), kLongestStretchMs);
}

// The main thread and a thread that never stops share one processor: the main thread's work of 300 ms of
// its own time takes the wall clock about twice that, and the time it waited for the processor is not
// counted.
TEST(MainThreadStretchesTest, TheTimeSpentWaitingForTheProcessorIsNotCounted) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    std::atomic<bool> stop{false};
    std::atomic<bool> spinning{false};
    std::thread other([&] {
        EXPECT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        spinning = true;
        while (!stop) {
        }
    });
    while (!spinning) {
        std::this_thread::yield();
    }
    EXPECT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    MainThreadStretches starved;
    starved.start();
    qint64 wallMs = 0;
    bool worked = false;
    QTimer work;
    work.setSingleShot(true);
    QObject::connect(&work, &QTimer::timeout, [&] {
        QElapsedTimer wall;
        wall.start();
        // In nanoseconds: whole milliseconds would end the work up to one short of 300.
        const auto ownTimeNs = [] {
            timespec used{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
            return qint64(used.tv_sec) * 1'000'000'000 + used.tv_nsec;
        };
        const qint64 from = ownTimeNs();
        while (ownTimeNs() - from < 300'000'000) {
        }
        wallMs = wall.elapsed();
        worked = true;
    });
    work.start(10);
    EXPECT_TRUE(testsupport::waitUntil([&] { return worked; }));
    starved.stop();
    stop = true;
    other.join();
    EXPECT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_GE(starved.longestMs(), 300);
    EXPECT_LT(starved.longestMs(), 450);
    EXPECT_GE(wallMs, starved.longestMs() + 150) << "the work was not kept waiting for the processor";
}

// A customer's huge text: the row shows its first line, and neither the text
// nor the lines he writes after it hold up the window for long. The window is
// timed from the text's arrival: the platform, which runs on the same thread,
// spends its own time enciphering so long a line before. Each stretch without
// a tick counts the main thread's own time, which a wait on a lock is part of,
// not the time the machine gave to other work, so the bound holds on a busy
// machine too.
TEST_F(ChatListScreenTest, AHugeTextShowsItsFirstLineAndNeverHoldsUpTheWindow) {
    const QString firstLine = QStringLiteral("您好，订单的情况我都写在下面了");
    QString text = firstLine;
    for (int i = 0; text.size() < 4'000'000; ++i) {
        text += QStringLiteral("\n第%1行：收货地址 road %1，请尽快发货。").arg(i);
    }
    MainThreadStretches stretches;
    const auto summary = [&] {
        ChatListTableViewCell* cell = cellOf(keyOf(customer));
        return cell ? cell->descLabel->toPlainText() : QString();
    };

    hugeLineArrived = false;
    LineSocket::setArrivalHook(&noteHugeLine);
    customer.write(41, QStringLiteral("text"), {{"content", text}, {"style", ""}});
    ASSERT_TRUE(waitUntil([] { return hugeLineArrived.load(); }, 60000));
    LineSocket::setArrivalHook(nullptr);
    stretches.start();
    ASSERT_TRUE(waitUntil([&] { return summary() == firstLine; }, 60000));
    stretches.stop();
    drain();
    const QImage picture(screenshot(QStringLiteral("contacts-conversation-list-huge-text.png")));
    EXPECT_FALSE(picture.isNull());

    stretches.start();
    for (int i = 1; i <= 20; ++i) {
        customer.write(41 + i, QStringLiteral("text"),
                       {{"content", QStringLiteral("补充第%1条").arg(i)}, {"style", ""}});
    }
    ASSERT_TRUE(waitUntil([&] { return summary() == QStringLiteral("补充第20条"); }, 60000));
    stretches.stop();
    EXPECT_LT(stretches.longestMs(), kLongestStretchMs);
}

TEST_F(ChatListScreenTest, TheBadgeCountsEveryListedConversationUnderAnyFilterAndTheAppAddsNotices) {
    emptyTheList();
    storeConversations(
        60, [](int) { return 1; }, QStringLiteral("badge_a"));
    ASSERT_TRUE(waitUntil([] { return list()->fetchedObjects().size() == 50u; }));
    // 60 conversations are counted though 50 are listed.
    ASSERT_TRUE(waitUntil([] { return tabBadge() == QStringLiteral("60"); }));

    // A filter that lists none of them leaves the badge as it is.
    chooseFromMenu(list()->filterButton, QStringLiteral("标记"));
    EXPECT_TRUE(list()->fetchedObjects().empty());
    EXPECT_EQ(tabBadge(), QStringLiteral("60"));
    storeConversations(
        39, [](int) { return 1; }, QStringLiteral("badge_b"));
    advance(10);
    drain();
    ASSERT_TRUE(waitUntil([] { return tabBadge() == QStringLiteral("99"); }));
    chooseFromMenu(list()->filterButton, QStringLiteral("全部"));
    storeConversations(
        1, [](int) { return 1; }, QStringLiteral("badge_c"));
    ASSERT_TRUE(waitUntil([] { return tabBadge() == QStringLiteral("..."); }));

    // The app badge adds the real total and the notice groups' unread, not the badge texts.
    emptyTheList();
    storeConversations(
        50, [](int i) { return i < 25 ? 2 : 4; }, QStringLiteral("badge_d"));
    ASSERT_TRUE(agentStore()->write([](store::WriteContext& w) {
        SystemMessageGroupDB group;
        group.goupType = 901;
        group.msgName = QStringLiteral("测试通知");
        group.unreadNumber = 3;
        w.insert(group);
    }));
    ASSERT_TRUE(waitUntil([] { return tabBadge() == QStringLiteral("..."); }));
    AppShell::shared()->resetBadgeNumber();
    EXPECT_EQ(app().badgeNumber(), 153);
    emptyTheList();
    AppShell::shared()->resetBadgeNumber();
    EXPECT_EQ(app().badgeNumber(), 0);
}

TEST_F(ChatListScreenTest, TickAndStarBySwipeReachThePlatformAndTheFilters) {
    emptyTheList();
    customer.write(31, QStringLiteral("text"), {{"content", "帮我看看订单"}, {"style", ""}});
    const QString key = keyOf(customer);
    ASSERT_TRUE(waitUntil([&] { return rowOf(key) == 0; }));
    const auto flagsSent = [&] {
        QList<qint64> statuses;
        for (const QJsonObject& m :
             platform().messageServer.received(QStringLiteral("set_customer_starred_flag"))) {
            const QJsonObject body = m.value(QStringLiteral("body")).toObject();
            if (body.value(QStringLiteral("pin")).toString() == customer.pin()) {
                statuses << body.value(QStringLiteral("status")).toInteger();
            }
        }
        return statuses;
    };

    swipeAndTap(key, QStringLiteral("加勾"));
    ASSERT_TRUE(waitUntil([&] { return userOf(key)->markState == 2; }));
    EXPECT_EQ(flagsSent(), QList<qint64>({2}));
    EXPECT_TRUE(waitUntil([] { return shownHudTexts().contains(QStringLiteral("设置成功")); }));
    chooseFromMenu(list()->filterButton, QStringLiteral("完成"));
    EXPECT_EQ(listedKeys(), QStringList({key}));
    ASSERT_TRUE(waitUntil([&] { return cellOf(key) && !cellOf(key)->markImage->isHidden(); }));

    // Starring a ticked customer sends flag 1; the customer is starred, no longer ticked.
    swipeAndTap(key, QStringLiteral("加星"));
    ASSERT_TRUE(waitUntil([&] { return userOf(key)->markState == 3; }));
    EXPECT_EQ(flagsSent(), QList<qint64>({2, 1}));
    EXPECT_TRUE(listedKeys().isEmpty());
    chooseFromMenu(list()->filterButton, QStringLiteral("标记"));
    EXPECT_EQ(listedKeys(), QStringList({key}));

    // No answer within 30 s: "设置失败" and the mark stays.
    platform().messageServer.setOmitReply(QStringLiteral("set_customer_starred_flag"), true);
    swipeAndTap(key, QStringLiteral("去星"));
    ASSERT_TRUE(waitUntil([&] { return flagsSent().size() == 3; }));
    EXPECT_TRUE(
        advanceUntil([] { return shownHudTexts().contains(QStringLiteral("设置失败")); }, 31000, 500));
    platform().messageServer.setOmitReply(QStringLiteral("set_customer_starred_flag"), false);
    EXPECT_EQ(userOf(key)->markState, 3);
    EXPECT_EQ(flagsSent().last(), 0);
    advance(3000);
    chooseFromMenu(list()->filterButton, QStringLiteral("全部"));
}

TEST_F(ChatListScreenTest, MarkAllReadSendsTheReceiptsAndClearsTheBadge) {
    emptyTheList();
    customer.write(41, QStringLiteral("text"), {{"content", "一"}, {"style", ""}});
    customer.write(42, QStringLiteral("text"), {{"content", "二"}, {"style", ""}});
    ASSERT_TRUE(waitUntil([] { return tabBadge() == QStringLiteral("2"); }));
    const qsizetype readAllBefore = platform().messageServer.received(QStringLiteral("read_all_msg")).size();

    chooseFromMenu(list()->moreButton, QStringLiteral("全部标记已读"));
    ASSERT_TRUE(waitUntil([&] {
        for (const QJsonObject& m : platform().messageServer.received(QStringLiteral("msg_read_ack"))) {
            if (QJsonDocument(m).toJson().contains(customer.pin().toUtf8()) &&
                QJsonDocument(m).toJson().contains("42")) {
                return true;
            }
        }
        return false;
    }));
    ASSERT_TRUE(waitUntil([&] {
        return platform().messageServer.received(QStringLiteral("read_all_msg")).size() > readAllBefore;
    }));
    ASSERT_TRUE(waitUntil([] { return tabBadge().isEmpty(); }));
    EXPECT_TRUE(cellOf(keyOf(customer))->mesTipCountLabel->isHidden());
}

TEST_F(ChatListScreenTest, ClearingShowsTheEmptyRowAndAnOfflineBannerMovesTheList) {
    customer.write(51, QStringLiteral("text"), {{"content", "清空前"}, {"style", ""}});
    ASSERT_TRUE(waitUntil([&] { return rowOf(keyOf(customer)) >= 0; }));
    chooseFromMenu(list()->moreButton, QStringLiteral("清空最近会话"));
    ASSERT_TRUE(waitUntil([] { return list()->fetchedObjects().empty(); }));
    auto* empty = qobject_cast<EmptyListCell*>(list()->tableView->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->tipLabel->text(), QStringLiteral("暂无任何消息"));
    EXPECT_EQ(empty->height(), list()->tableView->viewport()->height());
    ASSERT_TRUE(waitUntil([] { return tabBadge().isEmpty(); }));

    const auto top = [] { return list()->tableView->mapTo(window(), QPoint(0, 0)).y(); };
    const int resting = top();
    AnnouncerForTests::offlineChanged(true);
    EXPECT_EQ(top(), resting + OfflineBanner::kHeight);
    AnnouncerForTests::offlineChanged(false);
    EXPECT_EQ(top(), resting);

    // A newer message lists the conversation again.
    customer.write(52, QStringLiteral("text"), {{"content", "清空后"}, {"style", ""}});
    ASSERT_TRUE(waitUntil([&] { return rowOf(keyOf(customer)) == 0; }));
}

TEST_F(ChatListScreenTest, ARowAndASearchResultOpenTheirChat) {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("chatController"),
                               [] { return new RecordingChatScreen(); });
    emptyTheList();
    storeConversations(
        3, [](int) { return 0; }, QStringLiteral("findme_"));
    customer.write(61, QStringLiteral("text"), {{"content", "打开我"}, {"style", ""}});
    const QString key = keyOf(customer);
    ASSERT_TRUE(waitUntil([&] { return rowOf(key) == 0; }));
    // The agent sees the row come to the top before he clicks it.
    advance(ConversationList::kAimMs);

    click(cellOf(key));
    ASSERT_TRUE(advanceUntil([] { return dynamic_cast<RecordingChatScreen*>(topScreen()) != nullptr; }));
    EXPECT_EQ(dynamic_cast<RecordingChatScreen*>(topScreen())->partnerKey, key);
    advance(ViewController::kTransitionMs + 50);
    listNav()->popViewControllerAnimated(false);
    ASSERT_TRUE(advanceUntil([] { return topScreen() == list(); }));

    // The search keeps only the listed rows whose name holds the text, whatever its case.
    typeText(list()->searchDisplay->searchField(), QStringLiteral("FINDME_1"));
    TableView* results = list()->searchDisplay->searchResultsTableView();
    ASSERT_TRUE(waitUntil([&] { return results->isVisible() && results->numberOfRowsInSection(0) == 1; }));
    EXPECT_EQ(list()->filterArray().size(), 1u);
    drain();
    screenshot(QStringLiteral("contacts-conversation-search.png"));
    auto* found = qobject_cast<ChatListTableViewCell*>(results->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->nameLabel->text(), QStringLiteral("findme_1"));
    EXPECT_TRUE(found->rightButtons().isEmpty());
    click(found);
    ASSERT_TRUE(advanceUntil([] { return dynamic_cast<RecordingChatScreen*>(topScreen()) != nullptr; }));
    EXPECT_EQ(dynamic_cast<RecordingChatScreen*>(topScreen())->partnerKey,
              LogicManager::getAppPin(QStringLiteral("findme_1"), kCustomerApp));
    EXPECT_TRUE(list()->searchDisplay->searchField()->text().isEmpty());
    EXPECT_FALSE(results->isVisible());
    advance(ViewController::kTransitionMs + 50);
    listNav()->popViewControllerAnimated(false);
    ASSERT_TRUE(advanceUntil([] { return topScreen() == list(); }));
}

// A customer writes his first line before anybody knows his name; his card names him after it. The agent
// looks for him in the list's search by that name and by its initials, as he types them, and finds him at
// once: the search key follows the name, not only the next line.
TEST_F(ChatListScreenTest, ACustomerNamedByHisCardAfterHisFirstLineIsFoundByThatName) {
    emptyTheList();
    customer.write(81, QStringLiteral("text"), {{"content", "在吗"}, {"style", ""}});
    const QString key = keyOf(customer);
    ASSERT_TRUE(waitUntil([&] { return rowOf(key) == 0 && cellOf(key); }));
    platform().messageServer.push(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("get_card")},
        {QStringLiteral("ver"), QStringLiteral("4.1")},
        {QStringLiteral("id"), QStringLiteral("card-81")},
        {QStringLiteral("body"),
         QJsonArray{QJsonObject{{QStringLiteral("pin"), customer.pin()},
                                {QStringLiteral("app"), kCustomerApp},
                                {QStringLiteral("nickname"), QStringLiteral("赵大宝")}}}},
    });
    ASSERT_TRUE(waitUntil([&] { return cellOf(key)->nameLabel->text() == QStringLiteral("赵大宝"); }));
    drain();

    QLineEdit* field = list()->searchDisplay->searchField();
    TableView* results = list()->searchDisplay->searchResultsTableView();
    for (const QString& typed : {QStringLiteral("赵大宝"), QStringLiteral("ZDB")}) {
        SCOPED_TRACE(typed.toStdString());
        ASSERT_TRUE(typeText(field, typed));
        ASSERT_TRUE(waitUntil([&] { return results->isVisible() && results->numberOfRowsInSection(0) == 1; }))
            << "found: " << results->numberOfRowsInSection(0);
        auto* found = qobject_cast<ChatListTableViewCell*>(results->cellForRowAtIndexPath({0, 0}));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->nameLabel->text(), QStringLiteral("赵大宝"));
        if (typed == QStringLiteral("赵大宝")) {
            drain();
            screenshot(QStringLiteral("contacts-conversation-search-by-card-name.png"));
        }
        // The agent empties the field for the next try.
        for (qsizetype i = 0; i < typed.size(); ++i) {
            Person::keyInto(field, Qt::Key_Backspace);
        }
        ASSERT_TRUE(waitUntil([&] { return field->text().isEmpty(); }));
    }
    ASSERT_TRUE(click(list()->searchDisplay->cancelButton()));
    ASSERT_TRUE(waitUntil([&] { return !results->isVisible(); }));
}

// Three customers write. The agent rests the pointer on a row, looks, and clicks while new lines
// re-sort the conversations by time: the chat opened is the one looked at, every time. Meanwhile the
// rows under the pointer stay put, a changed row shows its change in place, and the order by time
// catches up once a chat opens or the pointer leaves the list.
TEST_F(ChatListScreenTest, TheRowLookedAtIsTheOneOpenedWhileNewLinesReSortTheList) {
    Person person(window());
    QWidget* offTheList = listNav()->titleLabel();
    Person::moveOver(offTheList, QPoint(2, 2));
    qint64 mid = 9101;
    std::map<QString, CustomerSimulator*> writers;
    const ThreeCustomers three = threeCustomersWrite(QStringLiteral("look"), mid, writers);
    // The listed customers by the time of their last line, as the store has them.
    const auto byTime = [] {
        QStringList keys;
        for (const auto& row : agentStore()->main().fetch<LastMessageDB>(
                 store::key(&LastMessageDB::isHide) == false, {store::desc(&LastMessageDB::msgDate)})) {
            auto user = agentStore()->main().get(row.relationUser);
            keys << (user ? user->pin.value_or(QString()) : QString());
        }
        return keys;
    };
    // The customer whose line is oldest writes a line a second later than the last: he goes to the top.
    const auto oldestWrites = [&] {
        const QString oldest = byTime().last();
        advance(1100);
        writers[oldest]->write(mid++, QStringLiteral("text"), {{"content", "还在吗"}, {"style", ""}});
        return waitUntil([&] { return byTime().first() == oldest; });
    };
    ASSERT_TRUE(waitUntil([&] { return listedKeys() == byTime() && listedKeys().size() == 3; }));
    drain();
    TableView* table = list()->tableView;

    for (int attempt = 0; attempt < 6; ++attempt) {
        SCOPED_TRACE(attempt);
        const int row = attempt % 3;
        // The look: the pointer rests on the row.
        const QPoint at = placeOfRow(row);
        Person::moveOver(window(), at);
        const QString looked = listedKeys().at(row);
        QWidget* underPointer = person.widgetAt(at);
        TableViewCell* looking = table->cellForRowAtIndexPath({0, row});
        ASSERT_TRUE(looking && (underPointer == looking || looking->isAncestorOf(underPointer)));
        EXPECT_TRUE(table->isPointerOver());
        // Two lines re-sort the conversations by time: another one comes to this place.
        ASSERT_TRUE(oldestWrites());
        ASSERT_TRUE(oldestWrites());
        drain();
        ASSERT_NE(byTime().at(row), looked);
        // The row under the pointer still shows the customer looked at, with his unread lines now.
        auto* cell = qobject_cast<ChatListTableViewCell*>(table->cellForRowAtIndexPath({0, row}));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->nameLabel->text(), userOf(looked)->nick.value_or(QString()));
        ASSERT_TRUE(waitUntil([&] {
            return cell->unreadCount() ==
                   userOf(looked)->lastMessageRecord(agentStore()->main())->unReadCount;
        }));
        if (attempt == 0) {
            screenshot(QStringLiteral("contacts-conversation-list-held.png"));
        }

        person.tapAt(at);
        ASSERT_TRUE(advanceUntil([] { return dynamic_cast<RecordingChatScreen*>(topScreen()) != nullptr; }));
        EXPECT_EQ(dynamic_cast<RecordingChatScreen*>(topScreen())->partnerKey, looked);
        advance(ViewController::kTransitionMs + 50);
        // Behind the chat the list is in its order by time again.
        EXPECT_EQ(listedKeys(), byTime());
        listNav()->popViewControllerAnimated(false);
        ASSERT_TRUE(advanceUntil([] { return topScreen() == list(); }));
    }

    // Rows held under the pointer take their order by time when it leaves the list.
    Person::moveOver(offTheList, QPoint(2, 2));
    Person::moveOver(window(), placeOfRow(2));
    ASSERT_TRUE(table->isPointerOver());
    ASSERT_TRUE(oldestWrites());
    drain();
    EXPECT_NE(listedKeys(), byTime());
    Person::moveOver(offTheList, QPoint(2, 2));
    EXPECT_FALSE(table->isPointerOver());
    EXPECT_EQ(listedKeys(), byTime());
    drain();
    EXPECT_FALSE(QImage(screenshot(QStringLiteral("contacts-conversation-list-caught-up.png"))).isNull());
}

// The pointer rests off the list while the agent looks at a row; a customer writes and his row comes to
// that place just before the pointer gets there and presses. A press less than a person's aiming time
// after the move opens the customer looked at, never the newcomer; one made later opens what shows. The
// press counts from when it was made: one the app, busy meanwhile, gets to only later is judged the same.
TEST_F(ChatListScreenTest, APressJustAfterARowMovedUnderItOpensTheCustomerLookedAt) {
    Person person(window());
    QWidget* offTheList = listNav()->titleLabel();
    Person::moveOver(offTheList, QPoint(2, 2));
    qint64 mid = 9401;
    std::map<QString, CustomerSimulator*> writers;
    const ThreeCustomers three = threeCustomersWrite(QStringLiteral("aim"), mid, writers);
    ASSERT_TRUE(waitUntil([&] { return listedKeys().size() == 3; }));
    TableView* table = list()->tableView;

    const struct {
        const char* name;
        qint64 pressAfterMoveMs;
        qint64 handledLateMs;
        bool opensTheOneLookedAt;
    } cases[] = {
        {"0.3 s after the move", 300, 0, true},
        {"0.5 s after the move", 500, 0, true},
        {"a second after the move", 1000, 0, false},
        {"0.3 s after the move, handled 0.7 s later", 300, 700, true},
        {"a second after the move, handled 0.7 s later", 1000, 700, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(table->isPointerOver());
        // The look, from the title bar: the first row.
        const QString looked = listedKeys().at(0);
        const auto nameAtTheTop = [&] {
            auto* cell = qobject_cast<ChatListTableViewCell*>(table->cellForRowAtIndexPath({0, 0}));
            return cell ? Person::shownText(cell->nameLabel) : QString();
        };
        const QString lookedName = nameAtTheTop();
        // The customer at the bottom writes: his row comes to the top, where the agent looks.
        const QString newcomer = listedKeys().at(2);
        advance(1100);
        writers[newcomer]->write(mid++, QStringLiteral("text"), {{"content", "还在吗"}, {"style", ""}});
        ASSERT_TRUE(waitUntil([&] { return listedKeys().value(0) == newcomer; }));
        drain();
        advance(c.pressAfterMoveMs);

        // The pointer comes onto the row and presses.
        const QPoint at = placeOfRow(0);
        Person::moveOver(window(), at);
        ASSERT_NE(nameAtTheTop(), lookedName) << "the newcomer shows where the agent looked";
        if (c.handledLateMs > 0) {
            advance(c.handledLateMs);
            ASSERT_TRUE(Person::clickHandledLate(window(), c.handledLateMs, at));
        } else {
            person.tapAt(at);
        }
        ASSERT_TRUE(advanceUntil([] { return dynamic_cast<RecordingChatScreen*>(topScreen()) != nullptr; }));
        EXPECT_EQ(dynamic_cast<RecordingChatScreen*>(topScreen())->partnerKey.toStdString(),
                  (c.opensTheOneLookedAt ? looked : newcomer).toStdString());
        advance(ViewController::kTransitionMs + 50);
        listNav()->popViewControllerAnimated(false);
        ASSERT_TRUE(advanceUntil([] { return topScreen() == list(); }));
        Person::moveOver(offTheList, QPoint(2, 2));
    }
}

// As above, and the rows move once more before the app, busy meanwhile, gets to the press: the customer
// now at the bottom writes too. The press still opens the customer looked at, not the first move's
// newcomer: what the list showed is kept for as long as a press may be dated back.
TEST_F(ChatListScreenTest, APressHandledOnlyAfterASecondMoveOpensTheCustomerLookedAt) {
    QWidget* offTheList = listNav()->titleLabel();
    Person::moveOver(offTheList, QPoint(2, 2));
    qint64 mid = 9451;
    std::map<QString, CustomerSimulator*> writers;
    const ThreeCustomers three = threeCustomersWrite(QStringLiteral("late"), mid, writers);
    ASSERT_TRUE(waitUntil([&] { return listedKeys().size() == 3; }));
    drain();
    const QString looked = listedKeys().at(0);
    // The customer at the bottom writes: his row comes to the top, where the agent looks.
    const QString newcomer = listedKeys().at(2);
    advance(1100);
    writers[newcomer]->write(mid++, QStringLiteral("text"), {{"content", "还在吗"}, {"style", ""}});
    ASSERT_TRUE(waitUntil([&] { return listedKeys().value(0) == newcomer; }));
    drain();
    advance(300);

    // The pointer comes onto the row and presses; before the app gets to the press, the customer now at
    // the bottom writes and the rows move again.
    const qint64 pressedAtMs = Clock::instance().monotonicMs();
    const QString second = listedKeys().at(2);
    advance(1100);
    writers[second]->write(mid++, QStringLiteral("text"), {{"content", "在吗"}, {"style", ""}});
    ASSERT_TRUE(waitUntil([&] { return listedKeys().value(0) == second; }));
    drain();
    const QPoint at = placeOfRow(0);
    ASSERT_TRUE(Person::clickHandledLate(window(), Clock::instance().monotonicMs() - pressedAtMs, at));
    ASSERT_TRUE(advanceUntil([] { return dynamic_cast<RecordingChatScreen*>(topScreen()) != nullptr; }));
    EXPECT_EQ(dynamic_cast<RecordingChatScreen*>(topScreen())->partnerKey.toStdString(), looked.toStdString())
        << "the first move's newcomer is " << newcomer.toStdString();
    advance(ViewController::kTransitionMs + 50);
    listNav()->popViewControllerAnimated(false);
    ASSERT_TRUE(advanceUntil([] { return topScreen() == list(); }));
    Person::moveOver(offTheList, QPoint(2, 2));
}

// A brand-new customer writes while the pointer rests on the list, and the list grows by a row. The pointer
// that the window system reports is off the list here (the test's pointer events do not move it), so as the
// reload hands back the cell under the pointer Qt tells the list that the pointer left, as on a desktop
// when the agent has just moved it off and the app has yet to take the move in: the list takes its order by
// time and is reloaded again from inside that reload. After it every cell that shows is a listed row's, at
// that row's place, and a press on each row opens the customer it shows.
TEST_F(ChatListScreenTest, ANewCustomerArrivingUnderTheRestingPointerLeavesEveryRowOpeningItsOwnCustomer) {
    Person person(window());
    QWidget* offTheList = listNav()->titleLabel();
    Person::moveOver(offTheList, QPoint(2, 2));
    qint64 mid = 9481;
    std::map<QString, CustomerSimulator*> writers;
    const ThreeCustomers three = threeCustomersWrite(QStringLiteral("grow"), mid, writers);
    ASSERT_TRUE(waitUntil([&] { return listedKeys().size() == 3; }));
    drain();
    TableView* table = list()->tableView;
    // What shows: every cell on the list is a listed row's, where that row lies.
    const auto strayCells = [table] {
        QStringList stray;
        for (auto* cell : table->widget()->findChildren<TableViewCell*>(Qt::FindDirectChildrenOnly)) {
            const IndexPath ip = table->indexPathForCell(cell);
            if (cell->isVisible() &&
                (!ip.isValid() || cell->geometry() != table->rectForRowAtIndexPath(ip))) {
                stray << QStringLiteral("a cell of row %1 at y=%2").arg(ip.row).arg(cell->geometry().y());
            }
        }
        return stray.join(QStringLiteral(", ")).toStdString();
    };

    // The pointer rests on the first row; a customer never listed before writes.
    Person::moveOver(window(), placeOfRow(0));
    ASSERT_TRUE(table->isPointerOver());
    CustomerSimulator newcomer(platform().messageServer, QStringLiteral("grow_newcomer"), kCustomerApp,
                               testsupport::WholePlatform::kDemoPin);
    advance(1100);
    newcomer.write(mid++, QStringLiteral("text"), {{"content", "你好"}, {"style", ""}});
    ASSERT_TRUE(waitUntil([&] { return listedKeys().size() == 4; }));
    drain();
    EXPECT_EQ(strayCells(), "");

    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        // Long enough after any move for the press to aim at what shows.
        advance(ConversationList::kAimMs + 100);
        auto* shown = qobject_cast<ChatListTableViewCell*>(table->cellForRowAtIndexPath({0, row}));
        ASSERT_TRUE(shown);
        const QString name = Person::shownText(shown->nameLabel);
        person.tapAt(placeOfRow(row));
        ASSERT_TRUE(advanceUntil([] { return dynamic_cast<RecordingChatScreen*>(topScreen()) != nullptr; }))
            << "no chat opened for " << name.toStdString() << "; " << strayCells();
        const std::optional<UserDB> opened =
            userOf(dynamic_cast<RecordingChatScreen*>(topScreen())->partnerKey);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->nick.value_or(QString()), name);
        advance(ViewController::kTransitionMs + 50);
        listNav()->popViewControllerAnimated(false);
        ASSERT_TRUE(advanceUntil([] { return topScreen() == list(); }));
        drain();
        EXPECT_EQ(strayCells(), "");
    }
    Person::moveOver(offTheList, QPoint(2, 2));
}

// A draft's row shows "[草稿]" in front of the draft's words, on their line: the marker's characters stand
// on the same baseline as the draft's, as a person reads them.
TEST_F(ChatListScreenTest, TheDraftMarkerStandsOnTheLineOfTheDraft) {
    emptyTheList();
    const QString draft = QStringLiteral("草莓明天发货");
    ASSERT_TRUE(agentStore()->write([&](store::WriteContext& w) {
        UserDB user;
        user.rawPin = QStringLiteral("draft_row");
        user.appID = kCustomerApp;
        user.pin = LogicManager::getAppPin(*user.rawPin, kCustomerApp);
        user.nick = *user.rawPin;
        user.presence = 1;
        w.insert(user);
        LastMessageDB session;
        session.relationUser = store::Ref<UserDB>(user.id);
        session.unReadCount = 0;
        session.isHide = false;
        session.markState = 1;
        session.filterName = *user.nick;
        session.msgDate = QDateTime::currentDateTime();
        session.isDraft = true;
        session.draftContent = draft;
        w.insert(session);
    }));
    ChatListTableViewCell* row = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        row = qobject_cast<ChatListTableViewCell*>(list()->tableView->cellForRowAtIndexPath({0, 0}));
        return row && row->draftLabel->isVisible();
    }));
    drain();
    Person person(window());
    ASSERT_EQ(person.see(QStringLiteral("[草稿]")), row->draftLabel);
    ASSERT_EQ(person.see(draft), row->descLabel);
    const QImage shot = window()->grab().toImage();
    shot.save(testsupport::artifactDir() + QStringLiteral("/contacts-conversation-draft.png"));

    // Where the ink of the character in a band of columns around x lies, within the rows of the widget:
    // its top and bottom row in the window.
    const auto inkAround = [&](QWidget* widget, int x) {
        const QRect rows(widget->mapTo(window(), QPoint(0, 0)), widget->size());
        int top = -1;
        int bottom = -1;
        for (int y = rows.top(); y <= rows.bottom(); ++y) {
            for (int dx = -3; dx <= 3; ++dx) {
                if (qGray(shot.pixel(x + dx, y)) < 230) {
                    top = top < 0 ? y : top;
                    bottom = y;
                }
            }
        }
        return std::pair{top, bottom};
    };
    // The "草" of each: the marker's second character, the draft's first.
    const QFontMetrics marker(row->draftLabel->font());
    const int markerX = row->draftLabel->mapTo(window(), row->draftLabel->contentsRect().topLeft()).x() +
                        marker.horizontalAdvance(QStringLiteral("[")) +
                        marker.horizontalAdvance(QStringLiteral("草")) / 2;
    const std::optional<QPoint> inDraft =
        Person::placeOfText(row->descLabel->viewport(), QStringLiteral("草"));
    ASSERT_TRUE(inDraft);
    const int draftX = row->descLabel->viewport()->mapTo(window(), *inDraft).x();
    const auto [markerTop, markerBottom] = inkAround(row->draftLabel, markerX);
    const auto [draftTop, draftBottom] = inkAround(row->descLabel, draftX);
    ASSERT_GE(markerTop, 0) << "no ink of the marker";
    ASSERT_GE(draftTop, 0) << "no ink of the draft";
    EXPECT_LE(std::abs(markerBottom - draftBottom), 1)
        << "the marker's 草 ends at row " << markerBottom << ", the draft's at " << draftBottom;
    EXPECT_LE(std::abs(markerTop - draftTop), 1)
        << "the marker's 草 starts at row " << markerTop << ", the draft's at " << draftTop;
}

TEST_F(ChatListScreenTest, TheFilterItemSitsOnTheTitlesLine) {
    QWidget* bar = listNav()->navigationBar();
    QPushButton* filter = list()->filterButton;
    ASSERT_TRUE(filter->isVisible());
    ASSERT_EQ(filter->parentWidget(), bar);
    // Level with the title and with the right item, and within the bar's line under the status strip.
    const QRect title = listNav()->titleLabel()->geometry();
    EXPECT_EQ(filter->geometry().center().y(), title.center().y());
    EXPECT_EQ(filter->geometry().center().y(), list()->moreButton->geometry().center().y());
    EXPECT_GE(filter->geometry().top(), title.top());
    EXPECT_LE(filter->geometry().bottom(), title.bottom());
    drain();
    EXPECT_FALSE(QImage(screenshot(QStringLiteral("contacts-conversation-list-bar.png"))).isNull());
}

TEST_F(ChatListScreenTest, APresencePushAndACardChangeTheListedCustomersRowWritingOnlyWhatTheyChange) {
    emptyTheList();
    customer.write(71, QStringLiteral("text"), {{"content", "我是新来的"}, {"style", ""}});
    const QString key = keyOf(customer);
    ASSERT_TRUE(waitUntil([&] { return rowOf(key) == 0 && cellOf(key); }));
    drain();
    // Nobody has answered his card yet: the row shows his pin.
    EXPECT_EQ(cellOf(key)->nameLabel->text(), customer.pin().toLower());
    const qint64 before = userOf(key)->presence.value_or(0);
    const qint64 away = before == 6 ? 2 : 6;

    // What the two pushes write, table by table.
    QStringList written;
    const int token = agentStore()->addObserver([&](const store::StoreChanges& changes) {
        for (const auto& change : changes.changes) {
            written << QString::fromStdString(change.table);
        }
    });
    const QJsonObject from{{QStringLiteral("pin"), customer.pin()}, {QStringLiteral("app"), kCustomerApp}};
    platform().messageServer.push(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("status")},
        {QStringLiteral("ver"), QStringLiteral("4.1")},
        {QStringLiteral("id"), QStringLiteral("presence-71")},
        {QStringLiteral("body"), QJsonArray{QJsonObject{{QStringLiteral("pin"), customer.pin()},
                                                        {QStringLiteral("app"), kCustomerApp},
                                                        {QStringLiteral("status"), QString::number(away)},
                                                        {QStringLiteral("ct"), QStringLiteral("mobile")}}}},
    });
    ASSERT_TRUE(waitUntil([&] { return cellOf(key)->contactOnlineState() == away; }));
    const QImage icon = Bundle::imageNamed(LogicManager::statusImageName(int(away)));
    EXPECT_EQ(cellOf(key)->onlineStatusImage->image(), icon);
    drain();
    // Only his user row was written: the conversation did not have to change to be shown anew.
    written.removeDuplicates();
    EXPECT_EQ(written.join(u' ').toStdString(), "UserDB");
    written.clear();

    platform().messageServer.push(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("get_card")},
        {QStringLiteral("ver"), QStringLiteral("4.1")},
        {QStringLiteral("id"), QStringLiteral("card-71")},
        {QStringLiteral("body"),
         QJsonArray{QJsonObject{{QStringLiteral("pin"), customer.pin()},
                                {QStringLiteral("app"), kCustomerApp},
                                {QStringLiteral("nickname"), QStringLiteral("王小二")}}}},
    });
    ASSERT_TRUE(waitUntil([&] { return cellOf(key)->nameLabel->text() == QStringLiteral("王小二"); }));
    drain();
    agentStore()->removeObserver(token);
    // The card names him: his user row, and his conversation's search key with the name.
    written.removeDuplicates();
    written.sort();
    EXPECT_EQ(written.join(u' ').toStdString(), "LastMessageDB UserDB");
    // Away is not offline: the avatar keeps its colours.
    EXPECT_EQ(cellOf(key)->headImage->needShowGrayImage(), false);
    screenshot(QStringLiteral("contacts-conversation-presence.png"));
}

} // namespace
