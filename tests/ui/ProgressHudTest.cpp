#include "UI_Extensions/CDQWProgressHUD.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewTag.h"
#include "presenter/Presenter.h"
#include "view/PresenterNotices.h"

#include "../testmain/TestSupport.h"
#include "Person.h"
#include "UiTestFixture.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <optional>

namespace {

using testsupport::Person;

using ProgressHudTest = UiTestFixture;

// A screen on the window, with a control of its own in the middle.
class PlainScreen : public ViewController {
public:
    PlainScreen() {
        control = new QPushButton(QStringLiteral("提交"), this);
        connect(control, &QPushButton::clicked, this, [this] { ++pressed; });
    }
    QPushButton* control;
    int pressed = 0;

protected:
    void resizeEvent(QResizeEvent* event) override {
        ViewController::resizeEvent(event);
        control->setGeometry(width() / 2 - 40, height() / 2 - 15, 80, 30);
    }
};

// Each indicator is its holder's: one holder's end leaves the other's, none goes by itself, and a holder that
// lets its indicator go ends it.
TEST_F(ProgressHudTest, ABusyIndicatorIsItsHoldersAloneAndStaysUntilItEnds) {
    auto* screen = new PlainScreen;
    window->setRootViewController(screen);
    CDQWProgressHUD::Busy first = CDQWProgressHUD::showHUD(screen);
    std::optional<CDQWProgressHUD::Busy> second =
        CDQWProgressHUD::showHUDWithText(screen, QStringLiteral("加载中"));
    ASSERT_EQ(huds().size(), 2);
    for (ProgressHUD* hud : huds()) {
        EXPECT_EQ(ViewTag::get(hud), 467);
        EXPECT_EQ(hud->mode(), ProgressHUD::Mode::Indeterminate);
        EXPECT_EQ(hud->parentWidget(), screen);
        EXPECT_EQ(hud->geometry(), screen->rect());
    }
    EXPECT_EQ(huds().last()->detailsLabelText(), QStringLiteral("加载中"));
    clock.advance(60000);
    EXPECT_EQ(huds().size(), 2) << "a busy indicator never goes by itself";
    first.hideHUD();
    ASSERT_EQ(huds().size(), 1) << "one end took both indicators";
    EXPECT_EQ(huds().first()->detailsLabelText(), QStringLiteral("加载中"));
    EXPECT_TRUE(second->isShown());
    first.hideHUD();
    EXPECT_EQ(huds().size(), 1);
    CDQWProgressHUD::Busy moved = std::move(*second);
    second.reset();
    EXPECT_TRUE(moved.isShown()) << "the indicator went with the holder it was moved from";
    moved = CDQWProgressHUD::showHUDByText(screen, QStringLiteral("同步中"));
    ASSERT_EQ(huds().size(), 1) << "the indicator replaced stayed";
    EXPECT_EQ(huds().first()->mode(), ProgressHUD::Mode::Text);
    EXPECT_EQ(huds().first()->labelText(), QStringLiteral("同步中"));
    { const CDQWProgressHUD::Busy letGo = std::move(moved); }
    EXPECT_TRUE(huds().isEmpty());
}

TEST_F(ProgressHudTest, EmptyTextsShowNothing) {
    auto* screen = new PlainScreen;
    window->setRootViewController(screen);
    const CDQWProgressHUD::Busy none = CDQWProgressHUD::showHUDWithText(screen, QString());
    EXPECT_FALSE(none.isShown());
    CDQWProgressHUD::showAutoDissmissHUDByText(QString());
    CDQWProgressHUD::showCustomerViewWithText(QString(), 3);
    drain();
    EXPECT_TRUE(huds().isEmpty());
}

// An indicator lies over its screen as the screen changes its size, and over a view the screen adds after it
// showed (a page made once its screen shows).
TEST_F(ProgressHudTest, TheIndicatorCoversItsScreenAsItGrowsAndWhatItAddsLater) {
    auto* screen = new PlainScreen;
    window->setRootViewController(screen);
    const CDQWProgressHUD::Busy busy = CDQWProgressHUD::showHUD(screen);
    auto* later = new QPushButton(QStringLiteral("稍后"), screen);
    later->setGeometry(10, 10, 80, 30);
    later->show();
    window->resize(500, 900);
    drain();
    ASSERT_EQ(huds().size(), 1);
    EXPECT_EQ(huds().first()->geometry(), screen->rect());
    for (QWidget* control : {static_cast<QWidget*>(screen->control), static_cast<QWidget*>(later)}) {
        const QString why = Person::whyNotReached(control, control->rect().center());
        EXPECT_TRUE(why.contains(QStringLiteral("ProgressHUD"))) << why.toStdString();
    }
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
    auto* screen = new PlainScreen;
    window->setRootViewController(screen);
    CDQWProgressHUD::Busy busy = CDQWProgressHUD::showHUD(screen);
    CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("一"));
    drain();
    clock.advance(1000);
    CDQWProgressHUD::showCustomerViewWithText(QStringLiteral("二"), 1);
    drain();
    busy.hideHUD();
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

// A screen that waits for something of its presenter's from the moment it loads, or once told, its
// indicator bound as every screen binds it.
class WaitingScreen : public PlainScreen {
public:
    class Waits : public Presenter {
    public:
        using Presenter::Presenter;
        void start() { emit busy(QString()); }
        void end() { emit busyEnded(); }
    };

    explicit WaitingScreen(bool waitsOnLoad) : waitsOnLoad_(waitsOnLoad) {
        showPresenterNotices(waits, this);
    }
    Waits waits{this};

protected:
    void viewDidLoad() override {
        if (waitsOnLoad_) {
            waits.start();
        }
    }

private:
    const bool waitsOnLoad_;
};

// The indicator of a screen that waits lies over that screen's content alone: it keeps the person from the
// screen's controls, but neither from the bar above it, whose way back (the back button, or a left item in
// its place) leaves, nor from a screen presented over it; a screen presented over the window that waits from
// its load has its indicator over itself. The indicator goes with its screen.
TEST_F(ProgressHudTest, TheIndicatorLiesOverItsScreenAloneBelowTheBarAndUnderWhatIsPresentedOverIt) {
    enum class Back { Button, LeftItem, None };
    const struct {
        const char* name;
        bool pushed;    // over a first screen, else the first screen itself
        bool leftItem;  // the screen has a left item of its own
        bool presented; // its stack is presented over the window's root, animated
        bool barHidden;
        Back back;
    } cases[] = {
        {"pushed, the back button", true, false, false, false, Back::Button},
        {"pushed, its own left item", true, true, false, false, Back::LeftItem},
        {"a first screen with a left item", false, true, false, false, Back::LeftItem},
        {"presented, waiting from its load, its own left item", false, true, true, false, Back::LeftItem},
        {"pushed, the bar hidden", true, false, false, true, Back::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* first = new WaitingScreen(false);
        auto* root = new NavigationController(first);
        window->setRootViewController(root);
        drain();
        // A screen pushed or presented waits from its load on, while it slides in; the first starts once
        // shown.
        WaitingScreen* screen = c.pushed || c.presented ? new WaitingScreen(true) : first;
        NavigationController* nav = c.presented ? new NavigationController(screen) : root;
        QPushButton* item = nullptr;
        if (c.leftItem) {
            item = new QPushButton(QStringLiteral("关闭"));
            QObject::connect(item, &QPushButton::clicked, screen, [screen, nav] {
                if (nav->presentingViewController()) {
                    nav->dismissViewControllerAnimated(false);
                } else if (nav->viewControllers().size() > 1) {
                    nav->popViewControllerAnimated(false);
                } else {
                    screen->waits.end();
                }
            });
            screen->setLeftBarItem(item);
        }
        if (c.presented) {
            root->presentViewController(nav, true);
        } else if (c.pushed) {
            root->pushViewController(screen, false);
        } else {
            screen->waits.start();
        }
        nav->setNavigationBarHidden(c.barHidden);
        clock.advance(ViewController::kTransitionMs + 50);
        drain();
        ASSERT_EQ(huds().size(), 1);
        EXPECT_TRUE(huds().first()->isVisible());
        const QPointer<ViewController> kept(screen);
        const QString covered = Person::whyNotReached(screen->control, screen->control->rect().center());
        EXPECT_TRUE(covered.contains(QStringLiteral("ProgressHUD"))) << covered.toStdString();
        QWidget* back = c.back == Back::Button ? static_cast<QWidget*>(nav->backButton()) : item;
        if (c.back == Back::None) {
            EXPECT_TRUE(back == nullptr || !back->isVisible());
            screen->waits.end();
            EXPECT_TRUE(huds().isEmpty());
            continue;
        }
        ASSERT_EQ(Person::whyNotReached(back, back->rect().center()).toStdString(), "");
        ASSERT_TRUE(Person::clickOn(back));
        clock.advance(ViewController::kTransitionMs + 50);
        drain();
        EXPECT_TRUE(huds().isEmpty()) << "the indicator stayed after its screen went, or its wait ended";
        if (c.pushed || c.presented) {
            EXPECT_TRUE(kept.isNull()) << "the screen did not go";
        }
    }

    // A screen presented over one that waits is in reach, and the indicator comes back with the screen
    // beneath.
    auto* beneath = new WaitingScreen(false);
    window->setRootViewController(new NavigationController(beneath));
    beneath->waits.start();
    auto* over = new PlainScreen;
    beneath->presentViewController(over, false);
    drain();
    EXPECT_EQ(Person::whyNotReached(over->control, over->control->rect().center()).toStdString(), "");
    ASSERT_TRUE(Person::clickOn(over->control));
    EXPECT_EQ(over->pressed, 1);
    beneath->dismissViewControllerAnimated(false);
    drain();
    const QString covered = Person::whyNotReached(beneath->control, beneath->control->rect().center());
    EXPECT_TRUE(covered.contains(QStringLiteral("ProgressHUD"))) << covered.toStdString();
    beneath->waits.end();
    EXPECT_TRUE(huds().isEmpty());
}

} // namespace
