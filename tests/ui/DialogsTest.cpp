/*
 * Tests the text and message dialog, the action sheets and alert, and the navigation controller by
 * clicking their buttons and checking which closures ran. The closures write to locals of each
 * test, so a count or a list shows what was answered and in what order. Timed steps follow the
 * fixture's clock, which a test must advance itself, and drain lets work already posted land
 * before a result is checked. The dialog tests share one dialog object, so their fixture closes it
 * after each test; the sheet and screen tests use the plain fixture under other names.
 */
#include "UI_Extensions/BaseNavViewController.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "UI_Extensions/QWActionSheet.h"
#include "UI_Extensions/QWAlertView.h"
#include "UI_Extensions/QWBaseController.h"
#include "UI_Extensions/QWBaseTableController.h"
#include "UI_Extensions/QWShopAcitonSheet.h"

#include "Person.h"
#include "UiTestFixture.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

using namespace Qt::StringLiterals;
using testsupport::Person;

// The dialog comes from a static accessor rather than being made for the test, so one left open
// would still be showing when the next test starts. TearDown therefore cancels it, and drains
// before the base fixture is taken down.
class FullScreenInputViewTest : public UiTestFixture {
protected:
    void TearDown() override {
        if (dialog->isShown()) {
            dialog->btnCancell();
        }
        drain();
        UiTestFixture::TearDown();
    }
    FullScreenInputView* dialog = FullScreenInputView::sharedFullScreenInputView();
};

// A validator that clears the accept flag keeps the dialog open, and the same dialog can still be
// cancelled afterwards.
TEST_F(FullScreenInputViewTest, RejectedTextKeepsTheDialogOpen) {
    QString saved;
    int cancels = 0;
    dialog->showInputWithTitle(
        QStringLiteral("添加备注"), QStringLiteral("确定"), QStringLiteral("旧"),
        [&] { saved = dialog->inputText->toPlainText(); },
        [](const QString& text, bool* accept) {
            // Blank text or more than 200 UTF-16 units is refused: 200 pass, 201 do not. Otherwise
            // the flag is left as it came, which means accepted.
            if (text.trimmed().isEmpty() || text.size() > 200) {
                *accept = false;
            }
        },
        [&] { ++cancels; });
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->parentWidget(), window.get());
    EXPECT_EQ(dialog->inputText->toPlainText(), QStringLiteral("旧"));
    EXPECT_EQ(dialog->btnCancel->text(), QStringLiteral("取消"));
    // The text entry is 175 high here; MessageLayouts expects 150 of the form with a cancel title
    // of its own.
    EXPECT_EQ(dialog->viewBackinput->height(), 175);

    // An emptied field trims to nothing, so the validator refuses it.
    dialog->inputText->clear();
    Person::clickOn(dialog->btnSend);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(saved.isEmpty());
    // The press is logged even though the text was refused.
    EXPECT_TRUE(logLines.contains(QStringLiteral("用户确认")));

    // This text would pass the validator, so saved staying empty shows that the cancel button does
    // not run the sure closure.
    typeText(dialog->inputText, QStringLiteral("老客户"));
    Person::clickOn(dialog->btnCancel);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(logLines.contains(QStringLiteral("用户取消")));
}

// The sure closure is given no text and reads the field itself, so the dialog must not clear the
// field before running it; otherwise saved would come out empty.
TEST_F(FullScreenInputViewTest, AcceptedTextRunsTheSureClosureWithTheTextInPlace) {
    QString saved;
    dialog->showInputWithTitle(
        QStringLiteral("分组名称"), QStringLiteral("保存"), QString(),
        [&] { saved = dialog->inputText->toPlainText(); },
        [](const QString&, bool*) { /* leaves the flag: accepted */ }, {});
    typeText(dialog->inputText, QStringLiteral("售后组"));
    Person::clickOn(dialog->btnSend);
    EXPECT_EQ(saved, QStringLiteral("售后组"));
    EXPECT_FALSE(dialog->isShown());
}

TEST_F(FullScreenInputViewTest, DoneKeyEndsTypingAndKeepsTheLineBreak) {
    dialog->showInputWithTitle(QStringLiteral("标题"), QStringLiteral("确定"), QString(), {}, {}, {});
    typeText(dialog->inputText, QStringLiteral("ab"));
    // Return does two things here: it puts a line break in the text and takes the focus out of the
    // field.
    Person::keyInto(dialog->inputText, Qt::Key_Return);
    EXPECT_EQ(dialog->inputText->toPlainText(), QStringLiteral("ab\n"));
    EXPECT_FALSE(dialog->inputText->hasFocus());
    Person::clickOn(dialog->btnSend);
    EXPECT_FALSE(dialog->isShown()) << "without a sure closure the dialog just closes";
}

// Takes the one dialog through three message forms in turn. The count of sure runs goes 1, 1, 2,
// since the cancel press in the middle must add nothing.
TEST_F(FullScreenInputViewTest, MessageLayouts) {
    int sure = 0;
    dialog->showText(QStringLiteral("账号在别处登录"), QStringLiteral("重新登录"), [&] { ++sure; });
    EXPECT_FALSE(dialog->btnCancel->isVisible());
    // The lone button is centred: a 300 wide panel with a 100 wide button would put it at 100.
    EXPECT_EQ(dialog->btnSend->x(), (FullScreenInputView::kPanelWidth - dialog->btnSend->width()) / 2);
    EXPECT_TRUE(dialog->labeText->isVisible());
    EXPECT_FALSE(dialog->inputText->isVisible());
    Person::clickOn(dialog->btnSend);
    EXPECT_EQ(sure, 1);

    // The last dialog's closures are gone: this one has no validation.
    dialog->showText(QStringLiteral("点击“返回”将中断注册，确定要返回吗？"), QStringLiteral("返回"),
                     QStringLiteral("取消"), [&] { ++sure; });
    // The cancel button hidden by the one-button form has to come back for this one.
    EXPECT_TRUE(dialog->btnCancel->isVisible());
    EXPECT_EQ(dialog->btnCancel->text(), QStringLiteral("取消"));
    Person::clickOn(dialog->btnCancel);
    EXPECT_EQ(sure, 1);

    dialog->showInputWithTitleCancel(QStringLiteral("连接断开"), QStringLiteral("重新登录"), [&] { ++sure; },
                                     {}, QStringLiteral("退出程序"), {});
    // The button carries the title passed in, not the usual one.
    EXPECT_EQ(dialog->btnCancel->text(), QStringLiteral("退出程序"));
    EXPECT_EQ(dialog->viewBackinput->height(), 150);
    Person::clickOn(dialog->btnSend);
    EXPECT_EQ(sure, 2);
}

// Escape, through the window, answers a dialog as its cancel button does where that button only closes it:
// a text entry (whether the text cursor is in its field or not) and a two-button message. It leaves to a
// tap the server's dialog, whose other button leaves the app for good, and a one-button notice, which has
// no other answer.
TEST_F(FullScreenInputViewTest, EscapeAnswersOnlyADialogWhoseCancelJustClosesIt) {
    Person person(window.get());
    int sure = 0;
    int cancelled = 0;
    enum class Layout { TextEntry, TwoButtons, ServerDialog, OneButton };
    // Shows the dialog as the app does; answers the text it shows.
    const auto show = [&](Layout layout) -> QString {
        // The dialog runs these after show has returned. That works because they refer to the
        // counters of the test, not to locals of show.
        const auto onSure = [&] { ++sure; };
        const auto onCancel = [&] { ++cancelled; };
        switch (layout) {
        case Layout::TextEntry:
            dialog->showInputWithTitle(u"备注"_s, u"确定"_s, u"老客户"_s, onSure, {}, onCancel);
            return u"备注"_s;
        case Layout::TwoButtons:
            dialog->showText(u"点击“返回”将中断注册，确定要返回吗？"_s, u"返回"_s, u"取消"_s, onSure);
            return u"点击“返回”将中断注册，确定要返回吗？"_s;
        case Layout::ServerDialog:
            dialog->showInputWithTitleCancel(u"您的账号已在别处登录"_s, u"重新登录"_s, onSure, {},
                                             u"退出程序"_s, onCancel);
            return u"您的账号已在别处登录"_s;
        case Layout::OneButton:
            dialog->showText(u"本地聊天记录无法打开"_s, u"确定"_s, onSure);
            return u"本地聊天记录无法打开"_s;
        }
        return QString();
    };
    // A row that Escape does not close names in other the button that does. Without that tap the
    // dialog would still be open when the next row shows its own. The two-button message expects 0
    // cancels although it closes, because it is shown without a cancel closure.
    const struct {
        const char* name;
        Layout layout;
        bool typing; // text typed into its field first
        bool closes;
        int cancels;   // the runs of its cancel closure
        QString other; // the button left to answer it, when Escape does not
    } rows[] = {
        {"a text entry", Layout::TextEntry, false, true, 1, {}},
        {"a text entry, typing in it", Layout::TextEntry, true, true, 1, {}},
        {"a two-button message", Layout::TwoButtons, false, true, 0, {}},
        {"the server's dialog", Layout::ServerDialog, false, false, 0, u"重新登录"_s},
        {"a one-button notice", Layout::OneButton, false, false, 0, u"确定"_s},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both counters start again for each row, so the expected numbers are per dialog and not
        // running totals.
        sure = 0;
        cancelled = 0;
        const QString shows = show(row.layout);
        ASSERT_TRUE(person.see(shows));
        if (row.typing) {
            typeText(dialog->inputText, u"不发了"_s);
            // Looks for the typed part only, since the field already holds the text it was opened
            // with.
            ASSERT_TRUE(dialog->inputText->toPlainText().contains(u"不发了"_s));
        }
        person.press(Qt::Key_Escape);
        drain();
        EXPECT_EQ(dialog->isShown(), !row.closes);
        // Checks what can be seen in the window as well as the dialog's own flag, so that the two
        // cannot drift apart unnoticed.
        EXPECT_EQ(person.see(shows) != nullptr, !row.closes);
        EXPECT_EQ(sure, 0);
        EXPECT_EQ(cancelled, row.cancels);
        // A dialog that ignored Escape must still be answerable: its remaining button runs the
        // sure closure once and closes it.
        if (!row.closes) {
            ASSERT_TRUE(person.tap(row.other));
            drain();
            EXPECT_EQ(sure, 1);
            EXPECT_FALSE(person.see(shows));
        }
    }
}

// Both calls here show a passing notice instead of the dialog, even the one that is handed a
// closure.
TEST_F(FullScreenInputViewTest, ToastVariantsShowTextAndRunNothing) {
    bool ran = false;
    dialog->showAlertText(QStringLiteral("密码错误"), [&] { ran = true; });
    dialog->showText(QStringLiteral("验证码已发送"), QStringLiteral("好"));
    drain();
    // The second notice does not replace the first; both are up together.
    EXPECT_EQ(huds().size(), 2);
    EXPECT_FALSE(dialog->isShown());
    // After 2000 ms on the test's clock both are gone, and the closure has not run even then.
    clock.advance(2000);
    EXPECT_TRUE(huds().isEmpty());
    EXPECT_FALSE(ran);
}

// Showing the dialog while it is open counts as a cancel for the first caller, who would otherwise
// never get an answer. The button then belongs to the second caller alone.
TEST_F(FullScreenInputViewTest, ShowingAgainAnswersTheEarlierCaller) {
    int firstCancelled = 0;
    int firstSure = 0;
    dialog->showInputWithTitle(
        QStringLiteral("一"), QStringLiteral("确定"), QString(), [&] { ++firstSure; }, {},
        [&] { ++firstCancelled; });
    int secondSure = 0;
    dialog->showInputWithTitle(QStringLiteral("二"), QStringLiteral("确定"), QString(), [&] { ++secondSure; },
                               {}, {});
    // Checked only after a drain, so the first caller may be answered at once or by posted work.
    drain();
    EXPECT_EQ(firstCancelled, 1);
    Person::clickOn(dialog->btnSend);
    EXPECT_EQ(secondSure, 1);
    EXPECT_EQ(firstSure, 0);
    // Still 1: closing the second dialog must not answer the first caller again.
    EXPECT_EQ(firstCancelled, 1);
}

// The sure closure shows the same dialog again from inside the button press. If the press hid the
// dialog or dropped its closures after running the closure, the new dialog would be lost, and the
// checks below would fail.
TEST_F(FullScreenInputViewTest, SureClosureMayOpenTheNextDialog) {
    int secondSure = 0;
    dialog->showText(QStringLiteral("确认转接？"), QStringLiteral("确定"), QStringLiteral("取消"), [&] {
        dialog->showInputWithTitle(QStringLiteral("转接原因"), QStringLiteral("确定"), QString(),
                                   [&] { ++secondSure; }, {}, {});
    });
    Person::clickOn(dialog->btnSend);
    ASSERT_TRUE(dialog->isShown());
    EXPECT_EQ(dialog->title->text(), QStringLiteral("转接原因"));
    Person::clickOn(dialog->btnSend);
    EXPECT_EQ(secondSure, 1);
}

using SheetTest = UiTestFixture;

// Goes through three sheets in turn: cancelled, confirmed, and confirmed with no closure given.
// The count stays 0, becomes 1 and stays 1.
TEST_F(SheetTest, ConfirmationSheetRunsItsClosureOnlyOnTheDestructiveButton) {
    int deleted = 0;
    QWShopAcitonSheet::showWithTitle(
        QStringLiteral("请确认删除此快捷短语"), QStringLiteral("取消"), QStringLiteral("确定"),
        [&] { ++deleted; }, window.get());
    ActionSheet* sheet = QWShopAcitonSheet::sharedQWShopAcitonSheet().currentSheet();
    ASSERT_NE(sheet, nullptr);
    // The sheet is asked where its cancel button is, so the test does not depend on the order of
    // the buttons.
    Person::clickOn(sheet->button(sheet->cancelButtonIndex()));
    EXPECT_EQ(deleted, 0);
    EXPECT_TRUE(logLines.contains(QStringLiteral("用户取消操作")));

    QWShopAcitonSheet::showWithTitle(
        QStringLiteral("确认退出登录"), QStringLiteral("取消"), QStringLiteral("退出"), [&] { ++deleted; },
        window.get());
    sheet = QWShopAcitonSheet::sharedQWShopAcitonSheet().currentSheet();
    EXPECT_EQ(sheet->buttonTitle(0), QStringLiteral("退出"));
    Person::clickOn(sheet->button(0));
    EXPECT_EQ(deleted, 1);
    // The answered sheet is let go by the end of this drain, after which there is no current one.
    drain();
    EXPECT_EQ(QWShopAcitonSheet::sharedQWShopAcitonSheet().currentSheet(), nullptr);

    QWShopAcitonSheet::showWithTitle(QStringLiteral("清空"), QStringLiteral("取消"), QStringLiteral("清空"),
                                     {}, window.get());
    // An empty closure must be passed over, since calling an empty std::function throws.
    Person::clickOn(QWShopAcitonSheet::sharedQWShopAcitonSheet().currentSheet()->button(0));
    EXPECT_EQ(deleted, 1);
}

// Two sheets are open at once, and each pointer is kept because currentSheet moves on to the later
// one. Were the closure held in one shared place, the second sheet would overwrite the first, and
// the two presses would give logout twice instead of logout, then group.
TEST_F(SheetTest, EachConfirmationSheetKeepsItsOwnClosure) {
    QStringList ran;
    QWShopAcitonSheet::showWithTitle(
        QStringLiteral("删除分组"), QStringLiteral("取消"), QStringLiteral("删除"), [&] { ran << "group"; },
        window.get());
    ActionSheet* first = QWShopAcitonSheet::sharedQWShopAcitonSheet().currentSheet();
    QWShopAcitonSheet::showWithTitle(
        QStringLiteral("退出登录"), QStringLiteral("取消"), QStringLiteral("退出"), [&] { ran << "logout"; },
        window.get());
    ActionSheet* second = QWShopAcitonSheet::sharedQWShopAcitonSheet().currentSheet();
    // The later sheet lies on top; once it is answered, the first one is there to answer.
    Person::clickOn(second->button(0));
    EXPECT_EQ(ran, QStringList{"logout"});
    Person::clickOn(first->button(0));
    EXPECT_EQ(ran, (QStringList{"logout", "group"}));
}

TEST_F(SheetTest, FourButtonSheetRunsTheRightClosure) {
    QStringList ran;
    // The QPointer turns null when the wrapper is deleted, which is how the test sees that it does
    // not outlive its sheet.
    QPointer<QWActionSheet> wrapper = QWActionSheet::showActionSheetWithTitle(
        QStringLiteral("头像"), QStringLiteral("取消"), [&] { ran << "cancel"; },
        QStringLiteral("从手机相册里选择"), [&] { ran << "album"; }, QStringLiteral("删除"),
        [&] { ran << "delete"; }, QStringLiteral("拍照"), [&] { ran << "camera"; });
    ActionSheet* sheet = wrapper->sheet();
    ASSERT_EQ(sheet->numberOfButtons(), 4);
    for (int i = 0; i < 4; ++i) {
        const QColor color = sheet->button(i)->property("qw_titleColor").value<QColor>();
        // Compares two yes-or-no answers: a title is dark gray exactly when it is not the cancel
        // title, so a gray cancel button fails as well as another button in some other colour.
        EXPECT_EQ(color == QColor(Qt::darkGray), sheet->buttonTitle(i) != QStringLiteral("取消")) << i;
    }
    // The album button is the first of the others and the camera button the next, with the delete
    // button not counted among them; hence + 1.
    Person::clickOn(sheet->button(sheet->firstOtherButtonIndex() + 1));
    EXPECT_EQ(ran, QStringList{"camera"});
    EXPECT_TRUE(logLines.contains(QStringLiteral("select:2")));
    drain();
    // The second drain leaves room for a deletion posted by work that the first one runs.
    drain();
    EXPECT_TRUE(wrapper.isNull());

    wrapper = QWActionSheet::showActionSheetWithStyle(0, QString(), QStringLiteral("取消"), {},
                                                      QStringLiteral("拍照"), {}, QStringLiteral("相册"),
                                                      [&] { ran << "album2"; });
    // This button was given no closure: ran keeps its one entry from before, and the wrapper must
    // still go away.
    Person::clickOn(wrapper->sheet()->button(0));
    EXPECT_EQ(ran, QStringList{"camera"}) << "a button without a closure runs nothing";
    drain();
    drain();
    EXPECT_TRUE(wrapper.isNull());
}

// The closure is found by the button's title, so two buttons with one title share the closure
// added first.
TEST_F(SheetTest, AlertButtonsWithTheSameTitleRunTheFirstClosure) {
    QStringList ran;
    QPointer<QWAlertView> alert = new QWAlertView(
        QStringLiteral("提示"), QStringLiteral("选择"), QStringLiteral("取消"), [&] { ran << "cancel"; },
        QStringLiteral("确定"), [&] { ran << "sure"; });
    alert->addButtonWithTitle(QStringLiteral("更多"), [&] { ran << "first"; });
    alert->addButtonWithTitle(QStringLiteral("更多"), [&] { ran << "second"; });
    alert->show();
    // The buttons count from 0: cancel, sure, then the two added ones. So 3 is the last one, added
    // with the second closure, yet the first closure runs.
    Person::clickOn(alert->alertView()->button(3));
    EXPECT_EQ(ran, QStringList{"first"});
    // The alert object stays for 200 ms after the press: it is still there at 199 and gone at 200.
    clock.advance(199);
    drain();
    EXPECT_FALSE(alert.isNull());
    clock.advance(1);
    drain();
    EXPECT_TRUE(alert.isNull());
}

// Q_OBJECT gives the class a Qt class name of its own, Plain, the word expected in the log line
// below; without it Qt would report the base class's name.
class Plain : public QWBaseController {
    Q_OBJECT
};
// The table counterpart of Plain, whose appearance must leave no such log line.
class Listing : public QWBaseTableController {
    Q_OBJECT
};

using BaseScreensTest = UiTestFixture;

TEST_F(BaseScreensTest, PlainScreensLogEachAppearanceTableScreensDoNot) {
    auto* nav = new BaseNavViewController(new Listing);
    window->setRootViewController(nav);
    EXPECT_TRUE(logLines.filter(QStringLiteral("will Appear")).isEmpty());
    // Pushed without animation, so the screen appears without the clock being advanced.
    nav->pushViewController(new Plain, false);
    EXPECT_EQ(logLines.filter(QStringLiteral("will Appear")),
              QStringList{QStringLiteral("Plain will Appear")});
}

// While an animated push or pop is under way, the controller drops further ones instead of
// queueing them. The test tries the back button, both kinds of push and a pop during one
// transition, then checks that each way works again once the clock has passed its end.
TEST_F(BaseScreensTest, NavigationDropsPushesAndPopsDuringATransition) {
    auto* nav = new BaseNavViewController(new Plain);
    window->setRootViewController(nav);
    auto* first = new Plain;
    nav->pushViewController(first, true);
    EXPECT_TRUE(nav->currentAnimating());
    auto* second = new Plain;
    Person::clickOn(nav->backButton());
    nav->pushViewController(second, true);
    nav->pushViewController(second, false);
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);
    // The root and first only: neither push of second was taken, and nothing was popped.
    EXPECT_EQ(nav->viewControllers().size(), 2);
    EXPECT_EQ(nav->topViewController(), first);
    // The transition ends only when the test's clock is moved by its full length.
    clock.advance(ViewController::kTransitionMs);
    EXPECT_FALSE(nav->currentAnimating());

    // A non-animated push never blocks the next one.
    nav->pushViewController(second, false);
    // With no transition started, the animated push of third can follow at once, without moving
    // the clock.
    EXPECT_FALSE(nav->currentAnimating());
    auto* third = new Plain;
    nav->pushViewController(third, true);
    EXPECT_EQ(nav->topViewController(), third);
    clock.advance(ViewController::kTransitionMs);
    // The pop hands back the screen it removed, where the dropped one above gave null.
    EXPECT_EQ(nav->popViewControllerAnimated(true), third);
    clock.advance(ViewController::kTransitionMs);
    EXPECT_EQ(nav->topViewController(), second);

    // A push the stack refuses (the screen is already on it) leaves nothing waiting.
    nav->pushViewController(second, true);
    // A flag left set here would never be cleared by a transition's end, and later pushes and pops
    // would be dropped.
    EXPECT_FALSE(nav->currentAnimating());
}

} // namespace

#include "DialogsTest.moc"
