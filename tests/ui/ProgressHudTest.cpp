#include "UI_Extensions/CDQWProgressHUD.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewTag.h"

#include "../testmain/TestSupport.h"
#include "Person.h"
#include "UiTestFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using testsupport::Person;

using ProgressHudTest = UiTestFixture;

TEST_F(ProgressHudTest, BusyIndicatorIsTaggedAndStaysUntilHidden) {
    CDQWProgressHUD::showHUD();
    CDQWProgressHUD::showHUDWithText(QStringLiteral("加载中"));
    ASSERT_EQ(huds().size(), 2);
    for (ProgressHUD* hud : huds()) {
        EXPECT_EQ(ViewTag::get(hud), 467);
        EXPECT_EQ(hud->mode(), ProgressHUD::Mode::Indeterminate);
        EXPECT_EQ(hud->parentWidget(), window.get());
    }
    EXPECT_EQ(huds().last()->detailsLabelText(), QStringLiteral("加载中"));
    clock.advance(60000);
    EXPECT_EQ(huds().size(), 2) << "a busy indicator never goes by itself";
    CDQWProgressHUD::hideHUD();
    EXPECT_TRUE(huds().isEmpty());
    CDQWProgressHUD::hideHUD();
    EXPECT_TRUE(huds().isEmpty());
}

TEST_F(ProgressHudTest, EmptyTextsShowNothing) {
    CDQWProgressHUD::showHUDWithText(QString());
    CDQWProgressHUD::showAutoDissmissHUDByText(QString());
    CDQWProgressHUD::showCustomerViewWithText(QString(), 3);
    drain();
    EXPECT_TRUE(huds().isEmpty());
}

TEST_F(ProgressHudTest, TextIndicatorStaysUntilHidden) {
    CDQWProgressHUD::showHUDByText(QStringLiteral("同步中"));
    ASSERT_EQ(huds().size(), 1);
    EXPECT_EQ(huds().first()->mode(), ProgressHUD::Mode::Text);
    EXPECT_EQ(huds().first()->labelText(), QStringLiteral("同步中"));
    clock.advance(5000);
    CDQWProgressHUD::hideHUD();
    EXPECT_TRUE(huds().isEmpty());
}

TEST_F(ProgressHudTest, ToastIsQueuedAndGoesAfterTwoSeconds) {
    CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("发送成功"));
    EXPECT_TRUE(huds().isEmpty()) << "the toast comes on a later turn of the main loop";
    drain();
    ASSERT_EQ(huds().size(), 1);
    ProgressHUD* toast = huds().first();
    EXPECT_EQ(ViewTag::get(toast), 0);
    EXPECT_TRUE(toast->isVisible());
    clock.advance(1999);
    EXPECT_EQ(huds().size(), 1);
    clock.advance(1);
    EXPECT_TRUE(huds().isEmpty());
}

TEST_F(ProgressHudTest, ToastSurvivesHideHudAndToastsStack) {
    CDQWProgressHUD::showHUD();
    CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("一"));
    drain();
    clock.advance(1000);
    CDQWProgressHUD::showCustomerViewWithText(QStringLiteral("二"), 1);
    drain();
    CDQWProgressHUD::hideHUD();
    ASSERT_EQ(huds().size(), 2);
    clock.advance(1000);
    ASSERT_EQ(huds().size(), 1);
    EXPECT_EQ(huds().first()->labelText(), QStringLiteral("二"));
    clock.advance(1000);
    EXPECT_TRUE(huds().isEmpty());
}

TEST_F(ProgressHudTest, ShortTextsGoToTheMainLabelLongOnesToTheDetails) {
    struct Case {
        QString text;
        bool main;
    };
    for (const Case& c :
         {Case{QStringLiteral("一二三四五六七八九十"), true},
          Case{QStringLiteral("一二三四五六七八九十一"), false}, Case{QStringLiteral("ok"), true}}) {
        EXPECT_EQ(CDQWProgressHUD::toastTextInMainLabel(c.text), c.main) << c.text.toStdString();
        CDQWProgressHUD::showAutoDissmissHUDByText(c.text);
        drain();
        ASSERT_EQ(huds().size(), 1);
        EXPECT_EQ(huds().first()->labelText(), c.main ? c.text : QString());
        EXPECT_EQ(huds().first()->detailsLabelText(), c.main ? QString() : c.text);
        clock.advance(CDQWProgressHUD::kToastMs);
    }
}

TEST_F(ProgressHudTest, ShowAndHideFromAnotherThread) {
    // Each call waits for the main thread, whose loop runs until the thread has made it; the thread is
    // joined before what it wrote is read.
    const auto onAnotherThread = [](const std::function<void()>& call) {
        std::atomic<bool> made = false;
        std::thread worker([&] {
            call();
            made = true;
        });
        EXPECT_TRUE(testsupport::waitUntil([&] { return made.load(); }));
        worker.join();
    };
    bool shown = false;
    onAnotherThread([&] {
        CDQWProgressHUD::showHUD();
        shown = true;
    });
    EXPECT_TRUE(shown);
    ASSERT_EQ(huds().size(), 1);
    onAnotherThread([] { CDQWProgressHUD::hideHUD(); });
    EXPECT_TRUE(huds().isEmpty());
}

TEST_F(ProgressHudTest, SystemAlertCanBeClosed) {
    CDQWProgressHUD::showSysAlert(QString());
    EXPECT_EQ(window->findChild<AlertView*>(), nullptr);
    CDQWProgressHUD::showSysAlert(QStringLiteral("网络连接失败"));
    auto* alert = window->findChild<AlertView*>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->titleLabel()->text(), QStringLiteral("提示"));
    ASSERT_EQ(alert->numberOfButtons(), 1);
    Person::clickOn(alert->button(0));
    drain();
    EXPECT_EQ(window->findChild<AlertView*>(), nullptr);
}

} // namespace
