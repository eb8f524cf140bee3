// The contact directory against the local message server, with the agent's
// store in a temporary folder.
#include "DemoDirectory.h"
#include "LoopbackPlatform.h"
#include "MessageServer.h"

#include "DBModel/OrgGroupDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "Service/ContactListService.h"
#include "platform/store/Store.h"
#include "testmain/TestSupport.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using testsupport::drainQueues;
using testsupport::waitUntil;

namespace {

// The function-local static is built on the first call and then shared by the tests in this
// process. It is held by a pointer that is not deleted, so no destructor runs at exit. The time
// mode is manual: a test that needs a time-out or a delayed reply has to move the clock itself
// with clock.advance.
testsupport::TestEnvironment& env() {
    static auto* environment =
        new testsupport::TestEnvironment(Reachability::kViaWiFi, testsupport::TestEnvironment::Time::Manual);
    return *environment;
}

QJsonObject member(const QString& pin, const QString& nick) {
    return {{QStringLiteral("pin"), pin}, {QStringLiteral("nickname"), nick}};
}

// Members "<prefix>000" onwards, nicknamed after their number.
QJsonArray members(const QString& prefix, int count) {
    QJsonArray out;
    for (int i = 0; i < count; ++i) {
        // The number is padded with zeros to three digits, so 7 gives "007" and 200 gives "200".
        // The paging tests rebuild the first and last pins with the same padding, so a change here
        // has to be made there too.
        const QString number = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        out.append(member(prefix + number, QStringLiteral("成员") + number));
    }
    return out;
}

QJsonObject group(qint64 id, const QString& name, std::optional<qint64> version, const QJsonArray& users,
                  const QJsonArray& groups = {}) {
    QJsonObject g{{QStringLiteral("groupid"), id},
                  {QStringLiteral("groupname"), name},
                  {QStringLiteral("groupType"), QStringLiteral("1")},
                  {QStringLiteral("users"), users},
                  {QStringLiteral("group"), groups}};
    // Without a version the key is left out altogether, which is not the same input as a version
    // of 0. Group 40 is listed this way under the root, and the root test expects it to be stored
    // with server version 0.
    if (version) {
        g.insert(QStringLiteral("version"), *version);
    }
    return g;
}

// The arguments of one completion. An opening may complete more than once, so the tests keep a
// list of these and check its length as well as its content.
struct Call {
    QList<GroupItem> groups;
    std::optional<ContactSections> contacts;
    std::optional<LogicError> error;
};

// A typical test adjusts the tree, opens a group, waits for completions to land in calls, and then
// compares them with the requests the server received and the rows in the store. The contact
// service, the session and the environment are shared between tests, so SetUp clears what they
// carry over. The platform, tree and calls belong to the fixture object and are new for each test.
class ContactListServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        env();
        ASSERT_EQ(platform.start(env().folder()), QString());
        // The tree the server hands out, by group id, a page of members at a time.
        platform.server.setHandler(QStringLiteral("org_new"), [this](MessageServerConnection& connection,
                                                                     const QJsonObject& request) {
            const QJsonObject asked = request.value(QStringLiteral("body")).toObject();
            const qint64 id = asked.value(QStringLiteral("param")).toInteger();
            // Returning without a reply leaves the request to run into the client's time-out.
            // Pages count from 0, so the default lostPage of -1 matches none of them.
            if (asked.value(QStringLiteral("pagenum")).toInteger() == lostPage) {
                return;
            }
            // The whole request body goes to DemoDirectory::page together with the group, since it
            // also carries the page number and size. An id that is not a key of tree is answered
            // with an empty body. Group 30, for example, appears only nested and has no entry of
            // its own.
            connection.reply(request,
                             QJsonObject{{QStringLiteral("type"), QStringLiteral("org_new")},
                                         {QStringLiteral("ver"), QStringLiteral("4.1")},
                                         {QStringLiteral("from"),
                                          QJsonObject{{QStringLiteral("pin"), QStringLiteral("sys")},
                                                      {QStringLiteral("app"), QStringLiteral("vu.ruvozi")}}},
                                         {QStringLiteral("body"),
                                          tree.contains(id) ? DemoDirectory::page(tree.value(id), asked)
                                                            : QJsonObject()}});
        });
        ASSERT_EQ(testsupport::pointClientAt(platform.endpointsFile), QString());
        ASSERT_EQ(testsupport::signIn(), QString());
        store = CurrentSession::currentStore();
        ASSERT_TRUE(store);
        // The sign-in asks for the tree itself: that request and its reply are done with first.
        ASSERT_TRUE(
            waitUntil([&] { return !platform.server.received(QStringLiteral("org_new")).isEmpty(); }));
        ASSERT_TRUE(drainQueues());
        // The agent's store lives on across the tests: each starts without a tree.
        ASSERT_TRUE(store->write([](store::WriteContext& w) {
            w.removeWhere<OrgGroupDB>({});
            w.removeWhere<UserDB>(store::key(&UserDB::orgGroupId).isNotNil());
        }));
        // Taken after the sign-in's own request has arrived, so requests() starts at 0 and
        // pagesAsked() skips that request. Reading it any earlier would shift the counts in the
        // tests by one.
        base = int(platform.server.received(QStringLiteral("org_new")).size());
        service().reset();
    }

    void TearDown() override {
        // The fixture gives up its share of the store before logging out. The queues are drained
        // while the fixture still exists, because completions passed on by open() write into calls
        // through the captured this.
        store.reset();
        LogicManager::sharedLogicManager().logout();
        EXPECT_TRUE(drainQueues());
    }

    static ContactListService& service() { return ContactListService::sharedInstance(); }

    // Opens the group and records every completion.
    void open(qint64 id, const QString& name) {
        // The completion is appended rather than stored over the last one, so an unexpected second
        // call shows up in the size of calls. Whether an entry is there as soon as open() returns
        // tells an answer given inside the call from one that came later.
        service().requestContacts(CurrentSession::current(), id, name,
                                  [this](const QList<GroupItem>& groups,
                                         const std::optional<ContactSections>& contacts,
                                         const std::optional<LogicError>& error) {
                                      calls.append({groups, contacts, error});
                                  });
    }
    // The "org_new" requests this test sent.
    int requests() const { return int(platform.server.received(QStringLiteral("org_new")).size()) - base; }
    // The pages this test asked of the group, in order.
    QList<qint64> pagesAsked(qint64 gid) const {
        QList<qint64> pages;
        const auto sent = platform.server.received(QStringLiteral("org_new"));
        // Starting at base leaves out the requests that came before the test, which matters for
        // the root because the sign-in asks for the tree as well.
        for (qsizetype i = base; i < sent.size(); ++i) {
            const QJsonObject body = sent[i].value(QStringLiteral("body")).toObject();
            if (body.value(QStringLiteral("param")).toInteger() == gid) {
                // The expected page lists of the paging test hold only for a size of 200, so it is
                // checked with every page. It has to be EXPECT_EQ, because the ASSERT macros
                // return without a value and cannot be used in a function that returns a list.
                EXPECT_EQ(body.value(QStringLiteral("pagesize")).toInteger(), 200);
                pages << body.value(QStringLiteral("pagenum")).toInteger();
            }
        }
        return pages;
    }
    // Moves the clock past the replies' time-out until the predicate holds.
    static bool afterTimeOut(const std::function<bool()>& done) {
        // The clock moves in steps of 1000 ms, 31 s at most, and the queues are drained after each
        // step so that work set off by a timer is done before the next look. The predicate is
        // tried before each step, so the clock stays put if it holds already.
        for (int i = 0; i < 31 && !done(); ++i) {
            env().clock.advance(1000);
            if (!drainQueues()) {
                return false;
            }
        }
        return done();
    }
    static QStringList names(const QList<GroupItem>& groups) {
        QStringList out;
        for (const auto& g : groups) {
            out << g.groupName;
        }
        return out;
    }
    static QStringList pins(const QList<UserItem>& users) {
        QStringList out;
        for (const auto& u : users) {
            out << u.pin;
        }
        return out;
    }
    std::optional<UserDB> user(const QString& pin) const {
        // Users are keyed by the pin combined with the app, not by the bare pin, so the lookup
        // builds the same key. The result is empty when no such user is stored, and callers that
        // dereference it count on the row being there.
        return store->main().findFirst(&UserDB::pin,
                                       LogicManager::getAppPin(pin, QStringLiteral("vu.ruvozi")));
    }
    static QList<qint64> crumbs() {
        QList<qint64> ids;
        for (const auto& g : service().titleManager().groupTitleArray) {
            ids << g.groupId;
        }
        return ids;
    }

    testsupport::LoopbackPlatform platform;
    std::shared_ptr<store::Store> store;
    // The same group may look different nested and on its own. Group 20 lists only a20 under the
    // root but a20 and a21 in its own reply, so seeing a21 proves that the own reply was used.
    // Both give version 7, so after its own reply the group counts as current. Group 40 has no
    // version under the root and version 3 on its own.
    QHash<qint64, QJsonObject> tree{
        {1, group(1, QStringLiteral("总部"), 5,
                  {member("boss", "店长"), member("Two", "二号"), member("three", "三号")},
                  {group(20, QStringLiteral("售后"), 7, {member("a20", "售后甲")},
                         {group(30, "夜班", 2, {member("n30", "夜猫")})}),
                   group(40, QStringLiteral("售前"), std::nullopt, {member("b40", "售前乙")})})},
        {20, group(20, QStringLiteral("售后"), 7, {member("a20", "售后甲"), member("a21", "售后丙")}, {})},
        {40, group(40, QStringLiteral("售前"), 3, {member("b40", "售前乙")})},
    };
    QList<Call> calls;
    int base = 0;
    qint64 lostPage = -1; // the page the server leaves unanswered
};

// Going back to an id cuts behind its first occurrence, so 1, 5, 9, 5 back to 5 leaves 1, 5, while
// an unknown id changes nothing. Adding 1 to 1, 5 returns to that first crumb, but adding 5 again
// appends a duplicate. Going back on an empty trail is allowed.
TEST(GroupTitleManagerTest, TheBreadcrumbCutsAfterTheFirstMatch) {
    const struct {
        QList<qint64> before;
        const char* op;
        qint64 id;
        QList<qint64> after;
    } cases[] = {
        {{1, 5, 9}, "backTo", 5, {1, 5}},
        {{1, 5, 9, 5}, "backTo", 5, {1, 5}},
        {{1, 5, 9}, "backTo", 7, {1, 5, 9}},
        {{}, "back", 0, {}},
        {{1, 5}, "back", 0, {1}},
        {{1, 5}, "add", 1, {1}},
        {{1, 5}, "add", 5, {1, 5, 5}},
    };
    for (const auto& c : cases) {
        GroupTitleManager crumbs;
        // The starting trail is built with add itself, so the row 1, 5, 9, 5 also depends on add
        // accepting a repeated id that is not the first crumb.
        for (qint64 id : c.before) {
            crumbs.add(id, QString::number(id));
        }
        const QString op = QLatin1String(c.op);
        if (op == QLatin1String("backTo")) {
            crumbs.backTo(c.id);
        } else if (op == QLatin1String("back")) {
            crumbs.back();
        } else {
            crumbs.add(c.id, QString::number(c.id));
        }
        QList<qint64> ids;
        for (const auto& g : crumbs.groupTitleArray) {
            ids << g.groupId;
        }
        EXPECT_EQ(ids, c.after) << c.op << " " << c.id;
        EXPECT_EQ(crumbs.currentGroupId(),
                  c.after.isEmpty() ? std::nullopt : std::optional<qint64>(c.after.last()));
    }
}

TEST(ContactSectionsTest, MembersGoUnderTheirPinyinInitialAndTheRestLast) {
    auto make = [](const QString& nick) {
        UserItem u;
        u.nickname = nick;
        u.pin = nick;
        return u;
    };
    // 张三 and 赵四 both fall under Z and 李 under L, from zhang, zhao and li, while 123 has no initial
    // and goes to #. The input is unordered on purpose, with Z first and bob ahead of Alice, so
    // the expected order has to come from the sectioning. Letters without members get no section.
    const ContactSections sections = ContactListService::generateSectionContacts(
        {make("张三"), make("bob"), make("123"), make("Alice"), make("赵四"), make("李")});
    QStringList titles;
    QStringList members;
    for (const auto& [title, users] : sections) {
        titles << title;
        for (const auto& u : users) {
            members << u.nickname;
        }
    }
    EXPECT_EQ(titles, QStringList({"A", "B", "L", "Z", "#"}));
    EXPECT_EQ(members, QStringList({"Alice", "bob", "李", "张三", "赵四", "123"}));
}

// Of these rows only 104 may be served from the store: it is stored, is not the root, and its
// requested and server versions are equal and not 0. Row 1 also has equal versions, 3 and 3, and
// so shows that the root is exempt from the comparison.
TEST_F(ContactListServiceTest, TheVersionRule) {
    const struct {
        qint64 gid;
        std::optional<qint64> requested;
        std::optional<qint64> server;
        bool stored;
        bool fetch;
    } cases[] = {
        {1, 3, 3, true, true},                          // the root, always
        {101, std::nullopt, std::nullopt, false, true}, // not stored
        {102, 4, 0, true, true},                        // server version 0
        {103, std::nullopt, 4, true, true},             // only listed in its parent's reply
        {104, 4, 4, true, false},                       // stored as the server last announced it
        {105, 4, 6, true, true},                        // announced anew by its parent
    };
    ASSERT_TRUE(store->write([&](store::WriteContext& w) {
        for (const auto& c : cases) {
            // Row 101 is left out of the store, which separates a missing record from row 103,
            // where the record exists but no version was ever requested.
            if (c.stored) {
                OrgGroupDB g;
                g.gid = c.gid;
                g.requestedVersion = c.requested;
                g.serverVersion = c.server;
                w.insert(g);
            }
        }
    }));
    for (const auto& c : cases) {
        EXPECT_EQ(ContactListService::needRequestFromServer(store, c.gid), c.fetch) << c.gid;
    }
}

TEST_F(ContactListServiceTest, TheRootAnswersAtOnceThenWithItsReplyWrittenAndSubscribed) {
    // Subscriptions sent during sign-in are counted first, so that only those that follow this
    // opening can satisfy the wait at the end.
    const qsizetype subsBefore = platform.server.received(QStringLiteral("status_sub")).size();
    open(1, QStringLiteral("联系人"));
    // There is no wait before this check: the root's first completion has to come inside the call,
    // without contacts. The second one follows the server's reply.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_FALSE(calls[0].contacts);
    ASSERT_TRUE(waitUntil([&] { return requests() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 2; }));
    EXPECT_FALSE(calls[1].error);
    EXPECT_EQ(names(calls[1].groups), QStringList({"售后", "售前"}));
    // The server lists this member as "Two", yet the pin comes back as "two".
    EXPECT_EQ(pins(service().contacts()), QStringList({"boss", "two", "three"}));
    EXPECT_EQ(crumbs(), QList<qint64>({1}));
    // Members further down are stored under their own group, not listed.
    EXPECT_EQ(user("a20")->orgGroupId, 20);
    EXPECT_EQ(user("n30")->orgGroupId, 30);
    EXPECT_EQ(store->main().findFirst(&OrgGroupDB::gid, qint64(30))->owerId, 20);
    EXPECT_EQ(store->main().findFirst(&OrgGroupDB::gid, qint64(40))->serverVersion, 0);
    ASSERT_TRUE(waitUntil([&] {
        const auto subs = platform.server.received(QStringLiteral("status_sub"));
        for (qsizetype i = subsBefore; i < subs.size(); ++i) {
            // Three is the number of the root's own members. The whole tree holds six, with a20,
            // n30 and b40 further down, so a subscription for everyone stored would not match.
            if (subs[i].value(QStringLiteral("body")).toArray().size() == 3) {
                return true;
            }
        }
        return false;
    }));
}

TEST_F(ContactListServiceTest, AGroupComesFromTheStoreAfterItsOwnReplyUntilItsParentAnnouncesAnother) {
    open(1, QStringLiteral("联系人"));
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 2; }));
    calls.clear();
    open(20, QStringLiteral("售后"));
    // Group 20 is known so far only from the root's reply, with a server version but no requested
    // one. Unlike the root it gives no early completion, and its only answer comes after the
    // request.
    EXPECT_TRUE(calls.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return requests() == 2; }));
    EXPECT_EQ(pins(service().contacts()), QStringList({"a20", "a21"}));
    EXPECT_EQ(crumbs(), QList<qint64>({1, 20}));

    // Leaving the group first takes it off the trail, so that the next opening starts from the
    // root again.
    service().back(CurrentSession::current());
    EXPECT_EQ(crumbs(), QList<qint64>({1}));
    calls.clear();
    open(20, QStringLiteral("售后"));
    ASSERT_EQ(calls.size(), 1); // inside the call: nothing asked
    EXPECT_EQ(requests(), 2);
    EXPECT_EQ(pins(service().contacts()).size(), 2);
    ASSERT_TRUE(calls[0].contacts);

    // The parent's next reply lists the group with another version.
    tree[1] = group(1, QStringLiteral("总部"), 6, {},
                    {group(20, QStringLiteral("售后"), 8, {member("a20", "售后甲")})});
    open(1, QStringLiteral("联系人"));
    // The list was not cleared after the opening from the store, so three means that one plus the
    // two completions of the root. The third request is the root's, as the store served the second
    // opening of group 20.
    ASSERT_TRUE(waitUntil([&] { return requests() == 3 && calls.size() == 3; }));
    // The group's own reply was for version 7 and the parent now announces 8, so the two no longer
    // match and it has to be fetched again.
    EXPECT_TRUE(ContactListService::needRequestFromServer(store, 20));
    // a21 belonged to the listed sub-group, which no longer lists it.
    EXPECT_EQ(user("a21")->orgGroupId, 0);
    // The root's own members that this reply leaves out keep their group.
    EXPECT_EQ(user("boss")->orgGroupId, 1);
}

TEST_F(ContactListServiceTest, AStoredMemberKeepsItsNickname) {
    // The user is stored with a nickname but no group. The server calls the same member 售前乙, so
    // the checks below can tell the fields apart: the group is filled in from the reply and the
    // nickname is left alone.
    ASSERT_TRUE(store->write([&](store::WriteContext& w) {
        UserDB u;
        u.pin = LogicManager::getAppPin(QStringLiteral("b40"), QStringLiteral("vu.ruvozi"));
        u.rawPin = QStringLiteral("b40");
        u.appID = QStringLiteral("vu.ruvozi");
        u.nick = QStringLiteral("老乙");
        w.insert(u);
    }));
    open(40, QStringLiteral("售前"));
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 1; }));
    EXPECT_EQ(user("b40")->nick, QStringLiteral("老乙"));
    EXPECT_EQ(user("b40")->orgGroupId, 40);
    EXPECT_EQ(service().contacts().value(0).nickname, QStringLiteral("老乙"));
}

TEST_F(ContactListServiceTest, NoReplyInTimeGivesTheErrorAndWritesNothing) {
    platform.server.setOmitReply(QStringLiteral("org_new"), true);
    open(40, QStringLiteral("售前"));
    // The clock stands still until the server has received the request, so the error that follows
    // belongs to a request that was really sent.
    ASSERT_TRUE(waitUntil([&] { return requests() == 1; }));
    for (int i = 0; i < 31 && calls.isEmpty(); ++i) {
        env().clock.advance(1000);
        ASSERT_TRUE(drainQueues());
    }
    ASSERT_EQ(calls.size(), 1);
    ASSERT_TRUE(calls[0].error);
    EXPECT_EQ(calls[0].error->domain, QStringLiteral("org_new"));
    EXPECT_EQ(calls[0].error->code, -1);
    EXPECT_EQ(calls[0].error->localizedDescription, QStringLiteral("拉取联系人失败"));
    // Group 40 was opened without the root, so nothing else could have stored it or its member.
    // Empty lookups here mean that the failed request left no partial rows.
    EXPECT_FALSE(store->main().findFirst(&OrgGroupDB::gid, qint64(40)));
    EXPECT_FALSE(user("b40"));
}

TEST_F(ContactListServiceTest, ALateReplyForAGroupNoLongerOpenIsStoredButNotShown) {
    platform.server.setReplyDelay(QStringLiteral("org_new"), 2000);
    open(40, QStringLiteral("售前"));
    ASSERT_TRUE(waitUntil([&] { return requests() == 1; }));
    // Group 40 was the only crumb, so going back leaves no open group at all by the time the reply
    // arrives.
    service().back(CurrentSession::current());
    EXPECT_TRUE(crumbs().isEmpty());
    // This passes the reply delay of 2000 by 500, far less than the time-out loops allow, so the
    // reply itself is what arrives.
    env().clock.advance(2500);
    ASSERT_TRUE(waitUntil([&] { return store->main().findFirst(&OrgGroupDB::gid, qint64(40)).has_value(); }));
    // The row in the store shows that the reply was handled. Draining the queues after that gives
    // a wrongly sent completion the chance to arrive before calls is checked for being empty.
    ASSERT_TRUE(drainQueues());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(service().contacts().isEmpty());
    EXPECT_EQ(user("b40")->orgGroupId, 40);
}

TEST_F(ContactListServiceTest, SignedOutTheStoredListsShowWithAnError) {
    open(20, QStringLiteral("售后"));
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 1; }));
    // Signed out without closing the store, as after a lost link.
    LogicManager::sharedLogicManager().disconnect();
    ASSERT_TRUE(waitUntil([] { return !LogicManager::sharedLogicManager().isLogined(); }));
    // The first opening left the group current at version 7. Raising the server version to 99
    // makes a fetch due again, so the stored list is shown because no request can be made, not
    // because none is needed.
    ASSERT_TRUE(store->write([](store::WriteContext& w) {
        auto g = w.findFirst(&OrgGroupDB::gid, qint64(20));
        w.set(*g, &OrgGroupDB::serverVersion, std::optional<qint64>(99));
    }));
    calls.clear();
    const int before = requests();
    open(20, QStringLiteral("售后"));
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 1; }));
    // Nothing new reached the server, and the completion carries an error while the service still
    // lists both stored members.
    EXPECT_EQ(requests(), before);
    ASSERT_TRUE(calls[0].error);
    EXPECT_EQ(calls[0].error->code, -1);
    EXPECT_EQ(pins(service().contacts()), QStringList({"a20", "a21"}));
}

} // namespace

namespace {

// A page with 200 members may have more behind it, so the next one is asked for until a page comes
// back short. 150 members need one page and 401 need three, of 200, 200 and 1. Exactly 200 need a
// second, empty page, because a full page does not show that it was the last.
TEST_F(ContactListServiceTest, AFullPageOfMembersIsFollowedByTheNextPage) {
    const struct {
        qint64 gid;
        int members;
        QList<qint64> pages;
    } cases[] = {
        {61, 150, {0}},
        {62, 200, {0, 1}}, // the second page comes back empty
        {63, 401, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        const QString prefix = QStringLiteral("g%1m").arg(c.gid);
        tree[c.gid] = group(c.gid, QStringLiteral("大组"), 4, members(prefix, c.members));
        calls.clear();
        open(c.gid, QStringLiteral("大组"));
        ASSERT_TRUE(waitUntil([&] { return calls.size() == 1; }, 60000)) << c.members;
        EXPECT_EQ(pagesAsked(c.gid), c.pages) << c.members;
        EXPECT_FALSE(calls[0].error);
        const QList<UserItem>& listed = service().contacts();
        ASSERT_EQ(listed.size(), c.members);
        // In the server's order across the pages, each member once.
        EXPECT_EQ(listed.first().pin, prefix + QStringLiteral("000"));
        EXPECT_EQ(listed.last().pin,
                  prefix + QStringLiteral("%1").arg(c.members - 1, 3, 10, QLatin1Char('0')));
        // Index 200 is the first member of the second page, where a lost, repeated or misplaced
        // page would show. The smaller groups have no such index.
        if (c.members > 200) {
            EXPECT_EQ(listed.at(200).pin, prefix + QStringLiteral("200"));
        }
        // The sections are counted as well as the flat list, so a member dropped while sectioning
        // is noticed. If the completion carried no contacts the sum stays 0 and the check fails.
        int sectioned = 0;
        for (const auto& section : calls[0].contacts.value_or(ContactSections())) {
            sectioned += int(section.second.size());
        }
        EXPECT_EQ(sectioned, c.members);
        // Stored whole: the next opening comes from the store.
        EXPECT_FALSE(ContactListService::needRequestFromServer(store, c.gid)) << c.members;
        // Each case leaves its group again, so the next one does not open on top of the trail of
        // the last.
        service().back(CurrentSession::current());
    }
}

TEST_F(ContactListServiceTest, ALostPageFailsTheOpeningAndLeavesTheGroupToBeAskedAgain) {
    tree[70] = group(70, QStringLiteral("大组"), 4, members(QStringLiteral("lost"), 250));
    lostPage = 1;
    open(70, QStringLiteral("大组"));
    // Page 0 holds 200 of the 250 members and is answered, while page 1 is received but gets no
    // reply. Waiting for both before moving the clock makes sure that it is page 1 that times out.
    ASSERT_TRUE(waitUntil([&] { return pagesAsked(70) == QList<qint64>({0, 1}); }, 30000));
    ASSERT_TRUE(afterTimeOut([&] { return !calls.isEmpty(); }));
    // One completion in all: the first page alone must not report success ahead of the error.
    ASSERT_EQ(calls.size(), 1);
    ASSERT_TRUE(calls[0].error);
    EXPECT_EQ(calls[0].error->localizedDescription, QStringLiteral("拉取联系人失败"));
    // The first page is stored and shown, but the group is not taken as fetched.
    EXPECT_EQ(service().contacts().size(), 200);
    EXPECT_TRUE(ContactListService::needRequestFromServer(store, 70));

    lostPage = -1;
    calls.clear();
    open(70, QStringLiteral("大组"));
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 1; }, 30000));
    EXPECT_FALSE(calls[0].error);
    // The 200 members stored by the failed attempt are not listed twice: the second attempt ends
    // with 250, not 450.
    EXPECT_EQ(service().contacts().size(), 250);
    EXPECT_FALSE(ContactListService::needRequestFromServer(store, 70));
}

// Both arguments of a search completion. The tests hold it in an optional, so that a search not
// yet answered differs from one that found nobody.
struct SearchResult {
    ContactSections found;
    std::optional<LogicError> error;
};

TEST_F(ContactListServiceTest, ASearchStoresTheColleaguesFoundAndHandsThemBackInSections) {
    ASSERT_TRUE(store->write([&](store::WriteContext& w) {
        UserDB u;
        u.pin = LogicManager::getAppPin(QStringLiteral("b40"), QStringLiteral("vu.ruvozi"));
        u.rawPin = QStringLiteral("b40");
        u.appID = QStringLiteral("vu.ruvozi");
        u.nick = QStringLiteral("老乙");
        u.orgGroupId = 40;
        w.insert(u);
    }));
    platform.server.setHandler(
        QStringLiteral("search"), [](MessageServerConnection& connection, const QJsonObject& request) {
            // The reply covers the cases checked below: a colleague who is already stored and is
            // sent twice, one with capitals in the uid, and one without a username.
            connection.reply(request, QStringLiteral("search"),
                             QJsonArray{QJsonObject{{"uid", "b40"}, {"username", "售前乙"}, {"orgId", 40}},
                                        QJsonObject{{"uid", "NewOne"}, {"username", "新人乙"}, {"orgId", 20}},
                                        QJsonObject{{"uid", "b40"}, {"username", "售前乙"}, {"orgId", 40}},
                                        QJsonObject{{"uid", "anon"}, {"orgId", 30}}});
        });
    std::optional<SearchResult> result;
    service().search(*CurrentSession::current(), QString(), QStringLiteral("乙"), QStringLiteral("1001"),
                     [&](const ContactSections& found, const std::optional<LogicError>& error) {
                         result = SearchResult{found, error};
                     });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    const QJsonObject asked =
        platform.server.received(QStringLiteral("search")).last().value(QStringLiteral("body")).toObject();
    // The whole object is compared, so a field added to the search request fails here as well as a
    // missing one.
    EXPECT_EQ(asked, QJsonObject({{"app", "vu.ruvozi"}, {"keyword", "乙"}, {"venderId", "1001"}}));
    EXPECT_FALSE(result->error);
    QStringList shown;
    for (const auto& [title, users] : result->found) {
        for (const UserItem& u : users) {
            shown << title + QLatin1Char(':') + u.pin + QLatin1Char('/') + u.nickname;
        }
    }
    // Each colleague once; a stored one keeps its nickname, one without a name shows its pin.
    EXPECT_EQ(shown, QStringList({"A:anon/anon", "L:b40/老乙", "X:newone/新人乙"}));
    for (const char* pin : {"b40", "newone", "anon"}) {
        ASSERT_TRUE(user(QLatin1String(pin))) << pin;
        // The mark is set on b40 too, although that row existed before the search and was stored
        // without it.
        EXPECT_EQ(user(QLatin1String(pin))->isSearch, true) << pin;
    }
    EXPECT_EQ(user("newone")->orgGroupId, 20);
    EXPECT_EQ(user("b40")->orgGroupId, 40);
}

TEST_F(ContactListServiceTest, AFailedSearchGivesItsErrorAndNoColleague) {
    enum class Answer { Failure, Other, None };
    const struct {
        Answer answer;
        const char* error;
    } cases[] = {
        {Answer::Failure, "没有权限"},
        {Answer::Other, "搜索联系人超时"},
        {Answer::None, "搜索联系人超时"},
    };
    for (const auto& c : cases) {
        // Set anew for each case, as the same server runs through all three. In the last case the
        // handler of the case before is still installed, and it is this setting that keeps the
        // search unanswered.
        platform.server.setOmitReply(QStringLiteral("search"), c.answer == Answer::None);
        if (c.answer != Answer::None) {
            const bool failure = c.answer == Answer::Failure;
            platform.server.setHandler(QStringLiteral("search"), [failure](
                                                                     MessageServerConnection& connection,
                                                                     const QJsonObject& request) {
                if (failure) {
                    connection.reply(request, QStringLiteral("failure"), QJsonObject{{"msg", "没有权限"}});
                } else {
                    // A reply of another type than the search is not taken as a result. It gives
                    // the same message as no reply at all.
                    connection.reply(request, QStringLiteral("org_new"), QJsonObject{{"groupid", 9}});
                }
            });
        }
        std::optional<SearchResult> result;
        service().search(*CurrentSession::current(), QStringLiteral("vu.ruvozi"), QStringLiteral("nobody"),
                         QStringLiteral("1001"),
                         [&](const ContactSections& found, const std::optional<LogicError>& error) {
                             result = SearchResult{found, error};
                         });
        // For the two answered cases the result has to come here, while the clock stands still.
        // The unanswered one passes straight through and gets its result from the time-out in the
        // next step.
        ASSERT_TRUE(waitUntil([&] { return c.answer == Answer::None || result.has_value(); })) << c.error;
        ASSERT_TRUE(afterTimeOut([&] { return result.has_value(); })) << c.error;
        EXPECT_TRUE(result->found.isEmpty());
        ASSERT_TRUE(result->error) << c.error;
        // The code is 660 for all three causes, unlike the -1 of a failed group opening, so only
        // the description tells a refusal by the server from the rest.
        EXPECT_EQ(result->error->code, 660);
        EXPECT_EQ(result->error->localizedDescription, QString::fromUtf8(c.error));
    }
    platform.server.setOmitReply(QStringLiteral("search"), false);
}

} // namespace
