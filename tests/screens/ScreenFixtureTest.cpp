// The shared starting point of the screen tests: the agent signed in to the
// whole local platform, on the main tab bar, with a customer writing in.
#include "ScreenFixture.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "Facade/LogicManager.h"
#include "app/MainTabController.h"
#include "platform/store/Store.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

class ScreenFixtureTest : public testsupport::ScreenFixture {
protected:
    // The rows of the customer's conversation, oldest first.
    std::vector<MessageDB> conversationRows() const {
        return agentStore()->main().fetch<MessageDB>(store::key(&MessageDB::showOwner, &UserDB::pin) ==
                                                         customerKey(),
                                                     {store::asc(&MessageDB::msgIdLL)});
    }
    std::optional<LastMessageDB> session() const {
        auto user = agentStore()->main().findFirst(&UserDB::pin, customerKey());
        return user ? user->lastMessageRecord(agentStore()->main()) : std::nullopt;
    }
    QString customerKey() const { return LogicManager::getAppPin(customer.pin(), customer.app()); }
};

TEST_F(ScreenFixtureTest, SignedInOnTheTabBarACustomersTextReachesTheStore) {
    ASSERT_TRUE(tabs());
    EXPECT_TRUE(tabs()->isVisible());
    EXPECT_TRUE(LogicManager::sharedLogicManager().isLogined());
    EXPECT_EQ(LogicManager::sharedLogicManager().currentPin(), testsupport::WholePlatform::kDemoPin);
    QStringList titles;
    for (ViewController* tab : tabs()->viewControllers()) {
        titles << tab->tabTitle();
    }
    EXPECT_EQ(titles, QStringList({QStringLiteral("消息"), QStringLiteral("联系人"), QStringLiteral("工作台"),
                                   QStringLiteral("通知"), QStringLiteral("设置")}));
    EXPECT_EQ(tabs()->selectedIndex(), MainTabController::kConversationsTab);
    for (int i = 0; i < int(titles.size()); ++i) {
        EXPECT_TRUE(tabs()->tabButton(i)->isVisible()) << i;
    }

    // A tap on a tab shows its screen; the fixture left the agent on the first.
    click(tabs()->tabButton(MainTabController::kNoticesTab));
    EXPECT_EQ(tabs()->selectedIndex(), MainTabController::kNoticesTab);
    EXPECT_EQ(topScreen()->title(), QStringLiteral("通知"));
    click(tabs()->tabButton(MainTabController::kConversationsTab));
    EXPECT_EQ(tabs()->selectedIndex(), MainTabController::kConversationsTab);

    const QString text = QStringLiteral("在吗？想问下什么时候发货");
    customer.write(501, QStringLiteral("text"), {{"content", text}, {"style", ""}});
    ASSERT_TRUE(waitUntil([&] { return !conversationRows().empty(); }));
    const std::vector<MessageDB> rows = conversationRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].msgIdLL, 501);
    EXPECT_EQ(rows[0].msgContent, text);
    EXPECT_EQ(agentStore()->main().get(rows[0].sender)->pin, customerKey());
    ASSERT_TRUE(waitUntil([&] { return session() && session()->unReadCount == 1; }));

    drain();
    const QImage picture(screenshot(QStringLiteral("screens-tab-bar.png")));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size() / picture.devicePixelRatio(), QSize(Window::kWidth, Window::kHeight));
}

TEST_F(ScreenFixtureTest, ASecondSignInKeepsTheConversationAndReceivesAgain) {
    customer.write(601, QStringLiteral("text"), {{"content", "第一条"}, {"style", ""}});
    ASSERT_TRUE(waitUntil([&] { return conversationRows().size() == 1; }));

    ASSERT_EQ(signIn(), QString());
    ASSERT_TRUE(tabs());
    EXPECT_TRUE(LogicManager::sharedLogicManager().isLogined());
    customer.write(602, QStringLiteral("text"), {{"content", "第二条"}, {"style", ""}});
    ASSERT_TRUE(waitUntil([&] { return conversationRows().size() == 2; }));
    const std::vector<MessageDB> rows = conversationRows();
    EXPECT_EQ(rows[0].msgContent, QStringLiteral("第一条"));
    EXPECT_EQ(rows[1].msgContent, QStringLiteral("第二条"));
}

// The clicks of every screen test go through the window: a control that a
// person could not click (covered, hidden, outside the window) fails the
// test instead of working anyway.
TEST_F(ScreenFixtureTest, AClickReachesOnlyWhatAPersonCouldClick) {
    auto* button = new QPushButton(QStringLiteral("按钮"), window());
    button->setGeometry(100, 300, 120, 40);
    button->show();
    button->raise();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    EXPECT_TRUE(click(button));
    EXPECT_EQ(clicks, 1);
    // A caption on the button that lets the mouse through: the press lands on the button.
    auto* caption = new QLabel(QStringLiteral("标签"), button);
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    caption->setGeometry(button->rect());
    caption->show();
    EXPECT_TRUE(click(caption));
    EXPECT_EQ(clicks, 2);

    auto* cover = new QWidget(window());
    cover->setGeometry(80, 290, 200, 60);
    cover->hide();
    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<void()> undo;
        const char* said;
    };
    const Case cases[] = {
        {"covered",
         [&] {
             cover->show();
             cover->raise();
         },
         [&] { cover->hide(); }, "is covered by QWidget"},
        {"hidden", [&] { button->hide(); }, [&] { button->show(); }, "is hidden"},
        {"beyond the right edge", [&] { button->move(window()->width() - 20, 300); },
         [&] { button->move(100, 300); }, "lies outside its window"},
    };
    for (const Case& c : cases) {
        c.make();
        EXPECT_NONFATAL_FAILURE(click(button), c.said);
        EXPECT_EQ(clicks, 2) << c.what << ": nothing may be clicked";
        c.undo();
    }

    // Typing starts with a click into the field; the keys go where that put the focus.
    auto* field = new QLineEdit(window());
    field->setGeometry(100, 400, 200, 30);
    field->show();
    field->raise();
    EXPECT_TRUE(typeText(field, QStringLiteral("你好 ok")));
    EXPECT_EQ(field->text(), QStringLiteral("你好 ok"));
    cover->setGeometry(field->geometry());
    cover->show();
    cover->raise();
    EXPECT_NONFATAL_FAILURE(typeText(field, QStringLiteral("x")), "is covered by");
    EXPECT_EQ(field->text(), QStringLiteral("你好 ok"));
    delete field;
    delete cover;
    delete button;
}

// A person waits for the busy indicator over what he presses or types into to go, however long the
// answer it stands for takes (here one that comes 0.3 s later, by the wall clock: the app's stands still).
TEST_F(ScreenFixtureTest, APressOrAKeyWaitsForTheBusyIndicatorOverItToGo) {
    auto* button = new QPushButton(QStringLiteral("按钮"), window());
    button->setGeometry(100, 300, 120, 40);
    auto* field = new QLineEdit(window());
    field->setGeometry(100, 400, 200, 30);
    for (QWidget* control : {static_cast<QWidget*>(button), static_cast<QWidget*>(field)}) {
        control->show();
        control->raise();
    }
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    struct Case {
        const char* what;
        std::function<void()> press;
        std::function<bool()> done;
    };
    const Case cases[] = {
        {"a click", [&] { click(button); }, [&] { return clicks == 1; }},
        {"typing", [&] { typeText(field, QStringLiteral("ok")); },
         [&] { return field->text() == QStringLiteral("ok"); }},
        {"a key", [&] { Person::keyInto(field, Qt::Key_Backspace); },
         [&] { return field->text() == QStringLiteral("o"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QPointer<ProgressHUD> busy = ProgressHUD::showHUDAddedTo(window(), false);
        QElapsedTimer shown;
        shown.start();
        QTimer::singleShot(300, busy, [busy] { busy->hide(false); });
        c.press();
        EXPECT_TRUE(!busy || busy->isHidden()) << "given while the busy indicator showed";
        EXPECT_GE(shown.elapsed(), 300);
        EXPECT_TRUE(c.done());
    }
    delete field;
    delete button;
}

} // namespace
