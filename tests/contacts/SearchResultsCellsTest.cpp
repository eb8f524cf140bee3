// A day of typing into the search bars of the lists: each keystroke reloads the
// results table, and the cells it hands back must serve the next reload, so
// the number of row widgets stays at what the two tables show.
#include "ScreenFixture.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/UserDB.h"
#include "Facade/LogicManager.h"
#include "app/MainTabController.h"
#include "cell/ChatListTableViewCell.h"
#include "platform/store/Store.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "viewController/ChatList/ChatListViewController.h"
#include "viewController/Contacts/BlackViewController.h"
#include "viewController/Contacts/MateListController.h"

#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

constexpr int kKeystrokes = 1000;

class SearchResultsCellsTest : public testsupport::ScreenFixture {
protected:
    // Taps into the search field and types the start (then, browsing the
    // colleagues, presses the search button and waits for the server's
    // results), then keeps typing a digit and taking it back: every keystroke
    // changes the text and reloads the results. Answers the most row widgets
    // the screen held after any keystroke.
    static int typeAway(QWidget* screen, SearchDisplayController* search, const QString& start,
                        bool pressReturn = false) {
        click(search->searchField());
        for (const QChar ch : start) {
            QTest::keyClick(window()->windowHandle(), ch.toLatin1());
        }
        if (pressReturn) {
            QTest::keyClick(window()->windowHandle(), Qt::Key_Return);
            EXPECT_TRUE(waitUntil([&] {
                return search->searchResultsTableView()->numberOfRowsInSection(0) > 0 &&
                       shownHudTexts().isEmpty();
            }));
            // The search button gave up the keyboard; the agent taps back in.
            click(search->searchField());
        }
        int most = 0;
        for (int i = 0; i < kKeystrokes; ++i) {
            if (i % 2 == 0) {
                QTest::keyClick(window()->windowHandle(), '1');
            } else {
                QTest::keyClick(window()->windowHandle(), Qt::Key_Backspace);
            }
            QCoreApplication::processEvents();
            most = std::max(most, int(screen->findChildren<TableViewCell*>().size()));
        }
        EXPECT_EQ(search->searchField()->text(), start);
        return most;
    }
    // Rows in view plus the margin above and below, for one table.
    static int screenful(TableView* table, int rowHeight) {
        return (table->viewport()->height() + 2 * TableView::kCellMargin) / rowHeight + 2;
    }
    static void expectBounded(int most, SearchDisplayController* search, int rowHeight) {
        const int bound = screenful(search->contentsTableView(), rowHeight) +
                          screenful(search->searchResultsTableView(), rowHeight);
        EXPECT_GT(most, 0);
        EXPECT_LE(most, bound);
        EXPECT_TRUE(search->searchResultsTableView()->isVisible());
        EXPECT_GT(search->searchResultsTableView()->numberOfRowsInSection(0), 0);
    }
};

TEST_F(SearchResultsCellsTest, TheConversationListsResultsKeepTheirCells) {
    auto* nav = qobject_cast<NavigationController*>(
        tabs()->viewControllers().value(MainTabController::kConversationsTab));
    auto* list = qobject_cast<ChatListViewController*>(nav->viewControllers().value(0));
    ASSERT_TRUE(list);
    ASSERT_TRUE(agentStore()->write([](store::WriteContext& w) {
        const QDateTime base(QDate(2031, 1, 1), QTime(9, 0));
        for (int i = 0; i < 30; ++i) {
            UserDB user;
            user.rawPin = QStringLiteral("typing_%1").arg(i);
            user.appID = kCustomerApp;
            user.pin = LogicManager::getAppPin(*user.rawPin, kCustomerApp);
            user.nick = user.rawPin;
            user.presence = 1;
            w.insert(user);
            LastMessageDB session;
            session.relationUser = store::refTo(user);
            session.isHide = false;
            session.filterName = user.nick;
            session.msgDate = base.addSecs(i);
            w.insert(session);
        }
    }));
    ASSERT_TRUE(waitUntil([&] { return list->fetchedObjects().size() >= 30u; }));
    const int most = typeAway(list, list->searchDisplay, QStringLiteral("typing_"));
    expectBounded(most, list->searchDisplay, ChatListTableViewCell::kRowHeight);
    list->searchDisplay->clearSearch();
}

TEST_F(SearchResultsCellsTest, TheColleagueListsResultsKeepTheirCells) {
    auto* mates = qobject_cast<MateListController*>(
        Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("MateListController")));
    ASSERT_TRUE(mates);
    push(mates);
    // Browsing, the server finds the colleagues; each keystroke redraws them.
    const int most = typeAway(mates, mates->searchDisplay, QStringLiteral("kefu0"), true);
    expectBounded(most, mates->searchDisplay, MateListController::kRowHeight);
    mates->searchDisplay->clearSearch();
    pop(mates);
}

TEST_F(SearchResultsCellsTest, TheBlacklistsResultsKeepTheirCells) {
    ASSERT_TRUE(agentStore()->write([](store::WriteContext& w) {
        for (int i = 0; i < 30; ++i) {
            UserDB user;
            user.rawPin = QStringLiteral("blocked_%1").arg(i);
            user.appID = kCustomerApp;
            user.pin = LogicManager::getAppPin(*user.rawPin, kCustomerApp);
            user.nick = user.rawPin;
            user.isBlack = true;
            w.insert(user);
        }
    }));
    // The server's list replaces the stored one: these users are not on it, so
    // they are searched with its answer held back.
    platform().messageServer.setOmitReply(QStringLiteral("all_black_list"), true);
    auto* black = dynamic_cast<BlackViewController*>(
        Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("BlackVC")));
    ASSERT_TRUE(black);
    push(black);
    ASSERT_TRUE(waitUntil([&] { return black->dataArray().size() >= 1; }));
    const int most = typeAway(black, black->searchDisplay, QStringLiteral("blocked_"));
    expectBounded(most, black->searchDisplay, BlackViewController::kRowHeight);
    black->searchDisplay->clearSearch();
    platform().messageServer.setOmitReply(QStringLiteral("all_black_list"), false);
    pop(black);
}

} // namespace
