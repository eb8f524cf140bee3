#include "UI_Extensions/CDQWProgressHUD.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewTag.h"

#include "../testmain/TestSupport.h"
#include "Person.h"
#include "UiTestFixture.h"

#include <QLabel>
#include <QPointer>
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

// A screen that waits for something from the moment it loads, under the busy indicator, with a control of
// its own in the middle.
class WaitingScreen : public ViewController {
public:
    explicit WaitingScreen(bool waitsOnLoad) : waitsOnLoad_(waitsOnLoad) {
        control = new QPushButton(QStringLiteral("提交"), this);
        connect(control, &QPushButton::clicked, this, [this] { ++pressed; });
    }
    QPushButton* control;
    int pressed = 0;

protected:
    void viewDidLoad() override {
        if (waitsOnLoad_) {
            CDQWProgressHUD::showHUD();
        }
    }
    void resizeEvent(QResizeEvent* event) override {
        ViewController::resizeEvent(event);
        control->setGeometry(width() / 2 - 40, height() / 2 - 15, 80, 30);
    }

private:
    const bool waitsOnLoad_;
};

// A spinner on the window keeps the person from everything but the way back of the screen in front: the
// back button, or a left item standing in its place on a screen pushed over another or on a stack presented
// over the window. A back press there leaves, and the indicator goes with the screen it stood for.
TEST_F(ProgressHudTest, TheSpinnerLetsAPressThroughToTheWayBackOfTheScreenInFrontAlone) {
    enum class Back { Button, LeftItem, None };
    const struct {
        const char* name;
        bool pushed;    // over a first screen, else the first screen itself
        bool leftItem;  // the screen has a left item of its own
        bool presented; // its stack is presented over the window's root
        bool barHidden;
        Back back;
    } cases[] = {
        {"pushed, the back button", true, false, false, false, Back::Button},
        {"pushed, its own left item", true, true, false, false, Back::LeftItem},
        {"a first screen with a left item", false, true, false, false, Back::None},
        {"presented, its own left item", false, true, true, false, Back::LeftItem},
        {"pushed, the bar hidden", true, false, false, true, Back::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* first = new WaitingScreen(false);
        auto* root = new NavigationController(first);
        window->setRootViewController(root);
        // A screen pushed waits from its load on, while it slides in; the others start waiting once shown.
        WaitingScreen* screen = c.pushed      ? new WaitingScreen(true)
                                : c.presented ? new WaitingScreen(false)
                                              : first;
        NavigationController* nav = c.presented ? new NavigationController(screen) : root;
        QPushButton* item = nullptr;
        if (c.leftItem) {
            item = new QPushButton(QStringLiteral("关闭"));
            QObject::connect(item, &QPushButton::clicked, screen, [screen, nav] {
                if (nav->presentingViewController()) {
                    nav->dismissViewControllerAnimated(false);
                } else {
                    nav->popViewControllerAnimated(false);
                }
            });
            screen->setLeftBarItem(item);
        }
        if (c.presented) {
            root->presentViewController(nav, false);
        } else if (c.pushed) {
            root->pushViewController(screen, false);
        }
        if (!c.pushed) {
            CDQWProgressHUD::showHUD();
        }
        nav->setNavigationBarHidden(c.barHidden);
        drain();
        ASSERT_EQ(huds().size(), 1);
        const QPointer<ViewController> kept(screen);
        const QString covered = Person::whyNotReached(screen->control, screen->control->rect().center());
        EXPECT_TRUE(covered.contains(QStringLiteral("ProgressHUD"))) << covered.toStdString();
        QWidget* back = c.back == Back::Button ? static_cast<QWidget*>(nav->backButton()) : item;
        EXPECT_EQ(window->wayBack(), c.back == Back::None ? nullptr : back);
        if (c.back == Back::None) {
            if (back && back->isVisible()) {
                const QString why = Person::whyNotReached(back, back->rect().center());
                EXPECT_TRUE(why.contains(QStringLiteral("ProgressHUD"))) << why.toStdString();
            }
            CDQWProgressHUD::hideHUD();
            continue;
        }
        ASSERT_EQ(Person::whyNotReached(back, back->rect().center()).toStdString(), "");
        ASSERT_TRUE(Person::clickOn(back));
        clock.advance(ViewController::kTransitionMs + 50);
        drain();
        EXPECT_TRUE(kept.isNull()) << "the screen did not go";
        EXPECT_TRUE(huds().isEmpty()) << "the indicator stayed after its screen went";
    }
}

} // namespace
