#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/MessageExtendInfoDB.h"
#include "DBModel/SystemMessageDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/store/LiveResults.h"
#include "platform/store/PrivateFiles.h"
#include "testmain/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <unordered_set>

using store::key;
using store::Predicate;
using store::Ref;

namespace {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        auto result = store::Store::open(dir_.filePath("user/yq_tradeDesk.s"), UserStore::schema());
        ASSERT_TRUE(result.store) << result.error.toStdString();
        store_ = result.store;
    }

    UserDB addUser(const QString& pin, const QString& nick = QString()) {
        UserDB user;
        user.pin = pin;
        user.nick = nick.isEmpty() ? pin : nick;
        EXPECT_TRUE(store_->write([&](store::WriteContext& w) { w.insert(user); }));
        return user;
    }

    // One incoming row the way the chat handlers make it.
    static MessageDB incoming(const UserDB& partner, qint64 mid,
                              std::optional<qint64> subMsgId = std::nullopt) {
        MessageDB m;
        m.msgIdLL = mid;
        m.subMsgId = subMsgId;
        m.msgContent = QStringLiteral("m%1").arg(mid);
        m.msgDate = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + mid * 1000);
        m.sender = store::refTo(partner);
        m.showOwner = store::refTo(partner);
        m.msgReady = true;
        m.showMsg = true;
        return m;
    }

    // Saves count incoming rows of the partner in one save off the main thread, as the socket queue does.
    void insertOffMain(const UserDB& partner, qint64 firstMid, int count) {
        std::thread([&] {
            EXPECT_TRUE(store_->write([&](store::WriteContext& w) {
                for (int i = 0; i < count; ++i) {
                    MessageDB m = incoming(partner, firstMid + i);
                    w.insert(m);
                }
            }));
        }).join();
    }

    QTemporaryDir dir_;
    std::shared_ptr<store::Store> store_;
};

TEST_F(StoreTest, EntitiesRoundTripWithEveryKindOfValueAndTheirRelationships) {
    UserDB user;
    user.pin = QStringLiteral("vu.ruvozialice");
    user.rawPin = QStringLiteral("Alice");
    user.nick = QStringLiteral("爱丽丝 'quoted\" %s");
    user.isBlack = false;
    user.lastReadMsgIDLL = 9'007'199'254'740'993; // beyond double precision
    user.replyDate = QDateTime(QDate(2026, 3, 1), QTime(23, 59, 58, 123));
    MessageDB m;
    MessageExtendInfoDB card;
    ASSERT_TRUE(store_->write([&](store::WriteContext& w) {
        w.insert(user);
        m = incoming(user, 42);
        m.picWidth = 1000.5;
        w.insert(m);
        w.set(user, &UserDB::lastMessage, store::refTo(m));
        card.owerMsg = store::refTo(m);
        card.msgPId = QStringLiteral("1001");
        w.insert(card);
    }));

    auto& ctx = store_->main();
    auto read = ctx.get<UserDB>(user.id);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->nick, user.nick);
    EXPECT_EQ(read->rawPin, user.rawPin);
    EXPECT_EQ(read->isBlack, std::optional<bool>(false));
    EXPECT_EQ(read->lastReadMsgIDLL, user.lastReadMsgIDLL);
    EXPECT_EQ(read->replyDate, user.replyDate);
    EXPECT_FALSE(read->presence.has_value()) << "a value never written reads as nil";
    EXPECT_EQ(read->lastMessage, store::refTo(m));

    auto message = ctx.get(read->lastMessage);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->picWidth, std::optional<double>(1000.5));
    EXPECT_EQ(ctx.get(message->showOwner)->pin, user.pin);
    EXPECT_EQ(ctx.inverseMany(&MessageDB::showOwner, user.id).size(), 1u);
    EXPECT_EQ(ctx.inverseOne(&UserDB::lastMessage, m.id)->id, user.id);
    EXPECT_EQ(ctx.inverseOne(&MessageExtendInfoDB::owerMsg, m.id)->msgPId, QStringLiteral("1001"));

    // Removing the message clears the references to it instead of failing.
    ASSERT_TRUE(store_->write([&](store::WriteContext& w) { w.remove(m); }));
    EXPECT_FALSE(ctx.get<UserDB>(user.id)->lastMessage);
    EXPECT_FALSE(ctx.get<MessageExtendInfoDB>(card.id)->owerMsg);
}

// An update writes only the columns that differ from the stored row; every kind of
// change must still count as a difference.
TEST_F(StoreTest, UpdatesStoreEveryChangedColumnAndKeepTheRest) {
    UserDB user = addUser(QStringLiteral("vu.ruvozibob"), QStringLiteral("Bob"));
    ASSERT_TRUE(store_->write([&](store::WriteContext& w) {
        user.rawPin = QStringLiteral("Bob");
        user.lastReadMsgIDLL = 9'007'199'254'740'993;
        user.isBlack = true;
        w.update(user);
    }));
    UserDB changed = user;
    changed.nick = QStringLiteral("Bobby");          // text to another text
    changed.rawPin = std::nullopt;                   // a value back to nil
    changed.lastReadMsgIDLL = 9'007'199'254'740'992; // off by one beyond double precision
    changed.isBlack = false;                         // a flag turned off
    changed.replyDate = QDateTime::fromMSecsSinceEpoch(1'700'000'000'001); // nil to a value
    ASSERT_TRUE(store_->write([&](store::WriteContext& w) { w.update(changed); }));
    auto read = store_->main().get<UserDB>(user.id);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->nick, changed.nick);
    EXPECT_FALSE(read->rawPin.has_value());
    EXPECT_EQ(read->lastReadMsgIDLL, changed.lastReadMsgIDLL);
    EXPECT_EQ(read->isBlack, std::optional<bool>(false));
    EXPECT_EQ(read->replyDate, changed.replyDate);
    EXPECT_EQ(read->pin, user.pin);
}

// An update writes what differs from the row as the save holds it at that moment, however the row got
// there in the save: inserted, read, changed by a one-field set or by an update of several rows, or
// changed by SQLite itself when a row it references was removed and its id taken again.
TEST_F(StoreTest, AnUpdateInASaveWritesWhatDiffersFromTheRowAsTheSaveLeftIt) {
    struct Case {
        const char* what;
        // Runs in the save before the update; answers the row to update, as the caller holds it.
        std::function<MessageDB(store::WriteContext&, MessageDB stored)> before;
        std::function<void(MessageDB&)> change; // the caller's change before the update
        std::function<void(const MessageDB& read, const MessageDB& sent)> expect;
    };
    const auto sameAsSent = [](const MessageDB& read, const MessageDB& sent) {
        EXPECT_EQ(read.msgContent, sent.msgContent);
        EXPECT_EQ(read.sendState, sent.sendState);
        EXPECT_EQ(read.readed, sent.readed);
        EXPECT_EQ(read.sender.id, sent.sender.id);
    };
    const Case cases[] = {
        {"inserted in the same save",
         [](store::WriteContext& w, MessageDB m) {
             m.id = 0;
             m.msgIdLL = 900;
             w.insert(m);
             return m;
         },
         [](MessageDB& m) { m.msgContent = QStringLiteral("changed"); }, sameAsSent},
        {"read in the same save", [](store::WriteContext& w, MessageDB m) { return *w.get<MessageDB>(m.id); },
         [](MessageDB& m) { m.readed = true; }, sameAsSent},
        {"one field set, then set back by the update",
         [](store::WriteContext& w, MessageDB m) {
             (void)w.get<MessageDB>(m.id);
             MessageDB copy = m;
             w.set(copy, &MessageDB::sendState, std::optional<qint64>(7));
             return m; // the caller's copy still holds the value before the set
         },
         [](MessageDB&) {},
         [](const MessageDB& read, const MessageDB& sent) { EXPECT_EQ(read.sendState, sent.sendState); }},
        {"changed by an update of several rows, then set back by the update",
         [](store::WriteContext& w, MessageDB m) {
             (void)w.get<MessageDB>(m.id);
             w.updateWhere<MessageDB>(
                 key(&MessageDB::msgIdLL) >= qint64(1),
                 {store::assign(&MessageDB::msgContent, std::optional<QString>("bulk"))});
             return m;
         },
         [](MessageDB&) {},
         [](const MessageDB& read, const MessageDB& sent) { EXPECT_EQ(read.msgContent, sent.msgContent); }},
        {"its sender removed and the sender's id taken again",
         [](store::WriteContext& w, MessageDB m) {
             (void)w.get<MessageDB>(m.id);
             const store::ObjectId senderId = m.sender.id;
             w.remove(*w.get<UserDB>(senderId));
             UserDB again;
             again.pin = QStringLiteral("again");
             w.insert(again);
             EXPECT_EQ(again.id, senderId) << "SQLite gives the highest id again";
             return m; // still naming the sender's id, which the removal cleared in the store
         },
         [](MessageDB&) {},
         [](const MessageDB& read, const MessageDB& sent) { EXPECT_EQ(read.sender.id, sent.sender.id); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UserDB sender = addUser(QStringLiteral("sender-%1").arg(QString::fromLatin1(c.what)));
        MessageDB stored = incoming(sender, 1 + (&c - cases));
        stored.sendState = 1;
        stored.readed = false;
        ASSERT_TRUE(store_->write([&](store::WriteContext& w) { w.insert(stored); }));
        MessageDB sent;
        ASSERT_TRUE(store_->write([&](store::WriteContext& w) {
            sent = c.before(w, stored);
            c.change(sent);
            w.update(sent);
        }));
        const std::optional<MessageDB> read = store_->main().get<MessageDB>(sent.id);
        ASSERT_TRUE(read);
        c.expect(*read, sent);
    }
}

// In a save, a row found by a unique field comes from what the save knows once it read or wrote it:
// without a query, and the same as a query reads it after each kind of change the save makes.
TEST_F(StoreTest, ARowFoundByItsKeyInASaveIsWhatAQueryReads) {
    const UserDB other = addUser(QStringLiteral("other"));
    UserDB agent = addUser(QStringLiteral("agent"), QStringLiteral("Agent"));
    int statements = 0;
    store_->traceWriter([&](const char*, int) { ++statements; });
    // Every field alike, a nil text apart from an empty one.
    const auto same = [](const std::optional<UserDB>& found, const std::optional<UserDB>& read) {
        ASSERT_EQ(found.has_value(), read.has_value());
        if (!found) {
            return;
        }
        EXPECT_EQ(found->id, read->id);
        for (const auto& field : UserDB::info().fields) {
            const store::Value a = field.get(*found);
            const store::Value b = field.get(*read);
            EXPECT_EQ(a, b) << field.column.name;
            if (std::holds_alternative<QString>(a) && std::holds_alternative<QString>(b)) {
                EXPECT_EQ(std::get<QString>(a).isNull(), std::get<QString>(b).isNull()) << field.column.name;
            }
        }
    };
    // The look-up first: the query after it reads the row afresh.
    const auto check = [&](store::WriteContext& w, const QString& pin) {
        const std::optional<UserDB> found = w.findFirst(&UserDB::pin, pin);
        same(found, w.first<UserDB>(key(&UserDB::pin) == pin));
    };
    ASSERT_TRUE(store_->write([&](store::WriteContext& w) {
        ASSERT_TRUE(w.findFirst(&UserDB::pin, QStringLiteral("agent")));
        statements = 0;
        check(w, QStringLiteral("agent"));
        EXPECT_EQ(statements, 1) << "the second look-up by the key runs no query; the check's own read does";

        UserDB row = *w.findFirst(&UserDB::pin, QStringLiteral("agent"));
        w.set(row, &UserDB::presence, std::optional<qint64>(5));
        check(w, QStringLiteral("agent"));
        w.set(row, &UserDB::nick, std::optional<QString>(QString())); // a nil text reads back empty
        check(w, QStringLiteral("agent"));

        row = *w.findFirst(&UserDB::pin, QStringLiteral("agent"));
        row.sign = QStringLiteral("signed");
        w.update(row);
        check(w, QStringLiteral("agent"));

        (void)w.findFirst(&UserDB::pin, QStringLiteral("agent"));
        w.updateWhere<UserDB>(key(&UserDB::presence) >= qint64(0),
                              {store::assign(&UserDB::grade, std::optional<qint64>(3))});
        check(w, QStringLiteral("agent"));

        (void)w.findFirst(&UserDB::pin, QStringLiteral("agent"));
        w.remove(other);
        check(w, QStringLiteral("agent"));

        row = *w.findFirst(&UserDB::pin, QStringLiteral("agent"));
        row.pin = QStringLiteral("renamed");
        w.update(row);
        check(w, QStringLiteral("agent"));
        check(w, QStringLiteral("renamed"));

        // A row written with values that read back the same is found without a query too; one with a nil
        // text (it reads back empty) by a query.
        UserDB customer;
        customer.pin = QStringLiteral("customer");
        customer.nick = QStringLiteral("顾客");
        w.insert(customer);
        statements = 0;
        check(w, QStringLiteral("customer"));
        EXPECT_EQ(statements, 1) << "a row inserted with its values as they read back";
        UserDB blank;
        blank.pin = QStringLiteral("blank");
        blank.nick = QString();
        w.insert(blank);
        statements = 0;
        check(w, QStringLiteral("blank"));
        EXPECT_EQ(statements, 2) << "a row inserted with a nil text";

        // A key that is a number moves by a one-field set, the row still as read otherwise.
        LastMessageDB conversation;
        conversation.relationUser = store::refTo(row);
        w.insert(conversation);
        ASSERT_TRUE(w.findFirst(&LastMessageDB::relationUser, store::refTo(row)));
        w.set(conversation, &LastMessageDB::relationUser, store::refTo(customer));
        EXPECT_FALSE(w.findFirst(&LastMessageDB::relationUser, store::refTo(row)));
        const std::optional<LastMessageDB> moved =
            w.findFirst(&LastMessageDB::relationUser, store::refTo(customer));
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->id, conversation.id);
    }));
    store_->traceWriter({});
}

// The start of a text is read without the rest of it: cut back to a whole
// character, with the other fields of the row as stored.
TEST_F(StoreTest, TheStartOfATextComesOnWholeCharactersWithTheRestOfItsRow) {
    const UserDB partner = addUser(QStringLiteral("waimaicarol"));
    const QString text = QStringLiteral("ab") + QString(1000, QChar(0x5b57)) + QStringLiteral("😀");
    MessageDB written = incoming(partner, 7);
    written.msgContent = text;
    MessageDB none = incoming(partner, 8);
    none.msgContent = std::nullopt;
    ASSERT_TRUE(store_->write([&](store::WriteContext& w) {
        w.insert(written);
        w.insert(none);
    }));
    const struct {
        store::ObjectId id;
        int bytes;
        std::optional<QString> start;
    } cases[] = {
        {written.id, 0, QString()},
        {written.id, 2, QStringLiteral("ab")},
        {written.id, 4, QStringLiteral("ab")}, // inside the first three-byte character
        {written.id, 5, QStringLiteral("ab字")},
        {written.id, 2 + 3000 + 3, text.chopped(2)}, // inside the last, four-byte one
        {written.id, 1'000'000, text},
        {none.id, 100, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto read = store_->main().getWithTextStart(c.id, &MessageDB::msgContent, c.bytes);
        ASSERT_TRUE(read) << c.bytes;
        EXPECT_EQ(read->msgContent, c.start) << c.bytes;
        EXPECT_EQ(read->msgIdLL, c.id == written.id ? 7 : 8);
        EXPECT_EQ(read->showOwner, store::refTo(partner));
        EXPECT_EQ(read->msgDate, c.id == written.id ? written.msgDate : none.msgDate);
    }
    EXPECT_FALSE(store_->main().getWithTextStart(written.id + 100, &MessageDB::msgContent, 10));
}

// A live list that shows only the start of its texts reads each huge one cut, with its flag, and
// keeps it cut as saves change the row's other fields; short texts and rows without text come whole.
TEST_F(StoreTest, ALiveListWithATextStartReadsHugeTextsCutThroughEverySave) {
    const UserDB partner = addUser(QStringLiteral("waimaicarol"));
    const QString huge = QStringLiteral("开头") + QString(100'000, u'x');
    std::vector<MessageDB> rows;
    for (const auto& content : {std::optional<QString>(QStringLiteral("短")), std::optional<QString>(huge),
                                std::optional<QString>()}) {
        MessageDB m = incoming(partner, qint64(rows.size()) + 1);
        m.msgContent = content;
        rows.push_back(m);
    }
    ASSERT_TRUE(store_->write([&](store::WriteContext& w) {
        for (auto& m : rows) {
            w.insert(m);
        }
    }));
    store::Fetch<MessageDB> request{
        store::key(&MessageDB::showOwner) == store::refTo(partner),
        {store::asc(&MessageDB::msgIdLL)},
        0,
        std::nullopt,
        store::TextStart<MessageDB>{&MessageDB::msgContent, 7, &MessageDB::msgContentCut}};
    store::LiveResults<MessageDB> live(store_, request);
    const auto expectCut = [&](const char* when) {
        const auto& objects = live.objects();
        ASSERT_EQ(objects.size(), 3u) << when;
        EXPECT_EQ(objects[0].msgContent, QStringLiteral("短")) << when;
        EXPECT_FALSE(objects[0].msgContentCut) << when;
        EXPECT_EQ(objects[1].msgContent, QStringLiteral("开头x")) << when; // seven bytes
        EXPECT_TRUE(objects[1].msgContentCut) << when;
        EXPECT_EQ(objects[2].msgContent, std::nullopt) << when;
        EXPECT_FALSE(objects[2].msgContentCut) << when;
    };
    expectCut("read");
    ASSERT_TRUE(store_->write([&](store::WriteContext& w) {
        w.updateWhere<MessageDB>(store::key(&MessageDB::showOwner) == store::refTo(partner),
                                 {store::assign(&MessageDB::readed, std::optional<bool>(true))});
    }));
    ASSERT_EQ(live.objects().size(), 3u);
    EXPECT_EQ(live.objects()[1].readed, true);
    expectCut("after a save");
    // The store keeps the whole text.
    EXPECT_EQ(store_->main().get<MessageDB>(rows[1].id)->msgContent, huge);
}

TEST_F(StoreTest, IncomingDuplicatesAreSkippedWhileCardsOwnRowsAndOtherPartnersAreKept) {
    const UserDB alice = addUser("a");
    const UserDB bob = addUser("b");
    struct Case {
        const char* what;
        MessageDB row;
        bool stored;
    };
    std::vector<Case> cases = {
        {"first copy", incoming(alice, 7), true},
        {"same partner and number", incoming(alice, 7), false},
        {"card row of the same number", incoming(alice, 7, 1), true},
        {"second card row of the same number", incoming(alice, 7, 1), true},
        {"message row marked 2 duplicates the first copy", incoming(alice, 7, 2), false},
        {"same number, other partner", incoming(bob, 7), true},
        {"own row before its ack", incoming(alice, 0), true},
        {"another own row before its ack", incoming(alice, 0), true},
    };
    ASSERT_TRUE(store_->write([&](store::WriteContext& w) {
        for (auto& c : cases) {
            EXPECT_EQ(w.insert(c.row), c.stored) << c.what;
            EXPECT_EQ(c.row.id != 0, c.stored) << c.what;
        }
    }));
    EXPECT_EQ(store_->main().count<MessageDB>(), 6);

    // Notices: unique by server number and pin.
    SystemMessageDB notice;
    notice.msgIdLL = 5;
    notice.pin = QStringLiteral("sys");
    SystemMessageDB again = notice;
    SystemMessageDB otherPin = notice;
    otherPin.pin = QStringLiteral("sys2");
    ASSERT_TRUE(store_->write([&](store::WriteContext& w) {
        EXPECT_TRUE(w.insert(notice));
        EXPECT_FALSE(w.insert(again));
        EXPECT_TRUE(w.insert(otherPin));
    }));
}

TEST_F(StoreTest, AConflictOnAKeyFailsTheWholeSave) {
    addUser("dup");
    UserDB other;
    ASSERT_FALSE(store_->write([&](store::WriteContext& w) {
        other.pin = QStringLiteral("fresh");
        w.insert(other);
        UserDB clash;
        clash.pin = QStringLiteral("dup");
        w.insert(clash);
    }));
    EXPECT_FALSE(store_->main().findFirst(&UserDB::pin, QStringLiteral("fresh"))) << "rolled back";
    EXPECT_EQ(store_->main().count<UserDB>(), 1);
}

TEST_F(StoreTest, PredicatesSortsLimitsAndBulkUpdates) {
    const UserDB alice = addUser("vu.ruozialice");
    const UserDB bob = addUser("vu.ruozibob");
    ASSERT_TRUE(store_->write([&](store::WriteContext& w) {
        for (int i = 1; i <= 5; ++i) {
            MessageDB m = incoming(i % 2 ? alice : bob, i);
            m.msgContent = i == 3 ? std::optional<QString>() : (i == 4 ? QString("") : QString("x"));
            m.sendState = i;
            w.insert(m);
        }
    }));
    auto& ctx = store_->main();
    auto ofAlice = key(&MessageDB::showOwner, &UserDB::pin) == QStringLiteral("vu.ruozialice");
    EXPECT_EQ(ctx.count<MessageDB>(ofAlice), 3);
    EXPECT_EQ(
        ctx.count<MessageDB>(key(&MessageDB::showOwner, &UserDB::pin) != QStringLiteral("vu.ruozialice")), 2);
    EXPECT_EQ(ctx.count<MessageDB>(key(&MessageDB::msgContent).isNil()), 1);
    EXPECT_EQ(ctx.count<MessageDB>(key(&MessageDB::msgContent).isEmpty()), 2);
    EXPECT_EQ(ctx.count<MessageDB>(key(&MessageDB::msgContent).isNotEmpty() && ofAlice), 2);
    EXPECT_EQ(ctx.count<MessageDB>(key(&MessageDB::sendState) >= qint64(2) &&
                                   key(&MessageDB::sendState) < qint64(4)),
              2);
    EXPECT_EQ(
        ctx.count<MessageDB>(key(&MessageDB::msgIdLL) == qint64(1) || key(&MessageDB::msgIdLL) == qint64(2)),
        2);
    // A value that looks like SQL is only ever a value.
    EXPECT_EQ(
        ctx.count<MessageDB>(key(&MessageDB::showOwner, &UserDB::pin) == QStringLiteral("x' OR '1'='1")), 0);

    auto rows = ctx.fetch<MessageDB>(
        Predicate(), {store::asc(&MessageDB::showOwner), store::desc(&MessageDB::msgIdLL)}, 4);
    std::vector<qint64> order;
    for (const auto& r : rows) {
        order.push_back(*r.msgIdLL);
    }
    EXPECT_EQ(order, (std::vector<qint64>{5, 3, 1, 4}));

    std::vector<store::ObjectId> changed;
    ASSERT_TRUE(store_->write([&](store::WriteContext& w) {
        changed = w.updateWhere<MessageDB>(key(&MessageDB::sendState) == qint64(1) || ofAlice,
                                           {store::assign(&MessageDB::sendState, std::optional<qint64>(2))});
    }));
    EXPECT_EQ(changed.size(), 3u);
    EXPECT_EQ(ctx.count<MessageDB>(key(&MessageDB::sendState) == qint64(2)), 4);
}

// Every statement text a connection prepares stays with it: lists of every length must not each bring a
// text of their own, and the padding must not change which rows match.
TEST_F(StoreTest, ListsOfEveryLengthShareAFewStatementsAndMatchTheirOwnValues) {
    const UserDB alice = addUser("vu.ruozialice");
    ASSERT_TRUE(store_->write([&](store::WriteContext& w) {
        for (int i = 1; i <= 5; ++i) {
            MessageDB m = incoming(alice, i);
            w.insert(m);
        }
    }));
    auto& ctx = store_->main();
    std::set<std::string> texts;
    for (qint64 n = 1; n <= 300; ++n) {
        std::vector<qint64> ids;
        for (qint64 id = n; id >= 1; --id) {
            ids.push_back(id);
        }
        const Predicate listed = key(&MessageDB::msgIdLL).in(ids);
        texts.insert(listed.sql());
        ASSERT_EQ(ctx.count<MessageDB>(listed), std::min<qint64>(n, 5)) << n << " values";
    }
    EXPECT_LE(texts.size(), 10u);
    EXPECT_EQ(ctx.count<MessageDB>(key(&MessageDB::msgIdLL).in({qint64(2), qint64(4), qint64(9)})), 2);
}

TEST_F(StoreTest, KeysetPagesWalkAConversationWithoutGapsOrRepeats) {
    const UserDB alice = addUser("a");
    ASSERT_TRUE(store_->write([&](store::WriteContext& w) {
        for (int i = 1; i <= 23; ++i) {
            MessageDB m = incoming(alice, i);
            m.msgDate = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + (i / 3) * 1000); // shared dates
            if (i % 5 == 0) {
                m.subMsgId = 1;
                m.msgIdLL = i - 1;
            }
            w.insert(m);
        }
    }));
    store::Fetch<MessageDB> page{key(&MessageDB::showOwner) == store::refTo(alice),
                                 {store::desc(&MessageDB::msgDate), store::desc(&MessageDB::msgIdLL),
                                  store::desc(&MessageDB::subMsgId)},
                                 10,
                                 std::nullopt};
    auto all = store_->main().fetch<MessageDB>(page.where, page.sorts);
    std::vector<store::ObjectId> walked;
    for (;;) {
        auto rows = store_->main().fetch(page);
        for (const auto& r : rows) {
            walked.push_back(r.id);
        }
        if (rows.size() < 10) {
            break;
        }
        page.after = rows.back();
    }
    std::vector<store::ObjectId> expected;
    for (const auto& r : all) {
        expected.push_back(r.id);
    }
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(walked.size(), 23u);
}

TEST_F(StoreTest, LiveResultsReportTheChangesOfSavesFromAnotherThread) {
    const UserDB alice = addUser("a");
    store::Fetch<MessageDB> request{key(&MessageDB::showOwner, &UserDB::pin) == QStringLiteral("a"),
                                    {store::asc(&MessageDB::msgIdLL)},
                                    0,
                                    std::nullopt};
    store::LiveResults<MessageDB> live(store_, request);
    std::vector<store::ResultChanges> reports;
    live.setOnChange([&](const store::ResultChanges& c) { reports.push_back(c); });

    auto writeOffMain = [&](const std::function<void(store::WriteContext&)>& block) {
        // A plain thread, joined: ThreadSanitizer sees that join, which QThread::wait() does out of its
        // sight.
        std::thread writer([&] { EXPECT_TRUE(store_->write(block)); });
        writer.join();
        const size_t before = reports.size();
        ASSERT_TRUE(testsupport::waitUntil([&] { return reports.size() > before; }));
    };

    MessageDB m1 = incoming(alice, 10);
    MessageDB m2 = incoming(alice, 20);
    MessageDB m3 = incoming(alice, 30);
    writeOffMain([&](store::WriteContext& w) {
        w.insert(m1);
        w.insert(m2);
        w.insert(m3);
    });
    EXPECT_EQ(reports.back().inserted, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(live.objects().size(), 3u);

    writeOffMain([&](store::WriteContext& w) { w.set(m2, &MessageDB::readed, std::optional<bool>(true)); });
    EXPECT_EQ(reports.back().updated, (std::vector<int>{1}));
    EXPECT_TRUE(reports.back().moved.empty());
    EXPECT_EQ(live.objects()[1].readed, std::optional<bool>(true));

    writeOffMain([&](store::WriteContext& w) { w.set(m1, &MessageDB::msgIdLL, std::optional<qint64>(40)); });
    ASSERT_EQ(reports.back().moved.size(), 1u);
    EXPECT_EQ(reports.back().moved[0], std::make_pair(0, 2));

    writeOffMain([&](store::WriteContext& w) { w.remove(m3); });
    EXPECT_EQ(reports.back().deleted, (std::vector<int>{1}));
    EXPECT_EQ(live.objects().size(), 2u);

    // A change to the user the condition goes through also re-runs the query.
    writeOffMain([&](store::WriteContext& w) {
        UserDB renamed = alice;
        w.set(renamed, &UserDB::pin, std::optional<QString>(QStringLiteral("b")));
    });
    EXPECT_EQ(reports.back().deleted.size(), 2u);
    EXPECT_TRUE(live.objects().empty());
}

TEST_F(StoreTest, SavesOffTheMainThreadWhileItIsBusyAreToldInOneRoundInCommitOrderEachChangeOnce) {
    const UserDB alice = addUser("a");
    store::LiveResults<MessageDB> live(
        store_,
        {key(&MessageDB::showOwner) == store::refTo(alice), {store::asc(&MessageDB::msgIdLL)}, 0, {}});
    std::vector<store::ResultChanges> reports;
    live.setOnChange([&](const store::ResultChanges& c) { reports.push_back(c); });
    std::vector<store::StoreChanges> rounds;
    const int token = store_->addObserver([&](const store::StoreChanges& c) { rounds.push_back(c); });

    MessageDB m1 = incoming(alice, 10);
    MessageDB m2 = incoming(alice, 20);
    MessageDB m3 = incoming(alice, 30);
    // Three saves on the socket queue while the main thread runs no events, as in a burst it cannot keep up
    // with.
    ASSERT_TRUE(testsupport::runOnSocketQueueWhileMainIsBusy([&] {
        EXPECT_TRUE(store_->write([&](store::WriteContext& w) { w.insert(m1); }));
        EXPECT_TRUE(store_->write([&](store::WriteContext& w) {
            w.insert(m2);
            w.set(m1, &MessageDB::readed, std::optional<bool>(true));
        }));
        EXPECT_TRUE(store_->write([&](store::WriteContext& w) {
            w.set(m1, &MessageDB::readed, std::optional<bool>(false));
            w.insert(m3);
        }));
    }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !rounds.empty(); }));
    ASSERT_TRUE(testsupport::drainQueues());
    using Kind = store::StoreChanges::Kind;
    const auto listed = [](const store::StoreChanges& c) {
        std::vector<std::pair<store::ObjectId, Kind>> out;
        for (const auto& change : c.changes) {
            EXPECT_EQ(change.table, MessageDB::entityName);
            out.emplace_back(change.id, change.kind);
        }
        return out;
    };
    ASSERT_EQ(rounds.size(), 1u);
    EXPECT_EQ(listed(rounds[0]), (std::vector<std::pair<store::ObjectId, Kind>>{{m1.id, Kind::Inserted},
                                                                                {m2.id, Kind::Inserted},
                                                                                {m1.id, Kind::Updated},
                                                                                {m3.id, Kind::Inserted}}));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].inserted, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(live.objects().size(), 3u);
    EXPECT_EQ(live.objects()[0].readed, std::optional<bool>(false));

    // A save on the main thread is told at once, and one off it in a round of its own.
    ASSERT_TRUE(store_->write(
        [&](store::WriteContext& w) { w.set(m2, &MessageDB::readed, std::optional<bool>(true)); }));
    ASSERT_EQ(rounds.size(), 2u);
    EXPECT_EQ(listed(rounds[1]), (std::vector<std::pair<store::ObjectId, Kind>>{{m2.id, Kind::Updated}}));
    std::thread([&] { EXPECT_TRUE(store_->write([&](store::WriteContext& w) { w.remove(m3); })); }).join();
    ASSERT_TRUE(testsupport::waitUntil([&] { return rounds.size() == 3; }));
    EXPECT_EQ(listed(rounds[2]), (std::vector<std::pair<store::ObjectId, Kind>>{{m3.id, Kind::Deleted}}));
    EXPECT_EQ(live.objects().size(), 2u);
    store_->removeObserver(token);
}

// A backlog more than the observers take in within a few milliseconds is told in rounds of what they take
// in: in commit order, each change once, and what came to the main thread meanwhile (a tap) is taken up
// between two rounds, not after the last.
TEST_F(StoreTest, ABacklogOfSavesIsToldInShortRoundsInCommitOrderWithTheMainThreadFreeBetweenThem) {
    const UserDB alice = addUser("a");
    std::vector<std::vector<store::ObjectId>> rounds;
    // An observer that takes a while over each change, as a chat laying out its new rows does.
    const int token = store_->addObserver([&](const store::StoreChanges& c) {
        std::vector<store::ObjectId> ids;
        for (const auto& change : c.changes) {
            ids.push_back(change.id);
        }
        rounds.push_back(std::move(ids));
        std::this_thread::sleep_for(std::chrono::milliseconds(2) * c.changes.size());
    });
    // The first round shows what a change costs the observers.
    insertOffMain(alice, 1, 8);
    ASSERT_TRUE(testsupport::waitUntil([&] { return rounds.size() == 1; }));

    std::vector<store::ObjectId> inserted;
    std::optional<size_t> toldAtTap;
    const auto toldSoFar = [&] {
        size_t told = 0;
        for (size_t i = 1; i < rounds.size(); ++i) {
            told += rounds[i].size();
        }
        return told;
    };
    ASSERT_TRUE(testsupport::runOnSocketQueueWhileMainIsBusy([&] {
        for (int save = 0; save < 3; ++save) {
            EXPECT_TRUE(store_->write([&](store::WriteContext& w) {
                for (int i = 0; i < 40; ++i) {
                    MessageDB m = incoming(alice, 100 + save * 40 + i);
                    w.insert(m);
                    inserted.push_back(m.id);
                }
            }));
        }
        dispatch::runOnMain([&] { toldAtTap = toldSoFar(); });
    }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return toldSoFar() >= inserted.size(); }));
    ASSERT_TRUE(testsupport::drainQueues());
    store_->removeObserver(token);
    std::vector<store::ObjectId> told;
    for (size_t i = 1; i < rounds.size(); ++i) {
        // A round takes the observers about 8 ms: four changes here, so the fewest a round tells.
        EXPECT_LE(rounds[i].size(), 16u) << i;
        told.insert(told.end(), rounds[i].begin(), rounds[i].end());
    }
    EXPECT_EQ(told, inserted);
    ASSERT_TRUE(toldAtTap.has_value());
    EXPECT_LT(*toldAtTap, inserted.size()) << "the tap waited for the whole backlog";
}

// What a change costs the observers differs between a backlog's stretches: a chat lays out its own new rows,
// while other conversations' rows cost it little. However the rounds before went, the dear changes of a
// backlog hold the main thread for a few of them at a time, never for the whole stretch.
TEST_F(StoreTest, ABacklogsDearChangesAreToldAFewBetweenTwoTapsWhateverCameBefore) {
    struct Case {
        const char* what;
        int timed; // dear changes told in a round of their own first
        int cheap; // then one backlog of this many cheap changes,
        int dear;  // and this many dear ones after them
        int most;  // the most dear changes told with no tap between them
    };
    const Case cases[] = {
        // Nothing timed yet: the first slice's worth.
        {"a first backlog into a fresh store", 0, 0, 200, 64},
        // A long cheap stretch leaves the slices as small as the timed round made them: the fewest.
        {"a dear stretch after a long cheap one", 8, 400, 100, 16},
    };
    int storeNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto opened = store::Store::open(
            dir_.filePath(QStringLiteral("case%1/yq_tradeDesk.s").arg(++storeNumber)), UserStore::schema());
        ASSERT_TRUE(opened.store) << opened.error.toStdString();
        store_ = opened.store;
        const UserDB alice = addUser("a");
        int taps = 0; // main thread only
        struct Told {
            int tapsBefore;
            int dear;
        };
        std::vector<Told> told;
        // Messages cost the observer 2 ms each, users nothing. A tap comes while it works: it is taken up
        // once the round ends.
        const int token = store_->addObserver([&](const store::StoreChanges& changes) {
            const int dear =
                int(std::count_if(changes.changes.begin(), changes.changes.end(),
                                  [](const auto& change) { return change.table == MessageDB::entityName; }));
            told.push_back({taps, dear});
            dispatch::runOnMain([&taps] { ++taps; });
            std::this_thread::sleep_for(std::chrono::milliseconds(2) * dear);
        });
        if (c.timed > 0) {
            insertOffMain(alice, 1, c.timed);
            ASSERT_TRUE(testsupport::waitUntil([&] { return told.size() == 1; }));
        }
        const size_t backlogFrom = told.size();
        ASSERT_TRUE(testsupport::runOnSocketQueueWhileMainIsBusy([&] {
            if (c.cheap > 0) {
                EXPECT_TRUE(store_->write([&](store::WriteContext& w) {
                    for (int i = 0; i < c.cheap; ++i) {
                        UserDB user;
                        user.pin = QStringLiteral("cheap%1").arg(i);
                        w.insert(user);
                    }
                }));
            }
            EXPECT_TRUE(store_->write([&](store::WriteContext& w) {
                for (int i = 0; i < c.dear; ++i) {
                    MessageDB m = incoming(alice, 100 + i);
                    w.insert(m);
                }
            }));
        }));
        const auto dearTold = [&] {
            int sum = 0;
            for (size_t i = backlogFrom; i < told.size(); ++i) {
                sum += told[i].dear;
            }
            return sum;
        };
        const bool allTold = testsupport::waitUntil([&] { return dearTold() >= c.dear; });
        store_->removeObserver(token);
        ASSERT_TRUE(testsupport::drainQueues());
        ASSERT_TRUE(allTold);
        EXPECT_EQ(dearTold(), c.dear);
        std::map<int, int> dearBetweenTaps;
        for (size_t i = backlogFrom; i < told.size(); ++i) {
            dearBetweenTaps[told[i].tapsBefore] += told[i].dear;
        }
        for (const auto& [tapsBefore, dear] : dearBetweenTaps) {
            EXPECT_LE(dear, c.most) << "after tap " << tapsBefore;
        }
    }
}

TEST(StoreDiff, MovesAreTheObjectsOutsideTheLongestKeptOrderAndRowsSameAtBothEndsStay) {
    struct Case {
        const char* what;
        std::vector<store::ObjectId> before;
        std::vector<store::ObjectId> after;
        std::unordered_set<store::ObjectId> updatedIds;
        std::vector<int> deleted;
        std::vector<int> inserted;
        std::vector<std::pair<int, int>> moved;
        std::vector<int> updated;
    };
    const std::vector<Case> cases{
        {"reordered throughout", {1, 2, 3, 4, 5}, {2, 3, 6, 4, 1}, {3}, {4}, {2}, {{0, 4}}, {1}},
        {"added at the end", {1, 2, 3}, {1, 2, 3, 4, 5}, {2}, {}, {3, 4}, {}, {1}},
        {"removed at the start", {1, 2, 3}, {2, 3}, {3}, {0}, {}, {}, {1}},
        {"two swapped between kept ends",
         {1, 2, 3, 4, 5, 6},
         {1, 2, 4, 3, 5, 6},
         {1, 6},
         {},
         {},
         {{2, 3}},
         {0, 5}},
        {"one replaced in the middle", {1, 2, 3, 4}, {1, 2, 7, 4}, {4}, {2}, {2}, {}, {3}},
        {"nothing changed", {1, 2, 3}, {1, 2, 3}, {}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const store::ResultChanges diff = store::diffResults(c.before, c.after, c.updatedIds);
        EXPECT_EQ(diff.deleted, c.deleted);
        EXPECT_EQ(diff.inserted, c.inserted);
        EXPECT_EQ(diff.moved, c.moved);
        EXPECT_EQ(diff.updated, c.updated);
    }
}

// CTest runs this program in a zone with half-hour daylight saving changes; in a zone without changes the
// cases reduce to the mid-year instants.
TEST(StoreDates, ADateReadBackShowsTheDevicesWallClockOnBothSidesOfEveryOffsetChange) {
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime from(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime to(QDate(2028, 1, 1), QTime(0, 0), Qt::UTC);
    std::vector<qint64> instants{QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch(),
                                 QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch()};
    for (const QTimeZone::OffsetData& change : zone.transitions(from, to)) {
        const qint64 at = change.atUtc.toMSecsSinceEpoch();
        instants.insert(instants.end(), {at - 3'600'000, at - 1, at, at + 1, at + 3'600'000});
    }
    // Read forwards, backwards (a chat pages back in time) and jumping between years.
    std::vector<qint64> order = instants;
    std::sort(order.begin(), order.end());
    std::vector<qint64> reads = order;
    reads.insert(reads.end(), order.rbegin(), order.rend());
    for (size_t i = 0; i < order.size(); ++i) {
        reads.push_back(order[i % 2 == 0 ? i / 2 : order.size() - 1 - i / 2]);
    }
    for (const qint64 ms : reads) {
        const QDateTime expected = QDateTime::fromMSecsSinceEpoch(ms, zone);
        const QDateTime read = store::dateFromStore(ms);
        SCOPED_TRACE(expected.toString(Qt::ISODateWithMs).toStdString());
        EXPECT_EQ(read.toMSecsSinceEpoch(), ms);
        EXPECT_EQ(read.date(), expected.date());
        EXPECT_EQ(read.time(), expected.time());
        EXPECT_EQ(read.offsetFromUtc(), expected.offsetFromUtc());
    }
}

TEST(StoreFile, MigrationFromAnOlderSchemaKeepsItsRows) {
    QTemporaryDir dir;
    const QString path = dir.filePath("old.s");
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE UserDB (id INTEGER PRIMARY KEY, pin TEXT, nick TEXT)");
        db.exec("CREATE TABLE MessageDB (id INTEGER PRIMARY KEY, msgIdLL INTEGER, msgContent TEXT, showOwner "
                "INTEGER)");
        db.exec("INSERT INTO UserDB (id, pin, nick) VALUES (1, 'vu.ruozia', 'A')");
        db.exec("INSERT INTO MessageDB (msgIdLL, msgContent, showOwner) VALUES (5, 'kept', 1)");
    }
    auto result = store::Store::open(path, UserStore::schema());
    ASSERT_TRUE(result.store) << result.error.toStdString();
    auto& ctx = result.store->main();
    auto m = ctx.first<MessageDB>(key(&MessageDB::showOwner, &UserDB::pin) == QStringLiteral("vu.ruozia"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->msgContent, QStringLiteral("kept"));
    EXPECT_FALSE(m->msgDate.has_value());
    ASSERT_TRUE(result.store->write([&](store::WriteContext& w) {
        w.set(*m, &MessageDB::msgDate, std::optional<QDateTime>(QDateTime::currentDateTime()));
    }));
    SQLite::Database check(path.toStdString());
    EXPECT_EQ(check.execAndGet("PRAGMA user_version").getInt(), UserStore::schema().version);
    EXPECT_EQ(check.execAndGet("PRAGMA journal_mode").getString(), "wal");
}

TEST(StoreFile, AFileThatIsNotAStoreIsReportedAndLeftUntouched) {
    QTemporaryDir dir;
    const QString path = dir.filePath("yq_tradeDesk.s");
    QByteArray bytes;
    for (int i = 0; i < 8192; ++i) {
        bytes.append(char(i * 7));
    }
    struct Case {
        const char* what;
        QByteArray content;
    };
    for (const Case& c : {Case{"random bytes", bytes},
                          Case{"a damaged store", QByteArray("SQLite format 3\0", 16) + bytes}}) {
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.content);
        }
        auto result = store::Store::open(path, UserStore::schema());
        EXPECT_FALSE(result.store) << c.what;
        EXPECT_FALSE(result.error.isEmpty()) << c.what;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.content) << c.what;
    }
}

TEST(StoreFile, TheAgentsStoreAndMediaAreForTheOwnerOnly) {
    constexpr QFile::Permissions kFile = QFile::ReadOwner | QFile::WriteOwner;
    constexpr QFile::Permissions kFolder = kFile | QFile::ExeOwner;
    // Only the bits for owner, group and others: Qt adds the "user" copies of the owner's.
    auto mode = [](const QString& path) {
        return QFileInfo(path).permissions() &
               (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    };
    QTemporaryDir dir;
    UserStore::setRootDir(dir.filePath(QStringLiteral("root")));
    auto store = UserStore::open(QStringLiteral("Agent")).store;
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->write([](store::WriteContext& w) {
        UserDB user;
        user.pin = QStringLiteral("vu.ruozia");
        w.insert(user);
    }));
    const QString file =
        dir.filePath(QStringLiteral("root/") + UserStore::storeRelativePath(QStringLiteral("Agent")));
    for (const QString& path : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")}) {
        ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_EQ(mode(path), kFile) << path.toStdString();
    }
    EXPECT_EQ(mode(QFileInfo(file).absolutePath()), kFolder);
    EXPECT_EQ(mode(dir.filePath(QStringLiteral("root"))), kFolder);
    UserStore::createPath(QStringLiteral("Agent"));
    for (const QString& path :
         {UserStore::picDir(QStringLiteral("Agent")), UserStore::voiceDir(QStringLiteral("Agent"))}) {
        EXPECT_EQ(mode(path), kFolder) << path.toStdString();
    }
    store.reset();

    // A store made readable by others before is made private when it opens again.
    ASSERT_TRUE(QFile::setPermissions(file, kFile | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(UserStore::open(QStringLiteral("Agent")).store);
    EXPECT_EQ(mode(file), kFile);
    UserStore::setRootDir(QString());
}

// An earlier build left the agent's folders 0755 and his pictures 0644; nothing
// rewrote them until a new file came. Opening his store closes them all; a link
// to a file elsewhere is neither followed nor changed.
TEST(StoreFile, AnAgentsFoldersLeftOpenBeforeAreClosedWhenHisStoreOpens) {
    constexpr QFile::Permissions kFile = QFile::ReadOwner | QFile::WriteOwner;
    constexpr QFile::Permissions kFolder = kFile | QFile::ExeOwner;
    constexpr QFile::Permissions kOpenFile = kFile | QFile::ReadGroup | QFile::ReadOther;
    constexpr QFile::Permissions kOpenFolder =
        kFolder | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    auto mode = [](const QString& path) {
        return QFileInfo(path).permissions() &
               (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    };
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("root"));
    const QString pin = QStringLiteral("Agent");
    const QString media = root + QLatin1Char('/') + UserStore::pinToDirName(pin);
    const QString storeFolder =
        QFileInfo(root + QLatin1Char('/') + UserStore::storeRelativePath(pin)).absolutePath();
    const QStringList folders{media, media + QStringLiteral("/picPath"), media + QStringLiteral("/voicePath"),
                              storeFolder};
    const QStringList files{media + QStringLiteral("/picPath/a.jpg"),
                            media + QStringLiteral("/voicePath/b.wav"),
                            storeFolder + QStringLiteral("/notes.txt")};
    for (const QString& folder : folders) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::setPermissions(folder, kOpenFolder));
    }
    const QString outside = dir.filePath(QStringLiteral("outside.jpg"));
    for (const QString& path : files + QStringList{outside}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        ASSERT_TRUE(QFile::setPermissions(path, kOpenFile));
    }
    ASSERT_TRUE(QFile::link(outside, media + QStringLiteral("/picPath/link.jpg")));

    UserStore::setRootDir(root);
    EXPECT_TRUE(UserStore::open(pin).store);
    UserStore::setRootDir(QString());
    for (const QString& folder : folders) {
        EXPECT_EQ(mode(folder), kFolder) << folder.toStdString();
    }
    for (const QString& file : files) {
        EXPECT_EQ(mode(file), kFile) << file.toStdString();
    }
    EXPECT_EQ(mode(outside), kOpenFile);
}

// The app's folders as the app lays them out, under a temporary folder for the
// life of this: the data root, the cache and the settings, each in the
// organisation's folder. What was set before comes back after.
class AppFoldersUnder {
public:
    static inline const QString kOrganisation = QStringLiteral("QwShopDeskMaker");

    explicit AppFoldersUnder(const QTemporaryDir& dir)
        : savedRoot_(UserStore::rootDir()), savedOrganisation_(QCoreApplication::organizationName()),
          savedCache_(qgetenv("XDG_CACHE_HOME")), savedConfig_(qgetenv("XDG_CONFIG_HOME")) {
        QCoreApplication::setOrganizationName(kOrganisation);
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        UserStore::setRootDir(dir.filePath(
            QStringLiteral("data/%1/%2").arg(kOrganisation, QCoreApplication::applicationName())));
    }
    ~AppFoldersUnder() {
        UserStore::setRootDir(savedRoot_);
        QCoreApplication::setOrganizationName(savedOrganisation_);
        qputenv("XDG_CACHE_HOME", savedCache_);
        qputenv("XDG_CONFIG_HOME", savedConfig_);
    }
    AppFoldersUnder(const AppFoldersUnder&) = delete;
    AppFoldersUnder& operator=(const AppFoldersUnder&) = delete;

private:
    QString savedRoot_;
    QString savedOrganisation_;
    QByteArray savedCache_;
    QByteArray savedConfig_;
};

// A profile brought into line at a start and opened to others since (put back
// from a copy, copied, opened with chmod): the stamp of that first walk no
// longer vouches for it. The agent's folders and files are closed again when
// his store opens, and the next start closes the rest.
TEST(StoreFile, AProfileOpenedAfterItsFirstWalkIsClosedAgain) {
    constexpr QFile::Permissions kFile = QFile::ReadOwner | QFile::WriteOwner;
    constexpr QFile::Permissions kFolder = kFile | QFile::ExeOwner;
    constexpr QFile::Permissions kOpenFile = kFile | QFile::ReadGroup | QFile::ReadOther;
    constexpr QFile::Permissions kOpenFolder =
        kFolder | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    constexpr QFile::Permissions kModeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                             QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const auto mode = [](const QString& path) { return QFileInfo(path).permissions() & kModeBits; };
    const struct {
        const char* how;
        bool topOpened;   // the organisation's folder, which holds the stamp
        bool stampOpened; // the stamp of the first walk
    } cases[] = {
        {"chmod -R go+rX over the whole tree", true, true},
        {"put back from a copy into the folder that was there", false, true},
        {"the folder and the agent's opened, the stamp left as it was", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        QTemporaryDir dir;
        const AppFoldersUnder appFolders(dir);
        const QString pin = QStringLiteral("Agent");
        // A start and a sign-in that brought the profile into line and stamped it.
        ASSERT_TRUE(UserStore::open(pin).store);
        UserStore::createPath(pin);
        const QString picture = UserStore::picDir(pin) + QStringLiteral("a.jpg");
        ASSERT_TRUE(store::writePrivateFile(picture, "jpg"));
        UserStore::makeAppFoldersPrivate();
        const QString top = QFileInfo(UserStore::rootDir()).absolutePath();
        const QString stamp = top + QStringLiteral("/.private-modes");
        ASSERT_TRUE(QFileInfo::exists(stamp));

        const QString storeFolder =
            QFileInfo(UserStore::rootDir() + QLatin1Char('/') + UserStore::storeRelativePath(pin))
                .absolutePath();
        const QStringList agentsFolders{UserStore::accountDirs(pin).last(), UserStore::picDir(pin),
                                        UserStore::voiceDir(pin), storeFolder};
        const QString notes = storeFolder + QStringLiteral("/notes.txt");
        ASSERT_TRUE(store::writePrivateFile(notes, "notes"));
        for (const QString& folder : agentsFolders + QStringList{UserStore::rootDir()}) {
            ASSERT_TRUE(QFile::setPermissions(folder, kOpenFolder));
        }
        for (const QString& file : {picture, notes}) {
            ASSERT_TRUE(QFile::setPermissions(file, kOpenFile));
        }
        if (c.topOpened) {
            ASSERT_TRUE(QFile::setPermissions(top, kOpenFolder));
        }
        if (c.stampOpened) {
            ASSERT_TRUE(QFile::setPermissions(stamp, kOpenFile));
        }

        // The agent signs in again.
        ASSERT_TRUE(UserStore::open(pin).store);
        for (const QString& folder : agentsFolders) {
            EXPECT_EQ(mode(folder), kFolder) << folder.toStdString();
        }
        for (const QString& file : {picture, notes}) {
            EXPECT_EQ(mode(file), kFile) << file.toStdString();
        }

        // The next start.
        UserStore::makeAppFoldersPrivate();
        for (const QString& folder : {top, UserStore::rootDir()}) {
            EXPECT_EQ(mode(folder), kFolder) << folder.toStdString();
        }
        EXPECT_EQ(mode(stamp), kFile);
    }
}

// An earlier build left the app's folders 0755 and its files 0644: the data root,
// the picture cache and the settings, with the organisation's folder above each.
// Start-up closes them all.
TEST(StoreFile, TheAppsFoldersLeftOpenBeforeAreClosedAtStart) {
    constexpr QFile::Permissions kFile = QFile::ReadOwner | QFile::WriteOwner;
    constexpr QFile::Permissions kFolder = kFile | QFile::ExeOwner;
    constexpr QFile::Permissions kModeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                             QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QTemporaryDir dir;
    const AppFoldersUnder appFolders(dir);
    const QString org = AppFoldersUnder::kOrganisation;
    const QString app = QCoreApplication::applicationName();

    QStringList folders;
    for (const char* kind : {"data", "cache", "config"}) {
        folders << dir.filePath(QStringLiteral("%1/%2").arg(QLatin1String(kind), org))
                << dir.filePath(QStringLiteral("%1/%2/%3").arg(QLatin1String(kind), org, app));
    }
    const QString account = UserStore::rootDir() + QStringLiteral("/0a1b2c/picPath");
    const QString images = dir.filePath(QStringLiteral("cache/%1/%2/images").arg(org, app));
    folders << account << images;
    const QStringList files{account + QStringLiteral("/a.jpg"), images + QStringLiteral("/d41d8c"),
                            dir.filePath(QStringLiteral("config/%1/%2/UserDefaults.ini").arg(org, app))};
    for (const QString& folder : folders) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::setPermissions(folder, kFolder | QFile::ReadGroup | QFile::ExeGroup |
                                                      QFile::ReadOther | QFile::ExeOther));
    }
    for (const QString& path : files) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        ASSERT_TRUE(QFile::setPermissions(path, kFile | QFile::ReadGroup | QFile::ReadOther));
    }

    ASSERT_TRUE(QFile::setPermissions(dir.filePath(QStringLiteral("cache")),
                                      kFolder | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::ExeOther));

    UserStore::makeAppFoldersPrivate();

    for (const QString& folder : folders) {
        EXPECT_EQ(QFileInfo(folder).permissions() & kModeBits, kFolder) << folder.toStdString();
    }
    for (const QString& file : files) {
        EXPECT_EQ(QFileInfo(file).permissions() & kModeBits, kFile) << file.toStdString();
    }
    // The folder that holds the organisation's is not the app's to close.
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("cache"))).permissions() & QFile::ReadOther);

    // Brought into line once: the next starts walk none of the folders that only grow (what this build
    // makes is private from its creation), so a file another program opened since stays as it is.
    ASSERT_TRUE(QFile::setPermissions(files.first(), kFile | QFile::ReadOther));
    UserStore::makeAppFoldersPrivate();
    EXPECT_EQ(QFileInfo(files.first()).permissions() & kModeBits, kFile | QFile::ReadOther);
}

// Media and screenshots are written whole over what was there, and are the
// owner's alone whatever the old file's mode or the process's umask.
TEST(StoreFile, APrivateFileIsWrittenWholeAndForTheOwnerOnly) {
    constexpr QFile::Permissions kFile = QFile::ReadOwner | QFile::WriteOwner;
    constexpr QFile::Permissions kModeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                             QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QTemporaryDir dir;
    const struct {
        const char* what;
        std::optional<QFile::Permissions> before; // none: no file yet
    } cases[] = {
        {"a new file", std::nullopt},
        {"over a file readable by all", kFile | QFile::ReadGroup | QFile::ReadOther},
        {"over a file writable by all", kModeBits & ~(QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther)},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("f%1.png").arg(++n));
        if (c.before) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old content, longer than the new");
            old.close();
            ASSERT_TRUE(QFile::setPermissions(path, *c.before));
        }
        ASSERT_TRUE(store::writePrivateFile(path, "new")) << c.what;
        EXPECT_EQ(QFileInfo(path).permissions() & kModeBits, kFile) << c.what;
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), QByteArray("new")) << c.what;
    }
    // Nowhere to write: false, and nothing is left behind.
    EXPECT_FALSE(store::writePrivateFile(dir.filePath(QStringLiteral("missing/f.png")), "new"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST(StoreFile, EachPinHasAFileAndMediaFoldersOfItsOwn) {
    QTemporaryDir dir;
    UserStore::setRootDir(dir.path());
    EXPECT_EQ(UserStore::storeRelativePath(""), QStringLiteral("160901_default/yq_tradeDesk.s"));
    EXPECT_EQ(UserStore::storeRelativePath("Agent"),
              QStringLiteral("160901_%1/yq_tradeDesk.s").arg(UserStore::pinToDirName("Agent")));
    EXPECT_NE(UserStore::storeRelativePath("Agent"), UserStore::storeRelativePath("agent"));
    EXPECT_EQ(UserStore::pinToDirName("abc"), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));

    ASSERT_TRUE(UserStore::open("Agent").store);
    ASSERT_TRUE(UserStore::open("other").store);
    EXPECT_TRUE(QFile::exists(dir.filePath(UserStore::storeRelativePath("Agent"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(UserStore::storeRelativePath("other"))));

    UserStore::createPath("Agent");
    const QString jpg = UserStore::guidJpgFilePath("Agent");
    EXPECT_TRUE(jpg.startsWith(UserStore::picDir("Agent")));
    EXPECT_TRUE(jpg.endsWith(".jpg"));
    EXPECT_NE(jpg, UserStore::guidJpgFilePath("Agent"));
    EXPECT_TRUE(QFileInfo(UserStore::voiceDir("Agent")).isDir());
    UserStore::setRootDir(QString());
}

} // namespace

// The main context's connection runs without SQLite's own lock, so it refuses every thread but the main
// one; saves go on from any thread and the main thread reads them.
TEST_F(StoreTest, TheMainContextRefusesReadsOffTheMainThread) {
    addUser(QStringLiteral("vu.ruvozialice"));
    store::Context& main = store_->main();
    QStringList lines;
    Log::setSink([&](const QString& line) { lines << line; });
    qint64 counted = -1;
    std::thread other([&] {
        // Refused before SQLite is touched: logged, and no answer.
        counted = main.count<UserDB>();
        addUser(QStringLiteral("vu.ruvozibob"));
    });
    other.join();
    Log::setSink({});
    EXPECT_EQ(counted, 0);
    EXPECT_EQ(lines.filter(QStringLiteral("the main context reads on the main thread only")).size(), 1)
        << lines.join('\n').toStdString();
    EXPECT_EQ(main.count<UserDB>(), 2);
}

TEST_F(StoreTest, AfterCommitWaitsForTheOutermostSaveOfItsOwnThread) {
    QStringList events;
    auto countUsers = [&] {
        return store_->main().count<UserDB>(store::key(&UserDB::pin) == QStringLiteral("after-commit"));
    };
    // Outside a save: at once.
    store_->afterCommit([&] { events << "alone"; });
    EXPECT_EQ(events, QStringList{"alone"});

    // Inside nested saves: after the outermost commit, when the row is there for every reader.
    events.clear();
    EXPECT_TRUE(store_->write([&](store::WriteContext&) {
        EXPECT_TRUE(store_->write([&](store::WriteContext& w) {
            UserDB user;
            user.pin = QStringLiteral("after-commit");
            w.insert(user);
            store_->afterCommit([&] { events << QStringLiteral("committed %1").arg(countUsers()); });
        }));
        events << "inner save returned";
        // Another thread has no save open: its block runs at once, on that thread.
        std::thread other([&] { store_->afterCommit([&] { events << "other thread"; }); });
        other.join();
    }));
    EXPECT_EQ(events, (QStringList{"inner save returned", "other thread", "committed 1"}));

    // A save that fails never runs it.
    events.clear();
    EXPECT_FALSE(store_->write([&](store::WriteContext&) {
        store_->afterCommit([&] { events << "never"; });
        throw std::runtime_error("disk gone");
    }));
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(StoreTest, TheDuplicateTestOfAnIncomingMessageLooksUpTheUniqueIndexWhateverTheHistory) {
    const UserDB deep = addUser("deep");
    const UserDB fresh = addUser("fresh");
    constexpr int kHistory = 5000;
    ASSERT_TRUE(store_->write([&](store::WriteContext& w) {
        for (int i = 1; i <= kHistory; ++i) {
            MessageDB m =
                incoming(deep, i % 4 == 0 ? 0 : i, i % 9 == 0 ? std::optional<qint64>(1) : std::nullopt);
            w.insert(m);
        }
        MessageDB one = incoming(fresh, 1);
        w.insert(one);
    }));

    std::vector<std::pair<std::string, int>> runs; // statement text and the steps it took
    store_->traceWriter([&](const char* sql, int steps) { runs.emplace_back(sql, steps); });
    struct Case {
        const char* what;
        const UserDB& partner;
        qint64 mid;
        bool found;
    };
    const Case cases[] = {
        {"stored, deep history", deep, 4999, true},
        {"not stored, deep history", deep, kHistory + 1, false},
        {"only a card row has the number", deep, 4995, false},
        {"number 0 is never an incoming row", deep, 0, false},
        {"stored, short history", fresh, 1, true},
        {"not stored, short history", fresh, 2, false},
    };
    for (const Case& c : cases) {
        runs.clear();
        bool found = false;
        ASSERT_TRUE(store_->write([&](store::WriteContext& w) {
            found = w.first<MessageDB>(MessageDB::incoming(*c.partner.pin, c.mid)).has_value();
        }));
        EXPECT_EQ(found, c.found) << c.what;
        ASSERT_EQ(runs.size(), 3u) << c.what; // BEGIN, the test, COMMIT
        EXPECT_LT(runs[1].second, 100) << c.what << ": " << runs[1].first;
        // The same by the partner's row, as a message whose partner is already read is tested.
        runs.clear();
        ASSERT_TRUE(store_->write([&](store::WriteContext& w) {
            found = w.first<MessageDB>(MessageDB::incoming(store::refTo(c.partner), c.mid)).has_value();
        }));
        EXPECT_EQ(found, c.found) << c.what << " (by the partner's row)";
        ASSERT_EQ(runs.size(), 3u) << c.what;
        EXPECT_LT(runs[1].second, 100) << c.what << " (by the partner's row): " << runs[1].first;
    }
    store_->traceWriter({});
    runs.clear();
    ASSERT_TRUE(store_->write([&](store::WriteContext& w) { (void)w.count<MessageDB>(); }));
    EXPECT_TRUE(runs.empty()) << "the trace stopped";

    SQLite::Database db(store_->filePath().toStdString(), SQLite::OPEN_READONLY);
    const Predicate where = MessageDB::incoming(QStringLiteral("deep"), 7);
    SQLite::Statement plan(db, "EXPLAIN QUERY PLAN SELECT id FROM MessageDB WHERE " + where.sql());
    QStringList details;
    while (plan.executeStep()) {
        details << QString::fromStdString(plan.getColumn(3).getString());
    }
    EXPECT_EQ(
        details.filter(QStringLiteral("USING INDEX MessageDB_incoming (showOwner=? AND msgIdLL=?)")).size(),
        1)
        << details.join(QStringLiteral(" | ")).toStdString();
    const Predicate byRow = MessageDB::incoming(store::refTo(deep), 7);
    SQLite::Statement rowPlan(db, "EXPLAIN QUERY PLAN SELECT id FROM MessageDB WHERE " + byRow.sql());
    details.clear();
    while (rowPlan.executeStep()) {
        details << QString::fromStdString(rowPlan.getColumn(3).getString());
    }
    EXPECT_EQ(
        details.filter(QStringLiteral("USING INDEX MessageDB_incoming (showOwner=? AND msgIdLL=?)")).size(),
        1)
        << details.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(StoreTest, AFailedReadIsLoggedAndAnswersNothingOnTheMainThreadAndRollsASaveBack) {
    const UserDB alice = addUser("alice");
    ASSERT_TRUE(store_->write([&](store::WriteContext& w) {
        MessageDB m = incoming(alice, 1);
        w.insert(m);
    }));
    ASSERT_EQ(store_->main().count<MessageDB>(), 1); // the main context's statements are prepared and cached
    ASSERT_EQ(store_->main().sum(&LastMessageDB::unReadCount), 0);
    {
        SQLite::Database db(store_->filePath().toStdString(), SQLite::OPEN_READWRITE);
        db.exec("DROP TABLE MessageDB; DROP TABLE LastMessageDB");
    }
    QStringList lines;
    Log::setSink([&](const QString& line) { lines << line; });

    // Each read of the main context answers nothing instead of throwing through the event loop.
    EXPECT_TRUE(store_->main().fetch<MessageDB>().empty());
    EXPECT_FALSE(store_->main().first<MessageDB>().has_value());
    EXPECT_EQ(store_->main().count<MessageDB>(), 0);
    EXPECT_EQ(store_->main().sum(&LastMessageDB::unReadCount), 0);
    EXPECT_EQ(lines.filter(QStringLiteral("[error] Store: a read failed")).size(), 4)
        << lines.join('\n').toStdString();
    // Other tables still read.
    EXPECT_EQ(store_->main().count<UserDB>(), 1);

    // A save that reads the lost table rolls back, and what it wrote before the read is not kept.
    UserDB bob;
    bob.pin = QStringLiteral("bob");
    EXPECT_FALSE(store_->write([&](store::WriteContext& w) {
        w.insert(bob);
        (void)w.count<MessageDB>();
    }));
    Log::setSink({});
    EXPECT_FALSE(store_->main().findFirst(&UserDB::pin, QStringLiteral("bob")).has_value());
}

TEST_F(StoreTest, ObserversOfASaveReadTheSavesMadeDuringTheirRoundAndLaterOnes) {
    const UserDB alice = addUser("a");
    bool seenByTheSaver = false;
    bool seenByTheNext = false;
    bool saved = false;
    const int saver = store_->addObserver([&](const store::StoreChanges& changes) {
        if (saved || !changes.touches(UserDB::entityName)) {
            return;
        }
        saved = true;
        // Reads first, as an observer does, then saves and reads its own save.
        (void)store_->main().findFirst(&UserDB::pin, QStringLiteral("a"));
        ASSERT_TRUE(store_->write([](store::WriteContext& w) {
            UserDB bob;
            bob.pin = QStringLiteral("b");
            w.insert(bob);
        }));
        seenByTheSaver = store_->main().findFirst(&UserDB::pin, QStringLiteral("b")).has_value();
    });
    const int next = store_->addObserver([&](const store::StoreChanges&) {
        seenByTheNext =
            seenByTheNext || store_->main().findFirst(&UserDB::pin, QStringLiteral("b")).has_value();
    });
    ASSERT_TRUE(store_->write([&](store::WriteContext& w) {
        UserDB renamed = alice;
        w.set(renamed, &UserDB::nick, std::optional<QString>(QStringLiteral("Alice")));
    }));
    EXPECT_TRUE(saved);
    EXPECT_TRUE(seenByTheSaver);
    EXPECT_TRUE(seenByTheNext);
    store_->removeObserver(saver);
    store_->removeObserver(next);

    // After the round the main context reads the store as it is: a save from another thread shows at once.
    std::thread([&] {
        EXPECT_TRUE(store_->write([](store::WriteContext& w) {
            UserDB carol;
            carol.pin = QStringLiteral("c");
            w.insert(carol);
        }));
    }).join();
    EXPECT_TRUE(store_->main().findFirst(&UserDB::pin, QStringLiteral("c")).has_value());
}
