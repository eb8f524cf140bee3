// The first web page of the process, opened as a person opens it: a tap on a
// web plugin of the work centre. The engine is loaded on first use and holds
// the main thread for a second or more as it loads: the page's screen must
// show before that, not after.
#include "ScreenFixture.h"
#include "WorkTestSupport.h"

#include "DBModel/PluginDB.h"
#include "Facade/ChatLogic.h"
#include "app/MainTabController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/store/Store.h"
#include "platform/ui/NavigationController.h"
#include "viewController/web/WebController.h"

#include <QAbstractButton>
#include <QFile>
#include <QPaintEvent>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Whether the web engine's module is loaded in this process.
bool engineLoaded() {
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libqwwebengine.so");
}

// Notes, at the first paint of a web page's screen, whether the engine was loaded and what showed.
class FirstPaintOfThePage : public QObject {
public:
    explicit FirstPaintOfThePage(std::function<QString()> hudTexts) : shownHudTexts_(std::move(hudTexts)) {
        qApp->installEventFilter(this);
    }
    ~FirstPaintOfThePage() override { qApp->removeEventFilter(this); }

    bool painted = false;
    bool engineWasLoaded = false;
    QString hudTexts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!painted && event->type() == QEvent::Paint && qobject_cast<WebController*>(watched)) {
            painted = true;
            engineWasLoaded = engineLoaded();
            hudTexts = shownHudTexts_();
        }
        return false;
    }

private:
    std::function<QString()> shownHudTexts_;
};

class WebFirstTapTest : public testsupport::ScreenFixture {
protected:
    static void SetUpTestSuite() {
        // The platform first: it places the settings in the test's own folder.
        worktest::prepareWorkCentre(platform().services);
    }
};

TEST_F(WebFirstTapTest, TheFirstPagesScreenShowsAtOnceAndTheEngineLoadsBehindIt) {
    ASSERT_FALSE(engineLoaded()) << "another page opened first in this process";
    bool done = false;
    ChatLogic::shared()->getPlugin(true, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 30000));
    click(tabs()->tabButton(MainTabController::kWorkCenterTab));
    QWidget* tile = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        tile = Person(window()).see(u"网页插件"_s);
        return tile != nullptr;
    }));

    FirstPaintOfThePage firstPaint([] { return shownHudTexts(); });
    click(tile);
    ASSERT_TRUE(waitUntil([&] { return firstPaint.painted; }, 60000));
    EXPECT_FALSE(firstPaint.engineWasLoaded) << "the screen waited for the engine";
    EXPECT_TRUE(firstPaint.hudTexts.contains(u"加载中"_s)) << firstPaint.hudTexts.toStdString();
    screenshot(u"web_first_tap.png"_s);

    // Behind it, the engine loads and the page comes.
    auto* page = qobject_cast<WebController*>(topScreen());
    ASSERT_TRUE(page);
    EXPECT_TRUE(waitUntil([&] { return page->title().startsWith(u"from=wc"_s); }, 60000));
    EXPECT_TRUE(engineLoaded());
    advance(ViewController::kTransitionMs + 50);
    page->navigationController()->popViewControllerAnimated(false);
}

} // namespace
