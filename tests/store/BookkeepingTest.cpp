#include "DBModel/BookkeepingFacade.h"
#include "DBModel/DBHelper.h"
#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/ReplyFirstDB.h"
#include "DBModel/ReplyHuangDB.h"
#include "DBModel/ReplyLeaveDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/store/Store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kAgentPin = QStringLiteral("Agent");

// Records what the bookkeeping asks of the session and chat logic.
class FakeFacade : public BookkeepingFacade {
public:
    QString currentPin() const override { return kAgentPin; }
    QString currentChatPin() const override { return chatPin; }
    QString getAppPin(const QString& pin, const QString& app) const override {
        return (app.isEmpty() ? QStringLiteral("vu.ruvozi") : app) + pin.toLower();
    }
    std::optional<UserDB> getCurrentLoginUserInContext(const store::Context& context) override {
        return context.findFirst(&UserDB::pin, getAppPin(kAgentPin, QString()));
    }
    void status_subSomeBody(const QList<StatusSubItem>& items) override { subscribed += items; }
    void setManagerObjId(store::ObjectId id) override { managerId = id; }
    void readMsg(qint64 mid, const QString& sender, const QString& app) override {
        receipts.append(QStringLiteral("%1/%2/%3").arg(mid).arg(sender, app));
    }
    void playReceiveMsgBeen() override { ++rings; }
    void sendMsgToUser(const QString& text, const UserDB& to, int msgType) override {
        replies.append(QStringLiteral("%1:%2:%3").arg(msgType).arg(to.rawPin.value_or(QString()), text));
    }

    QString chatPin;
    QList<StatusSubItem> subscribed;
    store::ObjectId managerId = 0;
    QStringList receipts;
    int rings = 0;
    QStringList replies;
};

class BookkeepingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        UserStore::setRootDir(dir_.path());
        BookkeepingFacade::setShared(&facade_);
        Clock::setInstance(&clock_);
        store_ = UserStore::open(kAgentPin).store;
        ASSERT_TRUE(store_);
        me_ = DBHelper::createMeWithPin(kAgentPin).value();
        customer_ = makeUser("buyer", "买家", "waimai");
    }
    void TearDown() override {
        store_.reset();
        UserStore::close();
        UserStore::setRootDir(QString());
        BookkeepingFacade::setShared(nullptr);
        Clock::setInstance(nullptr);
    }

    UserDB makeUser(const QString& pin, const QString& nick, const QString& app) {
        UserDB user;
        user.pin = facade_.getAppPin(pin, app);
        user.rawPin = pin;
        user.appID = app;
        user.nick = nick;
        EXPECT_TRUE(store_->write([&](store::WriteContext& w) { w.insert(user); }));
        return user;
    }

    MessageDB fromCustomer(qint64 mid, const UserDB& from) {
        MessageDB m;
        m.msgIdLL = mid;
        m.msgContent = QStringLiteral("hello %1").arg(mid);
        m.msgDate = clock_.now();
        m.sender = store::refTo(from);
        m.toUser = store::refTo(me_);
        return m;
    }

    // Adds the row to the partner in one save, as a handler does; answers the stored row.
    MessageDB add(UserDB partner, MessageDB m, bool remote = false, bool leave = false) {
        bool attached = false;
        EXPECT_TRUE(store_->write([&](store::WriteContext& w) {
            partner = *w.get<UserDB>(partner.id); // the partner as the store holds it now
            attached = partner.addLastMessage(w, m, remote, leave);
        }));
        return attached ? *store_->main().get<MessageDB>(m.id) : MessageDB();
    }

    LastMessageDB session(const UserDB& user) {
        return store_->main().get<UserDB>(user.id)->lastMessageRecord(store_->main()).value();
    }
    qint64 unread(const UserDB& user) {
        auto s = reread(user).lastMessageRecord(store_->main());
        return s ? s->unReadCount.value_or(0) : 0;
    }
    UserDB reread(const UserDB& user) { return *store_->main().get<UserDB>(user.id); }

    template <class Reply> void setReply(const QString& text, bool on) {
        EXPECT_TRUE(store_->write([&](store::WriteContext& w) {
            Reply r = w.firstOrCreate<Reply>();
            r.msg = text;
            r.enable = on;
            w.update(r);
        }));
    }

    void setMyPresence(int presence) {
        EXPECT_TRUE(store_->write(
            [&](store::WriteContext& w) { w.set(me_, &UserDB::presence, std::optional<qint64>(presence)); }));
    }

    QTemporaryDir dir_;
    ManualClock clock_{QDateTime(QDate(2026, 3, 2), QTime(9, 0))};
    FakeFacade facade_;
    std::shared_ptr<store::Store> store_;
    UserDB me_;
    UserDB customer_;
};

TEST_F(BookkeepingTest, OwnRowIsCreatedOnceAndItsIdHandedToTheSession) {
    EXPECT_EQ(me_.pin, QStringLiteral("vu.ruvoziagent"));
    EXPECT_EQ(me_.rawPin, kAgentPin);
    EXPECT_EQ(me_.appID, QStringLiteral("vu.ruvozi"));
    EXPECT_EQ(facade_.managerId, me_.id);
    EXPECT_EQ(DBHelper::createMeWithPin(kAgentPin)->id, me_.id);
    EXPECT_EQ(store_->main().count<UserDB>(store::key(&UserDB::pin) == *me_.pin), 1);
}

TEST_F(BookkeepingTest, ALiveCustomerMessageCountsUnreadRingsMovesTheSessionAndSubscribes) {
    const MessageDB m = add(customer_, fromCustomer(100, customer_));
    ASSERT_NE(m.id, 0);
    EXPECT_EQ(m.readed, false);
    EXPECT_EQ(m.msgReady, true);
    EXPECT_EQ(m.showMsg, true);
    EXPECT_EQ(m.showOwner, store::refTo(customer_));
    const LastMessageDB s = session(customer_);
    EXPECT_EQ(s.unReadCount, 1);
    EXPECT_EQ(s.markState, 0);
    EXPECT_EQ(s.isHide, false);
    EXPECT_EQ(s.msgDate, m.msgDate);
    EXPECT_TRUE(s.filterName->startsWith(QStringLiteral("买家")));
    EXPECT_EQ(reread(customer_).lastMessage, store::refTo(m));
    EXPECT_EQ(facade_.rings, 1);
    ASSERT_EQ(facade_.subscribed.size(), 1);
    EXPECT_EQ(facade_.subscribed[0].uid, QStringLiteral("buyer"));
    EXPECT_EQ(facade_.subscribed[0].app, QStringLiteral("waimai"));
    EXPECT_TRUE(facade_.receipts.isEmpty());
}

TEST_F(BookkeepingTest, ReadStateFollowsTheLastReadNumberTheOpenChatAndHistory) {
    EXPECT_TRUE(store_->write([&](store::WriteContext& w) {
        w.set(customer_, &UserDB::lastReadMsgIDLL, std::optional<qint64>(50));
    }));
    struct Case {
        const char* what;
        qint64 mid;
        bool remote;
        bool open;
        bool readed;
        int unreadAdded;
        int rings;
        int receipts;
    };
    const Case cases[] = {
        {"equal to the last read number counts as newer", 50, false, false, false, 1, 1, 0},
        {"older than the last read number", 49, false, false, true, 0, 0, 0},
        {"history never counts nor rings", 60, true, false, true, 0, 0, 0},
        {"open chat: read, receipt, still rings", 70, false, true, true, 0, 1, 1},
    };
    for (const Case& c : cases) {
        const qint64 unreadBefore = unread(customer_);
        const int ringsBefore = facade_.rings;
        const int receiptsBefore = int(facade_.receipts.size());
        facade_.chatPin = c.open ? *customer_.pin : QString();
        const MessageDB m = add(customer_, fromCustomer(c.mid, customer_), c.remote);
        EXPECT_EQ(m.readed, c.readed) << c.what;
        EXPECT_EQ(unread(customer_) - unreadBefore, c.unreadAdded) << c.what;
        EXPECT_EQ(facade_.rings - ringsBefore, c.rings) << c.what;
        EXPECT_EQ(facade_.receipts.size() - receiptsBefore, c.receipts) << c.what;
    }
    EXPECT_EQ(facade_.receipts.last(), QStringLiteral("70/buyer/waimai"));
}

TEST_F(BookkeepingTest, OnlyNewerRowsOwnRowsAndNoTransferNotesMoveTheSession) {
    const MessageDB newest = add(customer_, fromCustomer(100, customer_));
    MessageDB older = fromCustomer(90, customer_);
    older.msgDate = clock_.now().addSecs(-60);
    add(customer_, older);
    EXPECT_EQ(reread(customer_).lastMessage, store::refTo(newest))
        << "an older row does not move the session";
    EXPECT_EQ(session(customer_).unReadCount, 2) << "but it still counts unread";

    MessageDB note = fromCustomer(120, customer_);
    note.isTransferMsg = 1;
    add(customer_, note);
    EXPECT_EQ(reread(customer_).lastMessage, store::refTo(newest))
        << "a transfer note never moves the session";

    EXPECT_TRUE(store_->write([&](store::WriteContext& w) {
        LastMessageDB s = *customer_.lastMessageRecord(w);
        w.set(s, &LastMessageDB::isHide, std::optional<bool>(true));
    }));
    // The own row's pin as the server spells it, in another letter case.
    EXPECT_TRUE(store_->write(
        [&](store::WriteContext& w) { w.set(me_, &UserDB::rawPin, std::optional<QString>("agent")); }));
    MessageDB own;
    own.msgIdLL = 0;
    own.msgContent = QStringLiteral("answer");
    own.msgDate = clock_.now();
    own.sender = store::refTo(me_);
    own.toUser = store::refTo(customer_);
    own.readed = true;
    const int rings = facade_.rings;
    const MessageDB stored = add(customer_, own);
    EXPECT_EQ(reread(customer_).lastMessage, store::refTo(stored));
    EXPECT_EQ(session(customer_).isHide, false);
    EXPECT_EQ(stored.readed, true);
    EXPECT_EQ(facade_.rings, rings);
}

TEST_F(BookkeepingTest, ADuplicateIncomingRowIsNotAttachedAgain) {
    add(customer_, fromCustomer(100, customer_));
    bool attached = true;
    EXPECT_TRUE(store_->write([&](store::WriteContext& w) {
        UserDB partner = *w.get<UserDB>(customer_.id);
        MessageDB again = fromCustomer(100, customer_);
        again.showOwner = store::refTo(customer_);
        attached = partner.addLastMessage(w, again, false, false);
    }));
    EXPECT_FALSE(attached);
    EXPECT_EQ(session(customer_).unReadCount, 1);
}

TEST_F(BookkeepingTest, AutomaticRepliesFollowTheirSwitchesThePauseAndThePresence) {
    setReply<ReplyFirstDB>("早上好", true);
    setReply<ReplyLeaveDB>("暂时离开", true);
    setReply<ReplyHuangDB>("挂起中", true);
    setMyPresence(6);

    add(customer_, fromCustomer(1, customer_));
    EXPECT_EQ(facade_.replies, QStringList{"2:buyer:早上好"}) << "first contact of the day";
    clock_.advance(200 * 1000);
    add(customer_, fromCustomer(2, customer_));
    EXPECT_EQ(facade_.replies.size(), 1) << "within 300 s of the previous reply";
    clock_.advance(200 * 1000);
    add(customer_, fromCustomer(3, customer_));
    EXPECT_EQ(facade_.replies.last(), "3:buyer:暂时离开") << "same day, agent away";

    clock_.advance(400 * 1000);
    setMyPresence(3);
    add(customer_, fromCustomer(4, customer_));
    EXPECT_EQ(facade_.replies.last(), "3:buyer:挂起中");

    clock_.advance(400 * 1000);
    setMyPresence(4);
    add(customer_, fromCustomer(5, customer_));
    EXPECT_EQ(facade_.replies.size(), 3) << "presence 4 gets no reply";

    setMyPresence(6);
    setReply<ReplyLeaveDB>("", true);
    add(customer_, fromCustomer(6, customer_));
    EXPECT_EQ(facade_.replies.size(), 3) << "an empty reply counts as off";

    const UserDB colleague = makeUser("mate", "同事", "vu.ruvozi");
    add(colleague, fromCustomer(7, colleague));
    add(customer_, fromCustomer(8, customer_), true);
    add(customer_, fromCustomer(9, customer_), false, true);
    EXPECT_EQ(facade_.replies.size(), 3) << "colleagues, history and leave messages get none";
}

TEST_F(BookkeepingTest, TheFirstReplyOfTheDayFollowsTheLocalCalendarDay) {
    setReply<ReplyFirstDB>("早上好", true);
    clock_.setNow(QDateTime(QDate(2026, 3, 2), QTime(23, 50)));
    add(customer_, fromCustomer(1, customer_));
    clock_.setNow(QDateTime(QDate(2026, 3, 2), QTime(23, 58)));
    add(customer_, fromCustomer(2, customer_));
    EXPECT_EQ(facade_.replies.size(), 1) << "same local day";
    clock_.setNow(QDateTime(QDate(2026, 3, 3), QTime(0, 1)));
    add(customer_, fromCustomer(3, customer_));
    EXPECT_EQ(facade_.replies.size(), 2) << "a new local day, more than 300 s later";
}

TEST_F(BookkeepingTest, MarkStateAndRefreshReachTheSession) {
    add(customer_, fromCustomer(1, customer_));
    const qint64 flash = session(customer_).needFlashUI.value_or(0);
    EXPECT_TRUE(store_->write([&](store::WriteContext& w) {
        UserDB user = *w.get<UserDB>(customer_.id);
        user.setUserMarkState(w, 3);
        LastMessageDB s = *user.lastMessageRecord(w);
        s.updateUI(w);
    }));
    EXPECT_EQ(reread(customer_).markState, 3);
    EXPECT_EQ(session(customer_).markState, 3);
    EXPECT_EQ(session(customer_).needFlashUI, flash == 0 ? 1 : 0);
    EXPECT_TRUE(customer_.isMate() == false);
    EXPECT_TRUE(makeUser("m2", "m", "vu.ruvozi").isMate());
}

} // namespace
