#include "DBModel/AgentView.h"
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

QString appPin(const QString& pin, const QString& app) {
    return (app.isEmpty() ? QStringLiteral("vu.ruvozi") : app) + pin.toLower();
}

// Does what the attached rows ask once their save commits, as the session does, and records it.
struct Effects {
    void run(store::Store& store, const UserDB& partner, const AttachEffects& effects,
             const AgentView& agent) {
        if (effects.receipt) {
            receipts.append(QStringLiteral("%1/%2/%3")
                                .arg(effects.receipt->mid)
                                .arg(effects.receipt->sender, effects.receipt->app));
        }
        rings += effects.alert ? 1 : 0;
        subscribed += effects.subscribe;
        if (effects.autoReply) {
            if (const std::optional<AutoReply> reply = UserDB::CustomerReply(store, partner, agent)) {
                replies.append(QStringLiteral("%1:%2:%3")
                                   .arg(reply->msgType)
                                   .arg(reply->to.rawPin.value_or(QString()), reply->text));
            }
        }
    }

    QList<StatusSubItem> subscribed;
    QStringList receipts;
    int rings = 0;
    QStringList replies;
};

class BookkeepingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        UserStore::setRootDir(dir_.path());
        Clock::setInstance(&clock_);
        store_ = UserStore::open(kAgentPin).store;
        ASSERT_TRUE(store_);
        me_ = DBHelper::createMeWithPin(*store_, kAgentPin, appPin(kAgentPin, QString())).value();
        agent_ = AgentView{kAgentPin, *me_.pin, me_.id, QString()};
        customer_ = makeUser("buyer", "买家", "waimai");
    }
    void TearDown() override {
        store_.reset();
        UserStore::setRootDir(QString());
        Clock::setInstance(nullptr);
    }

    UserDB makeUser(const QString& pin, const QString& nick, const QString& app) {
        UserDB user;
        user.pin = appPin(pin, app);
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

    // Adds the row to the partner in one save and does what that asks after the commit, as a
    // handler does; answers the stored row.
    MessageDB add(UserDB partner, MessageDB m, bool remote = false, bool leave = false) {
        bool attached = false;
        EXPECT_TRUE(store_->write([&](store::WriteContext& w) {
            partner = *w.get<UserDB>(partner.id); // the partner as the store holds it now
            const std::optional<AttachEffects> effects = partner.addLastMessage(w, m, agent_, remote, leave);
            attached = effects.has_value();
            if (effects) {
                w.afterCommit([this, partner, effects = *effects, agent = agent_] {
                    effects_.run(*store_, partner, effects, agent);
                });
            }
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
    AgentView agent_;
    Effects effects_;
    std::shared_ptr<store::Store> store_;
    UserDB me_;
    UserDB customer_;
};

TEST_F(BookkeepingTest, OwnRowIsCreatedOnce) {
    EXPECT_EQ(me_.pin, QStringLiteral("vu.ruvoziagent"));
    EXPECT_EQ(me_.rawPin, kAgentPin);
    EXPECT_EQ(me_.appID, QStringLiteral("vu.ruvozi"));
    EXPECT_NE(me_.id, 0);
    EXPECT_EQ(DBHelper::createMeWithPin(*store_, kAgentPin, *me_.pin)->id, me_.id);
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
    EXPECT_EQ(effects_.rings, 1);
    ASSERT_EQ(effects_.subscribed.size(), 1);
    EXPECT_EQ(effects_.subscribed[0].uid, QStringLiteral("buyer"));
    EXPECT_EQ(effects_.subscribed[0].app, QStringLiteral("waimai"));
    EXPECT_TRUE(effects_.receipts.isEmpty());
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
        const int ringsBefore = effects_.rings;
        const int receiptsBefore = int(effects_.receipts.size());
        agent_.shownChat = c.open ? *customer_.pin : QString();
        const MessageDB m = add(customer_, fromCustomer(c.mid, customer_), c.remote);
        EXPECT_EQ(m.readed, c.readed) << c.what;
        EXPECT_EQ(unread(customer_) - unreadBefore, c.unreadAdded) << c.what;
        EXPECT_EQ(effects_.rings - ringsBefore, c.rings) << c.what;
        EXPECT_EQ(effects_.receipts.size() - receiptsBefore, c.receipts) << c.what;
    }
    EXPECT_EQ(effects_.receipts.last(), QStringLiteral("70/buyer/waimai"));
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
    const int rings = effects_.rings;
    const MessageDB stored = add(customer_, own);
    EXPECT_EQ(reread(customer_).lastMessage, store::refTo(stored));
    EXPECT_EQ(session(customer_).isHide, false);
    EXPECT_EQ(stored.readed, true);
    EXPECT_EQ(effects_.rings, rings);
}

TEST_F(BookkeepingTest, ADuplicateIncomingRowIsNotAttachedAgain) {
    add(customer_, fromCustomer(100, customer_));
    bool attached = true;
    EXPECT_TRUE(store_->write([&](store::WriteContext& w) {
        UserDB partner = *w.get<UserDB>(customer_.id);
        MessageDB again = fromCustomer(100, customer_);
        again.showOwner = store::refTo(customer_);
        attached = partner.addLastMessage(w, again, agent_, false, false).has_value();
    }));
    EXPECT_FALSE(attached);
    EXPECT_EQ(session(customer_).unReadCount, 1);
}

// The store answers what is to be done after the commit and does none of it itself.
TEST_F(BookkeepingTest, AttachingAnswersItsEffectsAndDoesNoneOfThem) {
    setReply<ReplyLeaveDB>("暂时离开", true);
    agent_.shownChat = *customer_.pin;
    std::optional<AttachEffects> effects;
    MessageDB m = fromCustomer(100, customer_);
    EXPECT_TRUE(store_->write([&](store::WriteContext& w) {
        UserDB partner = *w.get<UserDB>(customer_.id);
        effects = partner.addLastMessage(w, m, agent_, false, false);
    }));
    ASSERT_TRUE(effects);
    ASSERT_TRUE(effects->receipt);
    EXPECT_EQ(effects->receipt->mid, 100);
    EXPECT_EQ(effects->receipt->sender, QStringLiteral("buyer"));
    EXPECT_EQ(effects->receipt->app, QStringLiteral("waimai"));
    EXPECT_TRUE(effects->alert);
    ASSERT_EQ(effects->subscribe.size(), 1);
    EXPECT_EQ(effects->subscribe[0].uid, QStringLiteral("buyer"));
    EXPECT_TRUE(effects->autoReply);
    EXPECT_EQ(store_->main().get<MessageDB>(m.id)->readed, true);
    EXPECT_EQ(unread(customer_), 0);
    EXPECT_EQ(
        effects_.rings + effects_.receipts.size() + effects_.subscribed.size() + effects_.replies.size(), 0)
        << "nothing was run";
    EXPECT_FALSE(reread(customer_).replyDate) << "the reply is only recorded when it is sent";
}

TEST_F(BookkeepingTest, AutomaticRepliesFollowTheirSwitchesThePauseAndThePresence) {
    setReply<ReplyFirstDB>("早上好", true);
    setReply<ReplyLeaveDB>("暂时离开", true);
    setReply<ReplyHuangDB>("挂起中", true);
    setMyPresence(6);

    add(customer_, fromCustomer(1, customer_));
    EXPECT_EQ(effects_.replies, QStringList{"2:buyer:早上好"}) << "first contact of the day";
    clock_.advance(200 * 1000);
    add(customer_, fromCustomer(2, customer_));
    EXPECT_EQ(effects_.replies.size(), 1) << "within 300 s of the previous reply";
    clock_.advance(200 * 1000);
    add(customer_, fromCustomer(3, customer_));
    EXPECT_EQ(effects_.replies.last(), "3:buyer:暂时离开") << "same day, agent away";

    clock_.advance(400 * 1000);
    setMyPresence(3);
    add(customer_, fromCustomer(4, customer_));
    EXPECT_EQ(effects_.replies.last(), "3:buyer:挂起中");

    clock_.advance(400 * 1000);
    setMyPresence(4);
    add(customer_, fromCustomer(5, customer_));
    EXPECT_EQ(effects_.replies.size(), 3) << "presence 4 gets no reply";

    setMyPresence(6);
    setReply<ReplyLeaveDB>("", true);
    add(customer_, fromCustomer(6, customer_));
    EXPECT_EQ(effects_.replies.size(), 3) << "an empty reply counts as off";

    const UserDB colleague = makeUser("mate", "同事", "vu.ruvozi");
    add(colleague, fromCustomer(7, colleague));
    add(customer_, fromCustomer(8, customer_), true);
    add(customer_, fromCustomer(9, customer_), false, true);
    EXPECT_EQ(effects_.replies.size(), 3) << "colleagues, history and leave messages get none";
}

TEST_F(BookkeepingTest, TheFirstReplyOfTheDayFollowsTheLocalCalendarDay) {
    setReply<ReplyFirstDB>("早上好", true);
    clock_.setNow(QDateTime(QDate(2026, 3, 2), QTime(23, 50)));
    add(customer_, fromCustomer(1, customer_));
    clock_.setNow(QDateTime(QDate(2026, 3, 2), QTime(23, 58)));
    add(customer_, fromCustomer(2, customer_));
    EXPECT_EQ(effects_.replies.size(), 1) << "same local day";
    clock_.setNow(QDateTime(QDate(2026, 3, 3), QTime(0, 1)));
    add(customer_, fromCustomer(3, customer_));
    EXPECT_EQ(effects_.replies.size(), 2) << "a new local day, more than 300 s later";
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
