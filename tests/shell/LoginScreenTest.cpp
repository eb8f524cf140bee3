// The sign-in screen's rules, on real widgets; none of these signs in.
#include "ShellFixture.h"

#include "LogicManager/UserDefaulManager.h"
#include "UI_Extensions/sampleTextField.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/TableView.h"
#include "testmain/TestSupport.h"
#include "viewController/login/MVKLoginViewController.h"

#include "Person.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace shelltest;
using testsupport::Person;
using testsupport::waitUntil;

namespace {

// Works the sign-in screen with clicks and keys and checks what its widgets then show, along with
// the remembered accounts and the messages the server received. Accounts are remembered before
// openLogin(), because the screen fills itself from them when it opens. The name, tick and
// presence follow the chosen account, while a saved password can arrive later, so it is awaited.
// Where something must not happen, the queues are drained first, so that late work would have
// shown itself.
class LoginScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        freshSettings();
        app();
    }

    // Types as the agent would: clicks into the field, selects all it holds, deletes it and types.
    static void retype(QLineEdit* field, const QString& text) {
        // Real key events pass through the field's own editing path, so the screen reacts to the
        // deletion and to the typed characters; setText() would not emit QLineEdit's textEdited
        // signal. Note that emptying the account field also empties the password, so the account
        // has to be typed first.
        Person::clickOn(field);
        Person::keyInto(field, Qt::Key_A, Qt::ControlModifier);
        Person::keyInto(field, Qt::Key_Delete);
        Person::typeKeys(field, text);
    }
};

TEST_F(LoginScreenTest, NewcomerSeesEmptyFieldsOnlineAndNoTickWithTheButtonOff) {
    MVKLoginViewController* login = openLogin();
    ASSERT_TRUE(login);
    EXPECT_TRUE(login->btnLogin()->isVisible());
    EXPECT_TRUE(login->textLoginName()->isVisible());
    EXPECT_FALSE(login->btnArrow()->isVisible());
    EXPECT_TRUE(login->textLoginName()->text().isEmpty());
    EXPECT_TRUE(login->password()->text().isEmpty());
    EXPECT_EQ(login->statusLabel()->text(), QStringLiteral("在线"));
    EXPECT_EQ(login->savePwdImageName(), QStringLiteral("login_check0"));
    EXPECT_FALSE(login->btnLogin()->isEnabled());
    // Just the prefix is compared, as the number after it changes with the build.
    EXPECT_TRUE(login->versionNum()->text().startsWith(QStringLiteral("版本号:")));
}

TEST_F(LoginScreenTest, ButtonFollowsBothFieldsAfterEveryEdit) {
    struct Case {
        const char* name;
        const char* password;
        bool enabled;
    };
    // The two conditions on the password are separate: "   " has three characters but is blank, so
    // the button stays off, while " 1 " also has three and holds a visible one, so it goes on.
    const Case cases[] = {
        {"demo_agent", "12", false},  // two characters are too few
        {"demo_agent", "123", true},  // three are enough
        {"   ", "123", false},        // an account of spaces is empty
        {"demo_agent", "   ", false}, // so is a password of spaces
        {"demo_agent", " 1 ", true},  // the length counts untrimmed
        {"", "secret", false},
    };
    MVKLoginViewController* login = openLogin();
    for (const Case& c : cases) {
        // The account comes before the password: retyping it passes through an empty field, which
        // would wipe a password entered earlier.
        retype(login->textLoginName(), QString::fromUtf8(c.name));
        retype(login->password(), QString::fromUtf8(c.password));
        EXPECT_EQ(login->btnLogin()->isEnabled(), c.enabled) << c.name << " / " << c.password;
    }
    // Crosses the limit one key at a time in both directions: "12" is off, "123" is on, and
    // Backspace back to "12" is off again.
    retype(login->textLoginName(), QStringLiteral("demo_agent"));
    retype(login->password(), QStringLiteral("12"));
    Person::typeKeys(login->password(), QStringLiteral("3"));
    EXPECT_TRUE(login->btnLogin()->isEnabled());
    Person::keyInto(login->password(), Qt::Key_Backspace);
    EXPECT_FALSE(login->btnLogin()->isEnabled());
}

TEST_F(LoginScreenTest, DeletingTheFirstCharacterOfTheAccountEmptiesThePassword) {
    MVKLoginViewController* login = openLogin();
    retype(login->textLoginName(), QStringLiteral("abc"));
    retype(login->password(), QStringLiteral("secret"));
    // Deleting inside the account keeps the password.
    Person::clickOn(login->textLoginName());
    // Backspace at the end turns "abc" into "ab", an ordinary edit that leaves the password alone.
    Person::keyInto(login->textLoginName(), Qt::Key_End);
    Person::keyInto(login->textLoginName(), Qt::Key_Backspace);
    EXPECT_EQ(login->password()->text(), QStringLiteral("secret"));
    // Home and Right place the cursor behind "a", so Backspace removes the first character and
    // leaves "b". The field is not empty, which shows that the position of the deletion empties
    // the password, not the account becoming blank.
    Person::keyInto(login->textLoginName(), Qt::Key_Home);
    Person::keyInto(login->textLoginName(), Qt::Key_Right);
    Person::keyInto(login->textLoginName(), Qt::Key_Backspace);
    EXPECT_EQ(login->textLoginName()->text(), QStringLiteral("b"));
    EXPECT_TRUE(login->password()->text().isEmpty());
    EXPECT_FALSE(login->btnLogin()->isEnabled());
}

TEST_F(LoginScreenTest, ClearingTheAccountEmptiesThePasswordAndDisablesTheButton) {
    MVKLoginViewController* login = openLogin();
    retype(login->textLoginName(), QStringLiteral("demo_agent"));
    retype(login->password(), QStringLiteral("secret"));
    ASSERT_TRUE(login->btnLogin()->isEnabled());
    // The clear button empties the field without a key press, so this covers a different route
    // from the deletions by keyboard.
    Person::clickOn(login->textLoginName()->clearButton());
    EXPECT_TRUE(login->password()->text().isEmpty());
    EXPECT_FALSE(login->btnLogin()->isEnabled());
}

TEST_F(LoginScreenTest, RememberedAccountWithSavedPasswordEnablesTheButton) {
    // The third argument is the tick for saving the password and the fourth the stored presence: 6
    // comes back as "离开" on the screen.
    rememberAccount(QStringLiteral("demo_agent"), QStringLiteral("demo123"), 1, 6);
    MVKLoginViewController* login = openLogin();
    EXPECT_TRUE(login->btnArrow()->isVisible());
    EXPECT_EQ(login->textLoginName()->text(), QStringLiteral("demo_agent"));
    // The name is expected at once but the password is waited for; the button is checked only
    // afterwards, because it depends on both.
    EXPECT_TRUE(waitUntil([&] { return login->password()->text() == u"demo123"; }));
    EXPECT_TRUE(login->btnLogin()->isEnabled());
    EXPECT_EQ(login->savePwdImageName(), QStringLiteral("login_check1"));
    EXPECT_EQ(login->statusLabel()->text(), QStringLiteral("离开"));
}

TEST_F(LoginScreenTest, PasswordWithoutTheTickIsNotFilledInEvenWhenForcedOffline) {
    rememberAccount(QStringLiteral("demo_agent"), QStringLiteral("demo123"), 0, 3);
    // Being forced offline must not be a way round the missing tick.
    UserDefaulManager::setFoceOffLine(true);
    MVKLoginViewController* login = openLogin();
    ASSERT_TRUE(waitUntil([&] { return login->textLoginName()->text() == QStringLiteral("demo_agent"); }));
    // An empty password field means something only after pending work has run; checked earlier, a
    // late fill-in would go unseen.
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_EQ(login->textLoginName()->text(), QStringLiteral("demo_agent"));
    EXPECT_TRUE(login->password()->text().isEmpty());
    EXPECT_FALSE(login->btnLogin()->isEnabled());
    EXPECT_EQ(login->statusLabel()->text(), QStringLiteral("挂起"));
}

TEST_F(LoginScreenTest, PickingARememberedAccountFollowsItsTick) {
    // Remembered in this order, "unsaved" is the newest account and heads the list, which puts
    // "saved" in row 1.
    rememberAccount(QStringLiteral("saved"), QStringLiteral("pw"), 1);
    rememberAccount(QStringLiteral("unsaved"), QStringLiteral("other"), 0, 6);
    MVKLoginViewController* login = openLogin();
    Person::clickOn(login->btnArrow());
    EXPECT_TRUE(login->isFolder());
    EXPECT_EQ(login->arrowTurns(), 1);
    ASSERT_EQ(login->loginUsersView()->numberOfRowsInSection(0), 2);

    // "saved" is the second row: the newest account comes first. A password
    // shorter than three characters still enables the button when picked.
    Person::clickOn(login->loginUsersView()->cellForRowAtIndexPath({0, 1}));
    EXPECT_FALSE(login->isFolder());
    EXPECT_EQ(login->arrowTurns(), 0);
    EXPECT_EQ(login->textLoginName()->text(), QStringLiteral("saved"));
    EXPECT_TRUE(waitUntil([&] { return login->password()->text() == u"pw"; }));
    // "pw" has two characters, which would leave the button off if typed; a password filled in
    // from a picked account is not held to that limit.
    EXPECT_TRUE(login->btnLogin()->isEnabled());
    // Picking an account moves it to the front. The list is now "saved", "unsaved", which is why
    // the next click on row 1 picks the other account.
    EXPECT_EQ(UserDefaulManager::getAllLoginUserName().value(0), QStringLiteral("saved"));

    Person::clickOn(login->btnArrow());
    Person::clickOn(login->loginUsersView()->cellForRowAtIndexPath({0, 1}));
    EXPECT_EQ(login->textLoginName()->text(), QStringLiteral("unsaved"));
    EXPECT_TRUE(login->password()->text().isEmpty());
    EXPECT_FALSE(login->btnLogin()->isEnabled());
    EXPECT_EQ(login->savePwdImageName(), QStringLiteral("login_check0"));
    EXPECT_EQ(login->statusLabel()->text(), QStringLiteral("离开"));
    // Looks again once the queues are empty, so that a password delivered late, such as the one
    // for the account picked before, cannot slip into this account's field.
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_TRUE(login->password()->text().isEmpty());
}

TEST_F(LoginScreenTest, ReturnClosesTheListAndTurnsTheArrowBack) {
    rememberAccount(QStringLiteral("saved"), QStringLiteral("pw"), 1);
    MVKLoginViewController* login = openLogin();
    Person::clickOn(login->btnArrow());
    ASSERT_TRUE(login->isFolder());
    // The list lies over the password field: Return in the account field.
    Person::clickOn(login->textLoginName());
    Person::keyInto(login->textLoginName(), Qt::Key_Return);
    // Closing by Return must undo all that opening did: the folder flag, the turn of the arrow and
    // the visible list.
    EXPECT_FALSE(login->isFolder());
    EXPECT_EQ(login->arrowTurns(), 0);
    EXPECT_FALSE(login->loginUsersView()->isVisible());
}

TEST_F(LoginScreenTest, SignInWithABlankAccountSaysSoAndSendsNothing) {
    MVKLoginViewController* login = openLogin();
    retype(login->textLoginName(), QStringLiteral("  "));
    retype(login->password(), QStringLiteral("secret"));
    // The server's list may already hold messages from earlier cases, so the test compares its
    // size before and after and does not expect it to be empty.
    const qsizetype before = platform().messageServer.received().size();
    // The button is off: the person's tap does nothing.
    EXPECT_FALSE(login->btnLogin()->isEnabled());
    Person::clickOn(login->btnLogin());
    // Gives a message or hint set off by the click time to appear before the test claims there is
    // none.
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_EQ(shownHudTexts(), QString());
    EXPECT_EQ(platform().messageServer.received().size(), before);
    // Behind it, the sign-in action itself refuses a blank account with its text.
    login->tapLogin();
    EXPECT_TRUE(waitUntil([] { return shownHudTexts().contains(QStringLiteral("用户名为空")); }));
    // The refusal must come before the busy indicator is put up, or the screen would be left
    // waiting for an answer to a request that was not sent.
    EXPECT_FALSE(busyIndicatorShown());
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_EQ(platform().messageServer.received().size(), before);
}

TEST_F(LoginScreenTest, PresenceMenuAndTickChangeOnlyTheScreen) {
    MVKLoginViewController* login = openLogin();
    // The presence shown under the fields opens a menu of online, away and hung up.
    const auto choosePresence = [&](int item) {
        Person::clickOn(login->statusView());
        // The menu is looked up at each use, since a click on the presence opens it anew. A failed
        // ASSERT_TRUE here leaves just the lambda; the case itself runs on to the presence checks.
        auto* menu = login->window()->findChild<PopupMenu*>();
        ASSERT_TRUE(menu);
        Person::clickOn(menu->itemButton(item));
    };
    // Item 2 is hung up and item 1 is away; choosing both in turn shows that a second choice
    // replaces the first.
    choosePresence(2);
    EXPECT_EQ(login->statusLabel()->text(), QStringLiteral("挂起"));
    choosePresence(1);
    EXPECT_EQ(login->statusLabel()->text(), QStringLiteral("离开"));
    Person::clickOn(login->savePwdBtn());
    EXPECT_EQ(login->isSavePwd(), 1);
    EXPECT_EQ(login->savePwdImageName(), QStringLiteral("login_check1"));
    Person::clickOn(login->savePwdBtn());
    EXPECT_EQ(login->isSavePwd(), 0);
    // No account was remembered beforehand, so an entry here could only come from the menu or the
    // tick, and neither may store one.
    EXPECT_TRUE(UserDefaulManager::getAllLoginUsers().isEmpty());
}

TEST_F(LoginScreenTest, ScreenshotShowsTheSignInTexts) {
    rememberAccount(QStringLiteral("demo_agent"), QStringLiteral("demo123"), 1);
    MVKLoginViewController* login = openLogin();
    // The button turns on once the saved password is filled in, so waiting for it keeps a
    // half-filled screen out of the picture.
    EXPECT_TRUE(waitUntil([&] { return login->btnLogin()->isEnabled(); }));
    const QString file = screenshot(QStringLiteral("shell-sign-in.png"));
    // Loading the file back proves that a readable image was written; its content is not compared.
    EXPECT_FALSE(QImage(file).isNull());
}

} // namespace
