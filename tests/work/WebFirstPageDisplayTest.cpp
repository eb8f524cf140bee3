// The first web page of the process on a real window system (the X server of
// xvfb-run), looked at as the screen shows it: pictures of the whole screen
// every 50 ms while the page opens.
#include "ScreenFixture.h"
#include "testmain/TestSupport.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/WebView.h"
#include "viewController/web/WebController.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

class WebFirstPageDisplayTest : public testsupport::ScreenFixture {};

// The share of the picture that is black.
double blackShare(const QImage& picture) {
    int black = 0;
    int all = 0;
    for (int y = 0; y < picture.height(); y += 4) {
        for (int x = 0; x < picture.width(); x += 4) {
            const QRgb pixel = picture.pixel(x, y);
            black += qRed(pixel) < 24 && qGreen(pixel) < 24 && qBlue(pixel) < 24 ? 1 : 0;
            ++all;
        }
    }
    return all == 0 ? 1.0 : double(black) / all;
}

// The window is not made anew for the page's view: had it been, the screen would show it black until it
// is drawn again, for a second or more.
TEST_F(WebFirstPageDisplayTest, TheFirstPageOpensWithoutABlackWindow) {
    if (QGuiApplication::platformName() != u"xcb") {
        GTEST_SKIP() << "needs an X display (runs under xvfb-run)";
    }
    QWidget* const shell = window();
    QScreen* const screen = shell->screen();
    // The screen's picture where the window is.
    const auto picture = [shell, screen] {
        const QPoint at = shell->mapToGlobal(QPoint(0, 0));
        return screen->grabWindow(0, at.x(), at.y(), shell->width(), shell->height()).toImage();
    };
    // The window as it shows before any page: drawn, not black.
    ASSERT_TRUE(waitUntil([&] { return blackShare(picture()) < 0.2; }));

    double worst = 0;
    QImage worstPicture;
    QTimer shots;
    shots.setInterval(50);
    QObject::connect(&shots, &QTimer::timeout, [&] {
        const QImage now = picture();
        const double black = blackShare(now);
        if (black > worst || worstPicture.isNull()) {
            worst = black;
            worstPicture = now;
        }
    });
    shots.start();

    auto* page = qobject_cast<WebController*>(Storyboard::instantiate(u"Main"_s, u"WebController"_s));
    ASSERT_TRUE(page);
    QUrlQuery query;
    query.addQueryItem(u"title"_s, u"第一页"_s);
    page->setUrl(platform().services.baseUrl() + u"/web/page?"_s + query.toString(QUrl::FullyEncoded));
    topScreen()->navigationController()->pushViewController(page, true);
    ASSERT_TRUE(advanceUntil([&] { return topScreen() == page && page->isVisible(); }));
    advance(ViewController::kTransitionMs + 50);
    ASSERT_TRUE(page->webView) << "the web engine did not load";
    // The engine's first start on a display server takes long on a busy machine.
    EXPECT_TRUE(waitUntil([&] { return page->title() == u"第一页"_s; }, 180000));
    // The page drawn on the screen, and a little longer.
    waitUntil([] { return false; }, 1500);
    shots.stop();

    worstPicture.save(testsupport::artifactDir() + u"/web_first_page_darkest.png"_s);
    picture().save(testsupport::artifactDir() + u"/web_first_page.png"_s);
    EXPECT_LT(worst, 0.2) << "the window went black while the first page opened";
    page->navigationController()->popViewControllerAnimated(false);
}

} // namespace
