// The quick-reply list against the local HTTP services on loopback, with the
// agent's store a real SQLite file: the download and the prompts, the open
// state kept in the store, and each change stored only once the server
// accepted it, seen by every list over the store without being told.
#include "HttpServices.h"
#include "LoopbackPlatform.h"
#include "QuickReplyStore.h"

#include "DBModel/ShopDB.h"
#include "DBModel/ShortReplyDB.h"
#include "DBModel/ShortReplyGroupDB.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/ChatRequests.h"
#include "LogicManager/Session.h"
#include "platform/dispatch/SessionScope.h"
#include "platform/store/Store.h"
#include "presenter/quickreply/QuickReplyList.h"
#include "testmain/RequestFacts.h"
#include "testmain/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The store, the signed-in facts and the groups on the server all use this one name; with
// different names the list would not find its data.
const QString kAgent = u"waiter09"_s;

// Phrase ids are built from the group's id: the first phrase of group 2 gets 2 * 100 + 0 + 1 =
// 201. The order counts from 1, and the expected texts below rely on both.
QJsonObject serverGroup(qint64 id, const QString& name, const QStringList& phrases) {
    QJsonArray sps;
    for (int i = 0; i < phrases.size(); ++i) {
        sps.append(
            QJsonObject{{u"phaseid"_s, id * 100 + i + 1}, {u"order"_s, i + 1}, {u"content"_s, phrases[i]}});
    }
    return {{u"groupid"_s, id}, {u"groupName"_s, name}, {u"sps"_s, sps}};
}

// The rows as shown: groups in brackets, "+" for an open one.
QStringList texts(const QuickReplyList& list) {
    QStringList out;
    for (const auto& row : list.rows()) {
        // A true isFold stands for an open group here, and a missing one counts as closed. The
        // phrases of a closed group are not among the rows at all.
        out.append(row.isGroup ? u"[%1%2]"_s.arg(row.group.name.value_or(QString()),
                                                 row.group.isFold.value_or(false) ? u"+"_s : QString())
                               : row.phrase.text.value_or(QString()));
    }
    return out;
}

class QuickReplyListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(agent.store);
        ASSERT_TRUE(services.listen());
        // After listen(), because the facts need the address the services have got.
        signedIn(*CurrentSession::current());
        services.quickReplies().setGroups(kAgent, {serverGroup(1, u"常用"_s, {u"你好"_s, u"稍等"_s}),
                                                   serverGroup(2, u"售后"_s, {u"包退"_s})});
    }

    // The agent signed in on the session, whose requests go to the services.
    void signedIn(Session& session) {
        // All servers of the session point to the local services, and the facts are complete
        // before beginWork() starts the session's work.
        testsupport::RequestFacts facts(session.facts());
        facts.setAllServers(services.baseUrl());
        facts.set([&](SessionFacts& f) {
            f.pin = kAgent;
            f.aid = u"aid-9"_s;
        });
        session.beginWork(kAgent);
    }

    // Downloads through the list; answers the result (-1 when it never ended).
    static int sync(QuickReplyList& list) {
        // Set up before the download starts, so that even a result reported at once is caught.
        QSignalSpy finished(&list, &QuickReplyList::syncFinished);
        list.sync();
        EXPECT_TRUE(testsupport::waitUntil([&] { return !finished.isEmpty(); }, 15000));
        return finished.isEmpty() ? -1 : finished.first().first().toInt();
    }

    // Everything the store holds of the quick replies, in one text.
    QString stored() const {
        // One group reads name/id, then "+" when open and "*" when defaultInsert is set, then its
        // phrases in braces as text#phaseId@orderId. So "售后/2+{包退#201@1}" is the open group 2 with
        // one phrase. Missing numbers show as 0.
        QStringList out;
        for (const auto& g :
             agent.store->main().fetch<ShortReplyGroupDB>({}, {store::asc(&ShortReplyGroupDB::groupID)})) {
            QStringList phrases;
            for (const auto& p : g.shortReplies(agent.store->main())) {
                phrases.append(u"%1#%2@%3"_s.arg(p.text.value_or(QString()))
                                   .arg(p.phaseId.value_or(0))
                                   .arg(p.orderId.value_or(0)));
            }
            // The phrases go in with the last call, which fills its three places at once, so a
            // percent sign in a phrase is not taken for a place to fill.
            out.append(u"%1/%2%3%4{%5}"_s.arg(g.name.value_or(QString()))
                           .arg(g.groupID.value_or(0))
                           .arg(g.isFold.value_or(false) ? u"+"_s : QString(),
                                g.defaultInsert.value_or(false) ? u"*"_s : QString(), phrases.join(u',')));
        }
        return out.join(u' ');
    }

    void setHasShortReply(bool has) {
        ASSERT_TRUE(agent.store->write([has](store::WriteContext& w) {
            // The store may have no shop row yet, so one is made when needed.
            ShopDB shop = w.firstOrCreate<ShopDB>();
            w.set(shop, &ShopDB::hasShortReply, std::optional<bool>(has));
        }));
    }

    // No shop row and a shop without the mark both count as false.
    bool hasShortReply() const {
        const auto shop = agent.store->main().first<ShopDB>();
        return shop && shop->hasShortReply.value_or(false);
    }

    // Declared before the services, so the store is opened first and closed last.
    testsupport::AgentStore agent{kAgent};
    HttpServices services;
};

TEST_F(QuickReplyListTest, DownloadMovesFromTheFirstUsePromptToTheListWithEveryGroupClosed) {
    QuickReplyList list(CurrentSession::current());
    EXPECT_EQ(list.shown(), QuickReplyList::Shown::FirstUse);
    EXPECT_TRUE(list.needDownload());
    EXPECT_TRUE(list.rows().empty());

    // A failed download changes nothing and leaves the first-use prompt.
    services.setReply(u"/sp/querysp.do"_s, R"({"code":"0","msg":"busy"})");
    // The canned answer has code "0", which the download reports as a failure rather than as an
    // empty result.
    EXPECT_EQ(sync(list), ChatRequests::QuickReplyFailed);
    EXPECT_EQ(list.shown(), QuickReplyList::Shown::FirstUse);
    EXPECT_FALSE(list.isDownloaded());
    EXPECT_EQ(stored(), QString());

    services.clearReplies();
    QSignalSpy reloaded(&list, &QuickReplyList::reloaded);
    EXPECT_EQ(sync(list), ChatRequests::QuickReplyStored);
    EXPECT_EQ(list.shown(), QuickReplyList::Shown::List);
    EXPECT_TRUE(list.isDownloaded());
    EXPECT_EQ(texts(list), (QStringList{u"[常用]"_s, u"[售后]"_s}));
    EXPECT_TRUE(hasShortReply());
    // The spy was set after the failed attempt, so exactly one signal belongs to the successful
    // download.
    ASSERT_EQ(reloaded.size(), 1);
    EXPECT_EQ(reloaded.first().first().toString(), QString());

    // A group left open before is closed by the next download.
    list.toggle(0);
    ASSERT_EQ(texts(list), (QStringList{u"[常用+]"_s, u"你好"_s, u"稍等"_s, u"[售后]"_s}));
    EXPECT_EQ(sync(list), ChatRequests::QuickReplyStored);
    EXPECT_EQ(texts(list), (QStringList{u"[常用]"_s, u"[售后]"_s}));

    // A download that finds nothing invites to add a phrase instead.
    services.quickReplies().setGroups(kAgent, {});
    EXPECT_EQ(sync(list), ChatRequests::QuickReplyNone);
    EXPECT_EQ(list.shown(), QuickReplyList::Shown::NothingYet);
    // Nothing was found, yet this list has downloaded, so it does not ask for it again.
    EXPECT_FALSE(list.needDownload());
    EXPECT_TRUE(list.rows().empty());
    // Another list over the same store has downloaded nothing itself: it asks to download.
    QuickReplyList other(CurrentSession::current());
    EXPECT_EQ(other.shown(), QuickReplyList::Shown::FirstUse);
}

TEST_F(QuickReplyListTest, WhichPromptShowsFollowsTheGroupsPhrasesAndTheShopsMark) {
    struct Case {
        const char* name;
        bool hasShortReply;
        QList<QStringList> groups; // the phrases of each group
        QuickReplyList::Shown shown;
        // The shop's mark once the list exists: building a list can itself set the mark when it
        // finds a phrase.
        bool markAfter;
    };
    // The list shows when there is a phrase, when there are two groups or more, or when a single
    // empty group meets a marked shop. Otherwise the first-use prompt stays, even for a marked
    // shop without groups. In the table {{}} is one group without phrases, and {} is no group.
    const QList<Case> cases{
        {"no group", true, {}, QuickReplyList::Shown::FirstUse, true},
        {"one empty group, not marked", false, {{}}, QuickReplyList::Shown::FirstUse, false},
        {"one empty group, marked", true, {{}}, QuickReplyList::Shown::List, true},
        {"two empty groups, not marked", false, {{}, {}}, QuickReplyList::Shown::List, false},
        {"a phrase found marks the shop", false, {{u"x"_s}}, QuickReplyList::Shown::List, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case, because the list of the case before may have changed it.
        setHasShortReply(c.hasShortReply);
        ASSERT_TRUE(agent.store->write([&](store::WriteContext& w) {
            // The cases share one store, so each clears the phrases and groups of the one before.
            w.removeWhere<ShortReplyDB>({});
            w.removeWhere<ShortReplyGroupDB>({});
            for (int i = 0; i < c.groups.size(); ++i) {
                ShortReplyGroupDB group;
                group.name = u"g%1"_s.arg(i);
                group.groupID = i + 1;
                w.insert(group);
                for (const QString& text : c.groups[i]) {
                    ShortReplyDB phrase;
                    phrase.text = text;
                    // The link uses the id of the stored row, which is not the groupID the server
                    // knows.
                    phrase.ownerGroup = store::Ref<ShortReplyGroupDB>(group.id);
                    w.insert(phrase);
                }
            }
        }));
        QuickReplyList list(CurrentSession::current());
        EXPECT_EQ(list.shown(), c.shown);
        EXPECT_EQ(hasShortReply(), c.markAfter);
    }

    // The list follows: a phrase written elsewhere turns the prompt into the list.
    ASSERT_TRUE(agent.store->write([](store::WriteContext& w) {
        w.removeWhere<ShortReplyDB>({});
        w.removeWhere<ShortReplyGroupDB>({});
        ShortReplyGroupDB group;
        group.name = u"g"_s;
        w.insert(group);
    }));
    // The last case left the mark set; with it, the single empty group would already show the
    // list.
    setHasShortReply(false);
    QuickReplyList list(CurrentSession::current());
    ASSERT_EQ(list.shown(), QuickReplyList::Shown::FirstUse);
    QSignalSpy changed(&list, &QuickReplyList::changed);
    ASSERT_TRUE(agent.store->write([](store::WriteContext& w) {
        ShortReplyDB phrase;
        phrase.text = u"y"_s;
        phrase.ownerGroup = store::Ref<ShortReplyGroupDB>(w.first<ShortReplyGroupDB>()->id);
        w.insert(phrase);
    }));
    // Checked without a wait: by the time the write returns, the list has followed it and marked
    // the shop.
    EXPECT_EQ(list.shown(), QuickReplyList::Shown::List);
    EXPECT_TRUE(hasShortReply());
    EXPECT_FALSE(changed.isEmpty());
}

TEST_F(QuickReplyListTest, TheOpenStateLivesInTheStoreAndEveryListShowsIt) {
    QuickReplyList panel(CurrentSession::current());
    ASSERT_EQ(sync(panel), ChatRequests::QuickReplyStored);
    QuickReplyList editor(CurrentSession::current());
    QSignalSpy panelChanged(&panel, &QuickReplyList::changed);

    // Both groups are closed, so row 1 is the second group.
    editor.toggle(1);
    EXPECT_EQ(texts(panel), (QStringList{u"[常用]"_s, u"[售后+]"_s, u"包退"_s}));
    EXPECT_EQ(panelChanged.size(), 1);
    // A phrase row does not toggle anything.
    editor.toggle(2);
    EXPECT_EQ(texts(panel), texts(editor));

    editor.openOnly(u"常用"_s);
    // Opening one group also closes the other, which the toggle above had left open.
    EXPECT_EQ(texts(panel), (QStringList{u"[常用+]"_s, u"你好"_s, u"稍等"_s, u"[售后]"_s}));
    EXPECT_EQ(stored(), u"常用/1+{你好#101@1,稍等#102@2} 售后/2{包退#201@1}"_s);
    // An empty name matches no group, so all of them close.
    editor.openOnly(QString());
    EXPECT_EQ(texts(panel), (QStringList{u"[常用]"_s, u"[售后]"_s}));
}

// Each change the list sends, as the server and then the store get it.
struct ChangeCase {
    const char* name;
    QString path;
    std::function<void(QuickReplyList&)> run;
    QStringList sent;       // query items besides pin, appid and aid, as "key=value"
    QString storedAfter;    // stored(), once the server accepted
    QStringList shownAfter; // what another list over the store shows then
};

// Each change runs twice against the same starting state: first refused, which must leave no
// trace, then held back and finally accepted. The held stage shows that nothing is stored ahead of
// the answer.
TEST_F(QuickReplyListTest, EachChangeIsStoredOnceTheServerAcceptedAndShowsInEveryList) {
    // Looks the row up when the change runs, so it finds the rows of that case's own download. The
    // text must exist, as the result is used unchecked.
    auto phrase = [&](const QString& text) {
        return *agent.store->main().first<ShortReplyDB>(store::key(&ShortReplyDB::text) == text);
    };
    auto group = [&](const QString& name) {
        return *agent.store->main().first<ShortReplyGroupDB>(store::key(&ShortReplyGroupDB::name) == name);
    };
    // Changes to a phrase or a group's name leave that group open, while adding or deleting a
    // group leaves the rest closed. A new group is expected with id 100. A new phrase gets 101,
    // the number "你好" already has in group 1, and order 2 behind the one phrase there; its group
    // also gets the "*".
    const QList<ChangeCase> cases{
        {"edit a phrase",
         u"/sp/updatesp.do"_s,
         [&](QuickReplyList& l) { l.editPhrase(phrase(u"包退"_s), u"七天包退"_s); },
         {u"groupid=2"_s, u"content=七天包退"_s, u"phaseid=201"_s},
         u"常用/1{你好#101@1,稍等#102@2} 售后/2+{七天包退#201@1}"_s,
         {u"[常用]"_s, u"[售后+]"_s, u"七天包退"_s}},
        {"rename a group",
         u"/sp/updategroup.do"_s,
         [&](QuickReplyList& l) { l.renameGroup(group(u"常用"_s), u"问候"_s); },
         {u"groupid=1"_s, u"groupName=问候"_s},
         u"问候/1+{你好#101@1,稍等#102@2} 售后/2{包退#201@1}"_s,
         {u"[问候+]"_s, u"你好"_s, u"稍等"_s, u"[售后]"_s}},
        {"delete a phrase",
         u"/sp/deletesp.do"_s,
         [&](QuickReplyList& l) { l.deletePhrase(phrase(u"你好"_s)); },
         {u"groupid=1"_s, u"phaseid=101"_s},
         u"常用/1+{稍等#102@2} 售后/2{包退#201@1}"_s,
         {u"[常用+]"_s, u"稍等"_s, u"[售后]"_s}},
        {"delete a group with its phrases",
         u"/sp/delgroup.do"_s,
         [&](QuickReplyList& l) { l.deleteGroup(group(u"常用"_s)); },
         {u"groupid=1"_s},
         u"售后/2{包退#201@1}"_s,
         {u"[售后]"_s}},
        {"add a group",
         u"/sp/addgroup.do"_s,
         [&](QuickReplyList& l) { l.addGroup(u"VIP"_s, {}); },
         {u"groupName=VIP"_s},
         u"常用/1{你好#101@1,稍等#102@2} 售后/2{包退#201@1} VIP/100{}"_s,
         {u"[常用]"_s, u"[售后]"_s, u"[VIP]"_s}},
        {"add a phrase",
         u"/sp/addsp.do"_s,
         [&](QuickReplyList& l) { l.addPhrase(u"欢迎#E-微笑"_s, group(u"售后"_s), {}); },
         {u"groupid=2"_s, u"content=欢迎#E-微笑"_s},
         u"常用/1{你好#101@1,稍等#102@2} 售后/2+*{包退#201@1,欢迎#E-微笑#101@2}"_s,
         {u"[常用]"_s, u"[售后+]"_s, u"包退"_s, u"欢迎#E-微笑"_s}},
    };
    const QString before = u"常用/1{你好#101@1,稍等#102@2} 售后/2{包退#201@1}"_s;
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before changed the groups on the server, so they are put back before the new
        // download.
        services.quickReplies().reset();
        services.quickReplies().setGroups(kAgent, {serverGroup(1, u"常用"_s, {u"你好"_s, u"稍等"_s}),
                                                   serverGroup(2, u"售后"_s, {u"包退"_s})});
        QuickReplyList editor(CurrentSession::current());
        ASSERT_EQ(sync(editor), ChatRequests::QuickReplyStored);
        ASSERT_EQ(stored(), before);
        // Never told about a change: what it shows can only come from the store.
        QuickReplyList panel(CurrentSession::current());

        // Refused: nothing changes anywhere.
        services.setReply(c.path, R"({"code":"0","msg":"busy"})");
        QSignalSpy answered(&editor, &QuickReplyList::changeAnswered);
        c.run(editor);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !answered.isEmpty(); }, 15000));
        EXPECT_FALSE(answered.first().first().toBool());
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(texts(panel), (QStringList{u"[常用]"_s, u"[售后]"_s}));

        // Held: nothing is stored while the server has not answered.
        services.clearReplies();
        services.holdReplies(c.path, QString(), 1);
        QSignalSpy panelChanged(&panel, &QuickReplyList::changed);
        c.run(editor);
        ASSERT_TRUE(testsupport::waitUntil([&] { return services.heldReplies().count() == 1; }));
        EXPECT_EQ(stored(), before);
        // The last request, because the refused attempt is recorded under the same path.
        const QUrlQuery query = services.received(c.path).last().query;
        QStringList sent;
        for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
            if (key != u"pin"_s && key != u"appid"_s && key != u"aid"_s) {
                sent.append(key + u'=' + value);
            }
        }
        // The order of the query items does not matter, so both sides are sorted before they are
        // compared.
        sent.sort();
        QStringList expected = c.sent;
        expected.sort();
        EXPECT_EQ(sent, expected);

        // Accepted: the store, and the other list by itself.
        ASSERT_TRUE(services.heldReplies().release(0));
        ASSERT_TRUE(testsupport::waitUntil([&] { return stored() != before; }, 15000));
        // Compares the whole store and not just the changed row, so a side effect on another group
        // would show too.
        EXPECT_EQ(stored(), c.storedAfter);
        EXPECT_EQ(texts(panel), c.shownAfter);
        EXPECT_FALSE(panelChanged.isEmpty());
    }
}

TEST_F(QuickReplyListTest, TheGroupOfIdZeroStaysWhileItsPhrasesChange) {
    // Replaces the groups set in SetUp, so the group with id 0 is the only one.
    services.quickReplies().setGroups(kAgent, {serverGroup(0, u"系统"_s, {u"固定"_s})});
    QuickReplyList list(CurrentSession::current());
    ASSERT_EQ(sync(list), ChatRequests::QuickReplyStored);
    list.openOnly(u"系统"_s);
    ASSERT_EQ(texts(list), (QStringList{u"[系统+]"_s, u"固定"_s}));
    EXPECT_FALSE(QuickReplyList::isEditable(list.rows()[0]));
    EXPECT_TRUE(QuickReplyList::isEditable(list.rows()[1]));

    // The group row is neither renamed nor deleted: nothing is even sent.
    list.renameGroup(list.rows()[0].group, u"改"_s);
    list.deleteGroup(list.rows()[0].group);
    EXPECT_TRUE(services.received(u"/sp/updategroup.do"_s).isEmpty());
    EXPECT_TRUE(services.received(u"/sp/delgroup.do"_s).isEmpty());

    // Its phrase is edited on the server and in the store.
    list.editPhrase(list.rows()[1].phrase, u"改过"_s);
    // value(1) gives an empty string while the row is missing, so the wait goes on instead of
    // reading past the end.
    ASSERT_TRUE(testsupport::waitUntil([&] { return texts(list).value(1) == u"改过"_s; }, 15000));
    // The 0 has to be sent as a real id, not left out as if the group had none.
    EXPECT_EQ(services.received(u"/sp/updatesp.do"_s).last().query.queryItemValue(u"groupid"_s), u"0"_s);
    EXPECT_EQ(services.quickReplies().groups(kAgent)[0][u"sps"_s][0][u"content"_s].toString(), u"改过"_s);
}

TEST_F(QuickReplyListTest, AnAcceptedChangeIsStoredEvenWhenItsListIsGoneButNotAfterSignOut) {
    // Held by a pointer so that the list can be destroyed while its request is still waiting for
    // the answer.
    auto list = std::make_unique<QuickReplyList>(CurrentSession::current());
    ASSERT_EQ(sync(*list), ChatRequests::QuickReplyStored);
    // A copy of the row, whose id stays good for looking it up after the list is gone. 101 is the
    // first phrase of group 1.
    const ShortReplyDB first =
        agent.store->main().first<ShortReplyDB>(store::key(&ShortReplyDB::phaseId) == 101).value();

    // The screen that asked went away before the answer: the store still mirrors the server.
    services.holdReplies(u"/sp/updatesp.do"_s, QString(), 1);
    list->editPhrase(first, u"晚到的修改"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return services.heldReplies().count() == 1; }));
    list.reset();
    ASSERT_TRUE(services.heldReplies().release(0));
    // Waits on the store itself, since no list is left to report the answer.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return agent.store->main().get<ShortReplyDB>(first.id)->text == u"晚到的修改"_s; }, 15000));

    // A request of an agent who signed out never reaches the store.
    QuickReplyList again(CurrentSession::current());
    services.holdReplies(u"/sp/updatesp.do"_s, QString(), 1);
    again.editPhrase(first, u"签退后的修改"_s);
    // The request must have reached the server before the sign-out; otherwise the test would not
    // cover an answer that arrives after it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return services.heldReplies().count() == 1; }));
    CurrentSession::end();
    (void)services.heldReplies().release(0);
    // The next agent's change, answered, comes after whatever the first one's could do.
    CurrentSession::begin(LogicManager::sharedLogicManager())->beginWork(kAgent);
    QSignalSpy answered(&again, &QuickReplyList::changeAnswered);
    const ShortReplyDB second =
        agent.store->main().first<ShortReplyDB>(store::key(&ShortReplyDB::phaseId) == 102).value();
    again.editPhrase(second, u"新会话的修改"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !answered.isEmpty(); }, 15000));
    EXPECT_EQ(agent.store->main().get<ShortReplyDB>(second.id)->text, u"新会话的修改"_s);
    // Still the text accepted before the sign-out, not the one sent just before the session ended.
    EXPECT_EQ(agent.store->main().get<ShortReplyDB>(first.id)->text, u"晚到的修改"_s);
}

} // namespace
