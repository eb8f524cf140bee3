// The blacklist screen against the demo shop's list ("Spammer01", "rude02").
#include "ScreenFixture.h"

#include "DBModel/UserDB.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/ChatRequests.h"
#include "LogicManager/Session.h"
#include "platform/store/Store.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "view/AppShell.h"
#include "viewController/Contacts/BlackViewController.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// Sets two lists against each other: the server's, changed by a request, and the agent's store,
// changed directly by storeBlack. The helpers read back the stored rows and the sections the
// screen shows.
class BlacklistScreenTest : public testsupport::ScreenFixture {
protected:
    // Looks up by pin, the key that getAppPin makes of a raw pin and an app, not by the raw pin
    // itself.
    static std::optional<UserDB> user(const QString& key) {
        return agentStore()->main().findFirst(&UserDB::pin, key);
    }
    // Returns nothing because ASSERT_TRUE needs a void function; a failed write ends this helper,
    // not the test that called it.
    static void storeBlack(const QString& rawPin, const QString& nick) {
        ASSERT_TRUE(agentStore()->write([&](store::WriteContext& w) {
            UserDB u;
            u.rawPin = rawPin;
            u.appID = QStringLiteral("waimai");
            u.pin = LogicManager::getAppPin(rawPin, QStringLiteral("waimai"));
            u.nick = nick;
            u.isBlack = true;
            w.insert(u);
        }));
    }
    // One text for each user, in the screen's order, such as "G:广告号" for a user in section G. A
    // user without a nick shows as an empty name after the colon.
    static QStringList listed(BlackViewController* screen) {
        QStringList out;
        for (const auto& section : screen->dataArray()) {
            for (const auto& u : section.keyArray) {
                out << section.indexKey + QLatin1Char(':') + u.nick.value_or(QString());
            }
        }
        return out;
    }
};

TEST_F(BlacklistScreenTest, TheStoreFollowsTheServersListAndAPathologicalSearchFindsNobody) {
    // Made for the pattern searched below: 30 times "a" can be split into groups in 2^29 ways, and
    // the "b" at the end makes each of them fail at "$".
    const QString longNick = QString(30, QLatin1Char('a')) + QLatin1Char('b');
    // The server's list gains a user with a long name.
    UserDB longUser;
    longUser.rawPin = QStringLiteral("longname");
    longUser.appID = QStringLiteral("waimai");
    longUser.nick = longNick;
    bool added = false;
    // The callback ignores the reply's content, so added means answered. It refers to a local
    // variable, hence the wait before going on.
    CurrentSession::current()->requests().addBlackUser(
        longUser, [&](const std::shared_ptr<MessageModel>&) { added = true; });
    ASSERT_TRUE(waitUntil([&] { return added; }));
    drain(); // the server's push of its new list is stored too
    // Kept and renamed; blacklisted here but no longer on the server.
    storeBlack(QStringLiteral("Spammer01"), QStringLiteral("旧名"));
    storeBlack(QStringLiteral("gone03"), QStringLiteral("已移出"));

    // The cast gives null if the storyboard builds another class under this name, and the check
    // below stops the test there.
    auto* screen = dynamic_cast<BlackViewController*>(Storyboard::instantiate("Main", "BlackVC"));
    ASSERT_TRUE(screen);
    AppShell::shared()->currentNavPush(screen);
    advance(ViewController::kTransitionMs + 50);
    EXPECT_EQ(screen->title(), QStringLiteral("黑名单(同步中)"));
    // The test never stores rude02 itself, so its row has to come from the server's list.
    ASSERT_TRUE(waitUntil([] {
        const auto rude = user(LogicManager::getAppPin(QStringLiteral("rude02"), QStringLiteral("waimai")));
        return rude && rude->isBlack == true;
    }));
    // Waited for apart from the store: a stored row does not prove that the screen has rebuilt its
    // sections yet.
    ASSERT_TRUE(waitUntil([&] { return listed(screen).size() == 3; }));
    EXPECT_EQ(listed(screen), QStringList({"A:" + longNick, "G:广告号", "M:骂人的"}));
    // No longer blacklisted (the session's own handler of the same reply may have dropped the row).
    const auto gone = user(LogicManager::getAppPin(QStringLiteral("gone03"), QStringLiteral("waimai")));
    EXPECT_TRUE(!gone || gone->isBlack == false);
    // The row stored as "旧名" under the same pin now has the server's name.
    EXPECT_EQ(user(LogicManager::getAppPin(QStringLiteral("Spammer01"), QStringLiteral("waimai")))->nick,
              QStringLiteral("广告号"));

    // A pattern that backtracks without end is cut off: no result, the screen answers.
    typeText(screen->searchDisplay->searchField(), QStringLiteral("(a+)+$"));
    EXPECT_TRUE(screen->filterArray().empty());
    // Emptied first, so that the next pattern does not follow the old one in the field.
    screen->searchDisplay->searchField()->clear();
    typeText(screen->searchDisplay->searchField(), QStringLiteral("gg"));
    // The nick has no Latin letters; "gg" is found in how it is read, guang gao hao.
    ASSERT_EQ(screen->filterArray().size(), 1u);
    EXPECT_EQ(screen->filterArray().front().nick, QStringLiteral("广告号"));
    EXPECT_EQ(screen->searchDisplay->searchResultsTableView()->numberOfRowsInSection(0), 1);
    screen->searchDisplay->clearSearch();
    drain();
    screenshot(QStringLiteral("contacts-blacklist.png"));

    // Counted from here, on top of the time already passed since the screen opened, so the syncing
    // title has run out.
    advance(BlackViewController::kSyncTitleMs);
    EXPECT_EQ(screen->title(), QStringLiteral("黑名单"));
    screen->navigationController()->popViewControllerAnimated(false);
    advance(ViewController::kTransitionMs + 50);
}

} // namespace
