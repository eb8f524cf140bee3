// The automatic-reply settings screen as the agent meets it: the app signed in
// to the whole local platform, offscreen, with real widgets, a real store file
// and the local object storage.
#include "ScreenFixture.h"

#include "DBModel/ReplyFirstDB.h"
#include "DBModel/ReplyHuangDB.h"
#include "DBModel/ReplyLeaveDB.h"
#include "ExternalLib/Obx/ObxManager.h"
#include "Facade/CurrentSession.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "platform/store/Store.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "viewController/autoreply/QwShopReplyViewController.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kDocument = u"QW_SHOP_AUTOREPLY_demo_agent.xml"_s;

class QwShopReplyScreenTest : public testsupport::ScreenFixture {
protected:
    static void SetUpTestSuite() {
        // The storage's host and keys come with the sign-in, as the real server hands them out.
        testsupport::WholePlatform& p = platform();
        p.messageServer.setAuthResultExtras({
            {u"obxHost"_s, u"127.0.0.1:%1"_s.arg(p.services.port())},
            {u"obxAccessKey"_s, p.storage.accessKey()},
            {u"obxSecretKey"_s, p.storage.secretKey()},
        });
    }

    void SetUp() override {
        ScreenFixture::SetUp();
        // Each test starts from a store without reply rows.
        ASSERT_TRUE(agentStore()->write([](store::WriteContext& w) {
            w.removeWhere<ReplyFirstDB>({});
            w.removeWhere<ReplyLeaveDB>({});
            w.removeWhere<ReplyHuangDB>({});
        }));
    }

    void TearDown() override {
        if (FullScreenInputView::sharedFullScreenInputView()->isShown()) {
            FullScreenInputView::sharedFullScreenInputView()->btnCancell();
        }
        advance(2500); // lets the toasts go
        ScreenFixture::TearDown();
    }

    // Opens the screen on the current tab, as the settings row does.
    QwShopReplyViewController* open() {
        ViewController* made = Storyboard::instantiate(u"Main"_s, u"QwShopReplyVC"_s);
        auto* screen = qobject_cast<QwShopReplyViewController*>(made);
        EXPECT_TRUE(screen);
        if (!screen) {
            delete made;
            return nullptr;
        }
        topScreen()->navigationController()->pushViewController(screen, false);
        advanceUntil([&] { return topScreen() == screen && screen->isVisible(); });
        return screen;
    }

    static TableViewCell* cell(QwShopReplyViewController* screen, int section, int row) {
        return screen->tableView()->cellForRowAtIndexPath({section, row});
    }

    static FullScreenInputView& dialog() { return *FullScreenInputView::sharedFullScreenInputView(); }

    template <class E> static std::pair<QString, bool> stored() {
        const auto row = agentStore()->main().first<E>();
        return row ? std::pair{row->msg.value_or(QString()), row->enable.value_or(false)}
                   : std::pair{u"<no row>"_s, false};
    }

    // Opens the first reply's text row and confirms the text.
    void enterFirst(QwShopReplyViewController* screen, const QString& text) {
        click(cell(screen, 1, 1));
        ASSERT_TRUE(dialog().isShown());
        dialog().inputText->setPlainText(text);
        click(findButton(u"确认"_s));
    }

    bool saveAndWaitFor(const QString& toast) {
        QAbstractButton* save = findButton(u"保存"_s);
        if (!save) {
            return false;
        }
        click(save);
        return waitUntil([&] { return shownHudTexts().contains(toast); }, 15000);
    }
};

TEST_F(QwShopReplyScreenTest, EmptyStoreShowsThreeEmptyRepliesSwitchedOff) {
    QwShopReplyViewController* screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->tableView()->numberOfSections(), 4);
    for (QLabel* label : {screen->labelFirst, screen->labelLeave, screen->labelHuangup}) {
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->text(), QString());
    }
    for (QCheckBox* box : {screen->switchFirst, screen->switchLeave, screen->switchHuangup}) {
        EXPECT_TRUE(box->isVisible());
        EXPECT_FALSE(box->isChecked());
    }
    EXPECT_EQ(stored<ReplyFirstDB>(), (std::pair{QString(), false}));
    EXPECT_EQ(stored<ReplyLeaveDB>(), (std::pair{QString(), false}));
    EXPECT_EQ(stored<ReplyHuangDB>(), (std::pair{QString(), false}));
    // Nothing changed yet: nothing to save.
    EXPECT_FALSE(findButton(u"保存"_s));
    EXPECT_FALSE(screenshot(u"autoreply_empty.png"_s).isEmpty());

    // The first row leads to the quick-reply editor.
    click(cell(screen, 0, 0));
    EXPECT_TRUE(advanceUntil([&] { return topScreen() != screen; }));
    EXPECT_EQ(topScreen()->title(), u"编辑快捷短语"_s);
}

TEST_F(QwShopReplyScreenTest, SwitchingOnAnEmptyReplyAsksForTextAndCancelTurnsItOff) {
    QwShopReplyViewController* screen = open();
    ASSERT_TRUE(screen);
    click(screen->switchFirst);
    ASSERT_TRUE(dialog().isShown());
    EXPECT_EQ(dialog().title->text(), u"设置"_s);
    EXPECT_EQ(dialog().btnSend->text(), u"确认"_s);
    EXPECT_TRUE(findButton(u"保存"_s)); // the first change shows it
    click(findButton(u"取消"_s));
    EXPECT_FALSE(dialog().isShown());
    EXPECT_FALSE(screen->switchFirst->isChecked());
    EXPECT_EQ(stored<ReplyFirstDB>(), (std::pair{QString(), false}));

    // The away reply, in its own section, behaves the same; a text given turns it on.
    click(screen->switchLeave);
    ASSERT_TRUE(dialog().isShown());
    typeText(dialog().inputText, u"马上回来"_s);
    click(findButton(u"确认"_s));
    EXPECT_FALSE(dialog().isShown());
    EXPECT_TRUE(screen->switchLeave->isChecked());
    EXPECT_EQ(screen->labelLeave->text(), u"马上回来"_s);
    EXPECT_EQ(stored<ReplyLeaveDB>(), (std::pair{u"马上回来"_s, true}));

    // Off and on again keeps the text, without a dialog.
    click(screen->switchLeave);
    EXPECT_EQ(stored<ReplyLeaveDB>(), (std::pair{u"马上回来"_s, false}));
    click(screen->switchLeave);
    EXPECT_FALSE(dialog().isShown());
    EXPECT_EQ(stored<ReplyLeaveDB>(), (std::pair{u"马上回来"_s, true}));
}

TEST_F(QwShopReplyScreenTest, TextsUpTo700AreStoredLongerOnesRefusedAndEmptyTurnsOff) {
    QwShopReplyViewController* screen = open();
    ASSERT_TRUE(screen);
    const QString longest(700, u'好');
    enterFirst(screen, longest);
    EXPECT_FALSE(dialog().isShown());
    EXPECT_EQ(stored<ReplyFirstDB>(), (std::pair{longest, false}));
    click(screen->switchFirst);
    EXPECT_EQ(stored<ReplyFirstDB>(), (std::pair{longest, true}));

    click(cell(screen, 1, 1));
    ASSERT_TRUE(dialog().isShown());
    EXPECT_EQ(dialog().inputText->toPlainText(), longest); // the stored text to edit
    dialog().inputText->setPlainText(longest + u"!"_s);
    click(findButton(u"确认"_s));
    EXPECT_TRUE(dialog().isShown());
    EXPECT_TRUE(waitUntil([] { return shownHudTexts().contains(u"输入不可大于700字"_s); }))
        << shownHudTexts().toStdString();
    EXPECT_EQ(stored<ReplyFirstDB>(), (std::pair{longest, true}));

    // A pasted control character would leave the uploaded document unreadable: refused as well.
    dialog().inputText->setPlainText(u"您好\u0001欢迎"_s);
    click(findButton(u"确认"_s));
    EXPECT_TRUE(dialog().isShown());
    EXPECT_TRUE(waitUntil([] { return shownHudTexts().contains(u"输入包含无法保存的字符"_s); }))
        << shownHudTexts().toStdString();
    EXPECT_EQ(stored<ReplyFirstDB>(), (std::pair{longest, true}));

    dialog().inputText->setPlainText(QString());
    click(findButton(u"确认"_s));
    EXPECT_FALSE(dialog().isShown());
    EXPECT_FALSE(screen->switchFirst->isChecked());
    EXPECT_EQ(screen->labelFirst->text(), QString());
    EXPECT_EQ(stored<ReplyFirstDB>(), (std::pair{QString(), false}));
}

TEST_F(QwShopReplyScreenTest, SavingUploadsADocumentTheNextSignInReadsBack) {
    QwShopReplyViewController* screen = open();
    ASSERT_TRUE(screen);
    enterFirst(screen, u"您好 <欢迎> & \"光临\"\n请稍候"_s);
    click(screen->switchFirst);
    click(screen->switchHuangup);
    typeText(dialog().inputText, u"挂起中"_s);
    click(findButton(u"确认"_s));
    EXPECT_FALSE(platform().storage.hasObject(kDocument)); // changes stay local until saved
    EXPECT_FALSE(screenshot(u"autoreply_filled.png"_s).isEmpty());

    ASSERT_TRUE(saveAndWaitFor(u"设置成功"_s)) << shownHudTexts().toStdString();
    EXPECT_TRUE(findButton(u"保存"_s)); // stays after saving
    EXPECT_TRUE(
        platform().storage.object(kDocument).contains("<muteReplyMsg enable=\"true\" content=\"挂起中\" />"));

    // Changed here but not saved: the next sign-in brings back what was saved.
    click(screen->switchFirst);
    EXPECT_EQ(stored<ReplyFirstDB>().second, false);
    ASSERT_EQ(signIn(), QString());
    ASSERT_TRUE(waitUntil([] { return stored<ReplyFirstDB>().second; }, 15000));
    EXPECT_EQ(stored<ReplyFirstDB>(), (std::pair{u"您好 <欢迎> & \"光临\"\n请稍候"_s, true}));
    EXPECT_EQ(stored<ReplyLeaveDB>(), (std::pair{QString(), false}));
    EXPECT_EQ(stored<ReplyHuangDB>(), (std::pair{u"挂起中"_s, true}));
}

TEST_F(QwShopReplyScreenTest, RefusedUploadShowsFailureAndKeepsTheRows) {
    QwShopReplyViewController* screen = open();
    ASSERT_TRUE(screen);
    enterFirst(screen, u"欢迎"_s);
    click(screen->switchFirst);
    const QByteArray before = platform().storage.object(kDocument);

    // The storage refuses a record whose key it does not know.
    ObxManager& obx = CurrentSession::current()->storage();
    const auto signedIn = obx.obxModel();
    ASSERT_TRUE(signedIn && signedIn->hasKeys());
    auto wrongKey = std::make_shared<NSObxModel>(*signedIn);
    wrongKey->setObxSercretkey(u"not-the-key"_s);
    obx.setObxParams(wrongKey);
    const bool failed = saveAndWaitFor(u"设置失败"_s);
    obx.setObxParams(signedIn);
    ASSERT_TRUE(failed) << shownHudTexts().toStdString();
    EXPECT_FALSE(shownHudTexts().contains(u"设置成功"_s));
    EXPECT_EQ(platform().storage.object(kDocument), before);
    EXPECT_EQ(stored<ReplyFirstDB>(), (std::pair{u"欢迎"_s, true}));
    EXPECT_TRUE(screen->switchFirst->isChecked());
    EXPECT_EQ(screen->labelFirst->text(), u"欢迎"_s);
    EXPECT_FALSE(screenshot(u"autoreply_failed.png"_s).isEmpty());

    // A later save tries again with the same rows.
    advance(2500);
    ASSERT_TRUE(saveAndWaitFor(u"设置成功"_s)) << shownHudTexts().toStdString();
    EXPECT_TRUE(
        platform().storage.object(kDocument).contains("<firstReplyMsg enable=\"true\" content=\"欢迎\" />"));
}

} // namespace
