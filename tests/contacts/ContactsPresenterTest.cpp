// The contact presenters without a window: the blacklist made to agree with the server's, the
// transfer picker's consult groups as the server sends them, and the colleague search's lookups.
// Real sign-ins against the message server on loopback, on a manual clock; real SQLite stores.
#include "SignedInTest.h"

#include "CustomerSimulator.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/UserDB.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "Service/ContactListService.h"
#include "platform/store/Store.h"
#include "presenter/contacts/Blacklist.h"
#include "presenter/contacts/ColleagueSearch.h"
#include "presenter/contacts/MateList.h"
#include "presenter/conversations/ConversationList.h"
#include "testmain/TestSupport.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::drainQueues;
using testsupport::waitUntil;

namespace {

// Every test signs in first, then seeds the session's store or scripts the server's replies,
// drives one presenter and checks its signals, its lists and the stored rows. Rows are written and
// looked up under one key, the pin that LogicManager::getAppPin makes from a raw pin and the app,
// so what a test stores and what the server names can meet in the same user. Replies come in
// asynchronously, so results are awaited with waitUntil before they are compared. Time-outs are
// reached by moving the clock, not by waiting.
class ContactsPresenterTest : public testsupport::SignedInTest {
protected:
    // Needs a signed-in session. ASSERT_TRUE returns only from this helper, so after a failed
    // write the calling test still goes on. Without a presence argument the field stays empty
    // rather than zero.
    void storeUser(const QString& rawPin, const QString& nick, bool black,
                   std::optional<qint64> presence = {}) {
        ASSERT_TRUE(session->store()->write([&](store::WriteContext& w) {
            UserDB u;
            u.rawPin = rawPin;
            u.appID = u"waimai"_s;
            u.pin = LogicManager::getAppPin(rawPin, u"waimai"_s);
            u.nick = nick;
            u.isBlack = black;
            u.presence = presence;
            w.insert(u);
        }));
    }
    // Reads the store anew at each call and returns a copy, so a caller sees the latest save. It
    // is empty when no such row exists; tests that dereference it directly rely on the row being
    // there.
    std::optional<UserDB> user(const QString& rawPin) const {
        return session->store()->main().findFirst(&UserDB::pin, LogicManager::getAppPin(rawPin, u"waimai"_s));
    }
    // Flattens the sections into "key:nick" strings in their order, so one comparison checks
    // grouping, order and names together. A user without a nick shows as the key and a bare colon.
    static QStringList listed(const QList<UserSections::Section>& sections) {
        QStringList out;
        for (const auto& section : sections) {
            for (const auto& u : section.keyArray) {
                out << section.indexKey + u':' + u.nick.value_or(QString());
            }
        }
        return out;
    }
    // One person in the form the server's replies use. The app is the one storeUser writes, so an
    // entry and a stored row with the same raw pin mean the same user.
    static QJsonObject entry(const QString& pin, const QString& nick) {
        return {{u"pin"_s, pin}, {u"nickname"_s, nick}, {u"app"_s, u"waimai"_s}};
    }
};

TEST_F(ContactsPresenterTest, TheBlacklistBecomesTheServersAndIsSearchedLocally) {
    signIn(u"blackagent"_s);
    // The four users cover the four ways the lists can differ: Spammer01 is on both under
    // different names, rude02 is only on the server, gone03 is blacklisted only in the store, and
    // quiet04 is stored but not yet blacklisted.
    platform.server.answer(u"all_black_list"_s, u"all_black_list"_s,
                           QJsonArray{entry(u"Spammer01"_s, u"广告号"_s), entry(u"rude02"_s, u"骂人的"_s),
                                      entry(u"quiet04"_s, u"安静"_s)});
    storeUser(u"Spammer01"_s, u"旧名"_s, true);
    storeUser(u"gone03"_s, u"已移出"_s, true);
    storeUser(u"quiet04"_s, u"旧的安静"_s, false);

    Blacklist list(session);
    // The spies are attached before start(), since a signal sent during that call would otherwise
    // be missed.
    QSignalSpy busy(&list, &Presenter::busy);
    QSignalSpy toasts(&list, &Presenter::toast);
    list.start();
    // What the store holds shows at once.
    EXPECT_EQ(listed(list.dataArray()), QStringList({u"J:旧名"_s, u"Y:已移出"_s}));
    // Both halves are needed: the list grows from two to three, and gone03 must lose its mark
    // while its row stays in the store. value_or(true) counts an absent mark as still blacklisted,
    // so only a stored false ends the wait.
    ASSERT_TRUE(waitUntil([&] {
        return listed(list.dataArray()).size() == 3 && !user(u"gone03"_s)->isBlack.value_or(true);
    })) << listed(list.dataArray()).join(u' ').toStdString();
    // Sections follow the new names: Spammer01 moves from J, for 旧名, to G, for 广告号.
    EXPECT_EQ(listed(list.dataArray()), QStringList({u"A:安静"_s, u"G:广告号"_s, u"M:骂人的"_s}));
    EXPECT_EQ(user(u"Spammer01"_s)->nick, u"广告号"_s) << "renamed as the server has it";
    EXPECT_EQ(user(u"quiet04"_s)->isBlack, true) << "a stored user the server lists becomes blacklisted";
    EXPECT_EQ(busy.count(), 0) << "the stored list shows while the server is asked";
    EXPECT_EQ(toasts.count(), 0);

    // The pinyin initials of 广告号 and 骂人的; a pattern that does not compile finds nobody.
    const struct {
        const char16_t* text;
        QStringList nicks;
    } cases[] = {{u"g", {u"广告号"_s}}, {u"r", {u"骂人的"_s}}, {u"[", {}}};
    // The match is on initials and may start inside them: "r" is the second initial of 骂人的. It is
    // not on the full pinyin, or "g" would also find 安静 (anjing), nor on the pin, or "r" would
    // also find Spammer01.
    for (const auto& c : cases) {
        list.search(QString::fromUtf16(c.text));
        QStringList found;
        for (const UserDB& u : list.filterArray()) {
            found << u.nick.value_or(QString());
        }
        EXPECT_EQ(found, c.nicks) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST_F(ContactsPresenterTest, ABlacklistTheServerDoesNotSendIsToldAndTheStoreKept) {
    signIn(u"blacklate"_s);
    // The server takes the request but stays silent, so only the time-out can end the wait.
    platform.server.setOmitReply(u"all_black_list"_s, true);
    Blacklist list(session);
    QSignalSpy busy(&list, &Presenter::busy);
    QSignalSpy ended(&list, &Presenter::busyEnded);
    QSignalSpy toasts(&list, &Presenter::toast);
    list.start();
    EXPECT_EQ(busy.count(), 1) << "nothing stored yet: the busy indicator shows";
    // The request is at the server before the row is stored and the clock moved, so both happen
    // while the answer is still outstanding.
    ASSERT_TRUE(waitUntil([&] { return !platform.server.received(u"all_black_list"_s).isEmpty(); }));
    // Written during the open request to show that silence is not taken for an empty list, which
    // would clear this mark.
    storeUser(u"kept05"_s, u"留着"_s, true);
    env->clock.advance(31000);
    ASSERT_TRUE(waitUntil([&] { return toasts.count() == 1; }));
    EXPECT_EQ(toasts.first().first().toString(), u"黑名单同步失败"_s);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(user(u"kept05"_s)->isBlack, true);
}

TEST_F(ContactsPresenterTest, ThePickersConsultGroupsAreReadFromTheReplyAndABadReplyLeavesColleaguesAlone) {
    signIn(u"pickagent"_s);
    UserDB customer;
    customer.rawPin = u"buyer"_s;
    customer.appID = u"im.customer"_s;
    const struct {
        const char* name;
        QJsonValue groups;
        MateList::Look::Kind look;
        QList<QPair<QString, qint64>> entries;
    } cases[] = {
        {"two groups",
         QJsonArray{QJsonObject{{u"name"_s, u"售前"_s}, {u"id"_s, 11}},
                    QJsonObject{{u"name"_s, u"售后"_s}, {u"id"_s, 12}}},
         MateList::Look::Kind::Switch,
         {{u"售前"_s, 11}, {u"售后"_s, 12}}},
        // A number for a name reads as its text; missing fields and an entry that is no object read
        // as empty: the row is there, it names nothing.
        {"odd fields",
         QJsonArray{QJsonObject{{u"name"_s, 7}}, u"not an object"_s},
         MateList::Look::Kind::Switch,
         {{u"7"_s, 0}, {QString(), 0}}},
        {"no groups", QJsonArray{}, MateList::Look::Kind::ColleaguesOnly, {}},
        {"not a list", QJsonObject{{u"name"_s, u"售前"_s}}, MateList::Look::Kind::ColleaguesOnly, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform.server.answer(u"chat_get_transfer_group"_s, u"chat_get_transfer_group"_s, c.groups);
        // A new picker for each case, so its look starts from Nothing and the wait below cannot be
        // met by the previous case's result.
        MateList picker(session, ContactListService::sharedInstance());
        QSignalSpy busy(&picker, &Presenter::busy);
        QSignalSpy ended(&picker, &Presenter::busyEnded);
        picker.setTraslateUser(customer);
        picker.start();
        // Until the reply has been taken in, the picker commits to neither layout.
        EXPECT_EQ(picker.look().kind, MateList::Look::Kind::Nothing);
        ASSERT_TRUE(waitUntil([&] { return picker.look().kind != MateList::Look::Kind::Nothing; }));
        EXPECT_EQ(picker.look().kind, c.look);
        QList<QPair<QString, qint64>> entries;
        // Entries are compared in the order of the reply, so a reordering fails as well as a wrong
        // name or id.
        for (const MateList::GroupEntry& group : picker.resetGroups()) {
            entries.append({group.gname, group.gid});
        }
        EXPECT_EQ(entries, c.entries);
        // One group is enough to make translateToUser false; it is true when only colleagues are
        // left to choose from.
        EXPECT_EQ(picker.translateToUser(), c.entries.isEmpty());
        if (c.look == MateList::Look::Kind::Switch) {
            EXPECT_EQ(picker.look().first, u"咨询组"_s);
            EXPECT_EQ(picker.look().second, u"联系人"_s);
        }
        // Every busy signal must have its end, also after a bad reply. The queues are drained
        // while this picker still exists, before the next case changes the server's answer.
        ASSERT_TRUE(waitUntil([&] { return ended.count() == busy.count(); }));
        ASSERT_TRUE(drainQueues());
    }
}

TEST_F(ContactsPresenterTest, TheColleagueSearchFindsStoredUsersAndTellsOfOneItCannot) {
    signIn(u"searchagent"_s);
    // mate02 is stored before mate01 on purpose: the result further down has 甲 first, so its order
    // comes from the sections passed in and not from the order of storing.
    storeUser(u"mate02"_s, u"乙"_s, false, 1);
    storeUser(u"mate01"_s, u"甲"_s, false, 1);
    ColleagueSearch search(ContactListService::sharedInstance(), session);
    QSignalSpy toasts(&search, &Presenter::toast);

    UserItem stored;
    stored.pin = u"mate01"_s;
    stored.appId = u"waimai"_s;
    UserItem missing;
    missing.pin = u"nobody"_s;
    missing.appId = u"waimai"_s;
    // The lookup needs pin and app together. A hit is silent, while a miss returns nothing and
    // raises a toast, which is why the toasts are counted between the two.
    ASSERT_TRUE(search.userFor(stored));
    EXPECT_EQ(search.userFor(stored)->nick, u"甲"_s);
    EXPECT_EQ(toasts.count(), 0);
    EXPECT_FALSE(search.userFor(missing));
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts.first().first().toString(), u"用户信息获取失败"_s);

    // The stored ones of those found, by key; the one not stored is left out.
    UserItem second = stored;
    second.pin = u"mate02"_s;
    const ContactSections found{{u"J"_s, {stored, missing}}, {u"Y"_s, {second}}};
    QStringList nicks;
    for (const UserDB& u : search.storedUsers(found)) {
        nicks << u.nick.value_or(QString());
    }
    EXPECT_EQ(nicks, QStringList({u"甲"_s, u"乙"_s}));

    // A search the server does not answer ends with nobody found.
    platform.server.setOmitReply(u"search"_s, true);
    QSignalSpy results(&search, &ColleagueSearch::found);
    QSignalSpy busy(&search, &Presenter::busy);
    QSignalSpy ended(&search, &Presenter::busyEnded);
    search.search(u"甲"_s);
    // Counted without waiting, so the busy signal must be sent within the search() call itself.
    ASSERT_EQ(busy.count(), 1);
    EXPECT_EQ(busy.first().first().toString(), u"搜索中"_s);
    env->clock.advance(31000);
    // found is emitted even when the time-out ends the search, so whoever listens for it is told
    // in every case; the results are then empty.
    ASSERT_TRUE(waitUntil([&] { return results.count() == 1; }));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(search.results().isEmpty());
}

TEST_F(ContactsPresenterTest, TickAndStarAskTheServerAndOnlyItsYesStoresTheMarkTheRowThenShows) {
    signIn(u"markagent"_s);
    // The mark is kept twice, on the user and on his conversation, and both start at 1. The user
    // is inserted first because the conversation refers to him by u.id.
    ASSERT_TRUE(session->store()->write([](store::WriteContext& w) {
        UserDB u;
        u.rawPin = u"buyer_mark"_s;
        u.appID = u"waimai"_s;
        u.pin = LogicManager::getAppPin(*u.rawPin, *u.appID);
        u.nick = u"买家"_s;
        u.markState = 1;
        w.insert(u);
        LastMessageDB conversation;
        conversation.relationUser = store::Ref<UserDB>(u.id);
        conversation.isHide = false;
        conversation.markState = 1;
        conversation.msgDate = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
        w.insert(conversation);
    }));
    // Built after the write, so the stored conversation is a row at once and needs no wait.
    ConversationList list(session);
    ASSERT_EQ(list.rows().size(), 1u);
    QSignalSpy busy(&list, &Presenter::busy);
    QSignalSpy ended(&list, &Presenter::busyEnded);
    QSignalSpy toasts(&list, &Presenter::toast);
    // Returns the statuses of all flag requests so far, oldest first, so index n belongs to step
    // n. The pin is checked with EXPECT because ASSERT cannot be used in a lambda that returns a
    // value.
    const auto flagsSent = [&] {
        QList<qint64> statuses;
        for (const QJsonObject& m : platform.server.received(u"set_customer_starred_flag"_s)) {
            const QJsonObject body = m.value(u"body"_s).toObject();
            EXPECT_EQ(body.value(u"pin"_s).toString(), u"buyer_mark"_s);
            statuses << body.value(u"status"_s).toInteger();
        }
        return statuses;
    };
    // Reads both copies of the mark. A missing mark or conversation gives -1, which equals none of
    // the expected marks.
    const auto storedMarks = [&] {
        const auto conversation = session->store()->main().get<LastMessageDB>(list.rows()[0].id);
        return std::make_pair(user(u"buyer_mark"_s)->markState.value_or(-1),
                              conversation ? conversation->markState.value_or(-1) : -1);
    };

    // Each step starts from the mark the list's row shows after the last one.
    enum Action { Tick, Star };
    // The flag sent and the mark stored are numbered differently: a tick sends 2 and stores 2, a
    // star sends 1 and stores 3, and repeating either sends 0 and returns to 1. The second step
    // stars a ticked row, which goes straight from 2 to 3 with no clearing request between.
    const struct {
        Action action;
        qint64 flag;
        qint64 mark;
    } steps[] = {{Tick, 2, 2}, {Star, 1, 3}, {Star, 0, 1}, {Tick, 2, 2}, {Tick, 0, 1}};
    platform.server.answer(u"set_customer_starred_flag"_s, u"set_customer_starred_flag"_s,
                           QJsonObject{{u"resultCode"_s, 1}});
    int n = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(n);
        // A copy of the row, taken before the call. Its partnerMark decides whether the action
        // sets or clears the mark.
        const ConversationRow row = list.rows()[0];
        step.action == Tick ? list.tick(row, row.partnerMark) : list.star(row, row.partnerMark);
        EXPECT_EQ(busy.last().first().toString(), u"设置中"_s);
        ASSERT_TRUE(waitUntil([&] { return toasts.count() == n + 1; }));
        EXPECT_EQ(toasts.last().first().toString(), u"设置成功"_s);
        EXPECT_EQ(flagsSent().value(n), step.flag);
        // Checked right after the toast with no further wait: by the time success is told, both
        // stored marks and the row must already have changed.
        EXPECT_EQ(storedMarks(), std::make_pair(step.mark, step.mark));
        EXPECT_EQ(list.rows()[0].partnerMark, step.mark);
        ++n;
    }

    // A refusal and no answer within the time-out leave the mark.
    platform.server.answer(u"set_customer_starred_flag"_s, u"set_customer_starred_flag"_s,
                           QJsonObject{{u"resultCode"_s, 0}});
    // The steps end at mark 1, so this would be a plain starring. A resultCode of 0 must store
    // nothing.
    list.star(list.rows()[0], 1);
    ASSERT_TRUE(waitUntil([&] { return toasts.count() == n + 1; }));
    EXPECT_EQ(toasts.last().first().toString(), u"设置失败"_s);
    platform.server.setOmitReply(u"set_customer_starred_flag"_s, true);
    list.tick(list.rows()[0], 1);
    // With n at 5, the seventh request is this tick, after five steps and the refused star. It
    // must have reached the server before the clock moves past the time-out.
    ASSERT_TRUE(waitUntil([&] { return flagsSent().size() == n + 2; }));
    env->clock.advance(ConversationList::kFlagTimeoutSeconds * 1000 + 1000);
    ASSERT_TRUE(waitUntil([&] { return toasts.count() == n + 2; }));
    EXPECT_EQ(toasts.last().first().toString(), u"设置失败"_s);
    EXPECT_EQ(storedMarks(), std::make_pair(qint64(1), qint64(1)));
    EXPECT_EQ(list.rows()[0].partnerMark, 1);
    // Success, refusal and time-out each have to end the busy state they began.
    EXPECT_EQ(ended.count(), busy.count());
}

// Message times are whole seconds: of two conversations whose newest lines came in one second, the one
// whose line came later is listed first, whichever conversation began first; the list that follows
// the store and one read anew agree.
TEST_F(ContactsPresenterTest, ConversationsWhoseLinesCameInOneSecondAreListedTheLaterFirst) {
    signIn(u"sameseconds"_s);
    CustomerSimulator early(platform.server, u"buyer_early"_s, u"waimai"_s, u"sameseconds"_s);
    CustomerSimulator late(platform.server, u"buyer_late"_s, u"waimai"_s, u"sameseconds"_s);
    const auto listed = [](const ConversationList& list) {
        QStringList pins;
        for (const ConversationRow& row : list.rows()) {
            pins << row.rawPin;
        }
        return pins;
    };
    ConversationList list(session);
    const auto text = [](const QString& words) { return QJsonObject{{"content", words}, {"style", ""}}; };
    early.write(1, u"text"_s, text(u"在吗"_s));
    // Waiting after each line fixes the order of arrival, since the two customers send
    // independently of each other.
    ASSERT_TRUE(waitUntil([&] { return listed(list) == QStringList{u"buyer_early"_s}; }));
    late.write(2, u"text"_s, text(u"你好"_s));
    ASSERT_TRUE(waitUntil([&] { return listed(list) == QStringList({u"buyer_late"_s, u"buyer_early"_s}); }));
    // The conversation that began first gets the newest line, in the same second.
    early.write(3, u"text"_s, text(u"订单发了吗"_s));
    EXPECT_TRUE(waitUntil([&] {
        return listed(list) == QStringList({u"buyer_early"_s, u"buyer_late"_s});
    })) << listed(list).join(u' ').toStdString();
    ASSERT_EQ(list.rows().size(), 2u);
    // Guards the point of the test: if the times differed, the date alone would explain the order.
    EXPECT_EQ(list.rows()[0].msgDate, list.rows()[1].msgDate) << "one second";
    // This list has not seen the lines arrive, so it can take the order only from what the store
    // holds.
    EXPECT_EQ(listed(ConversationList(session)), QStringList({u"buyer_early"_s, u"buyer_late"_s}));
}

// Whatever names a partner after his first line, his card or the blacklist the server keeps (a customer the
// agent marked from his chat keeps his row, and with it his conversation), his conversation's search key
// follows the name in the same save: the list's search finds him by the name and its initials at once, and
// no more by the name he had.
TEST_F(ContactsPresenterTest, TheListSearchFindsAPartnerByTheNameHeWasGivenAfterHisFirstLine) {
    signIn(u"renaming"_s);
    CustomerSimulator carded(platform.server, u"buyer_card"_s, u"waimai"_s, u"renaming"_s);
    CustomerSimulator marked(platform.server, u"buyer_black"_s, u"waimai"_s, u"renaming"_s);
    ConversationList list(session);
    // The pins of the conversations the search finds, one space apart.
    const auto found = [&list](const QString& text) {
        QStringList pins;
        for (const ConversationRow& row : list.search(text)) {
            pins << row.rawPin;
        }
        return pins.join(u' ').toStdString();
    };
    const auto text = [](const QString& words) { return QJsonObject{{"content", words}, {"style", ""}}; };
    carded.write(1, u"text"_s, text(u"在吗"_s));
    marked.write(2, u"text"_s, text(u"你好"_s));
    ASSERT_TRUE(waitUntil([&] { return list.rows().size() == 2; }));
    // Nobody has named them yet: each is found by his pin.
    EXPECT_EQ(found(u"buyer_card"_s), "buyer_card");

    // One set of initials is in capitals and the other in small letters, so the search must ignore
    // case. The rename functions run in the loop, after both conversations exist.
    const struct {
        const char* by;
        QString pin;
        QString name;
        QString initials;
        std::function<void()> rename;
    } cases[] = {
        {"his card", u"buyer_card"_s, u"钱多多"_s, u"QDD"_s,
         [&] {
             // The server sends the card unasked; no presenter in the test requests it.
             platform.server.push(
                 QJsonObject{{u"type"_s, u"get_card"_s},
                             {u"ver"_s, u"4.1"_s},
                             {u"id"_s, u"card-renaming"_s},
                             {u"body"_s, QJsonArray{QJsonObject{{u"pin"_s, u"buyer_card"_s},
                                                                {u"app"_s, u"waimai"_s},
                                                                {u"nickname"_s, u"钱多多"_s}}}}});
         }},
        {"the blacklist", u"buyer_black"_s, u"孙悟空"_s, u"swk"_s,
         [&] {
             // He is marked before the sync, so the sync finds a user already blacklisted and has
             // only his name to bring. The row can be dereferenced because his first line has
             // already created it.
             ASSERT_TRUE(session->store()->write([&](store::WriteContext& w) {
                 auto customer =
                     *w.findFirst(&UserDB::pin, LogicManager::getAppPin(u"buyer_black"_s, u"waimai"_s));
                 w.set(customer, &UserDB::isBlack, std::optional<bool>(true));
             }));
             platform.server.answer(u"all_black_list"_s, u"all_black_list"_s,
                                    QJsonArray{entry(u"buyer_black"_s, u"孙悟空"_s)});
             Blacklist blacklist(session);
             blacklist.start();
             // The wait belongs inside the function: blacklist is a local, and it has to live
             // until the server's answer is stored.
             ASSERT_TRUE(waitUntil([&] { return user(u"buyer_black"_s)->nick == u"孙悟空"_s; }));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.by);
        c.rename();
        // Only this lookup waits. The initials and the former name are checked straight after it,
        // so a search key that lagged behind the name would fail here.
        EXPECT_TRUE(waitUntil([&] { return found(c.name) == c.pin.toStdString(); })) << found(c.name);
        EXPECT_EQ(found(c.initials), c.pin.toStdString());
        // The pin stood in for a name until now; once he has one, searching for the pin must find
        // nothing.
        EXPECT_EQ(found(c.pin), "");
    }
}

} // namespace
