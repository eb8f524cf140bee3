#include "Utility/FaceHelper.h"
#include "app/MainTabController.h"
#include "platform/ui/AnimatedImageView.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/FaceTextLabel.h"

#include "../testmain/TestSupport.h"
#include "Person.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testsupport::Person;

struct Tally {
    int blue = 0; // the chosen tab's tint
    int grey = 0; // the others' grey
    int coloured = 0;
    int inked = 0; // far from the white background
};

Tally tally(const QImage& image, const QRect& area) {
    Tally t;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = QColor::fromRgb(argb.pixel(x, y));
            const int spread =
                std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
            if (c.blue() > c.red() + 60 && c.blue() > 120) {
                ++t.blue;
            } else if (spread < 12 && c.red() < 200) {
                ++t.grey;
            }
            t.coloured += spread > 60 ? 1 : 0;
            t.inked += std::min({c.red(), c.green(), c.blue()}) < 200 ? 1 : 0;
        }
    }
    return t;
}

// Where a tab's icon is drawn in the grabbed bar.
QRect iconArea(TabBarController& tabs, int index) {
    const QRect button = tabs.tabButton(index)->geometry();
    QRect icon(0, 0, 24, 24);
    icon.moveCenter(QPoint(button.center().x(), button.top() + 18));
    return icon;
}

void save(QWidget* widget, const QString& name) {
    const QString path = testsupport::artifactDir() + QLatin1Char('/') + name;
    EXPECT_TRUE(widget->grab().save(path)) << path.toStdString();
}

} // namespace

TEST(PictureRender, TabBarShowsEachTabsIconTintedWhenChosen) {
    MainTabController tabs;
    tabs.resize(375, 667);
    tabs.loadViewIfNeeded();
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    ASSERT_EQ(tabs.viewControllers().size(), 5);

    auto check = [&](int chosen) {
        const QImage bar = tabs.tabBar()->grab().toImage();
        QSet<QByteArray> looks;
        for (int i = 0; i < 5; ++i) {
            const QRect area = iconArea(tabs, i);
            const Tally t = tally(bar, area);
            if (i == chosen) {
                EXPECT_GT(t.blue, 40) << "tab " << i << " is chosen but its icon is not tinted";
                EXPECT_LT(t.grey, 10) << "tab " << i;
            } else {
                EXPECT_GT(t.grey, 40) << "tab " << i << " has no grey icon";
                EXPECT_EQ(t.blue, 0) << "tab " << i << " is tinted though not chosen";
            }
            const QImage icon = bar.copy(area);
            looks.insert(QByteArray(reinterpret_cast<const char*>(icon.constBits()), icon.sizeInBytes()));
        }
        EXPECT_EQ(looks.size(), 5) << "two tabs show the same icon";
    };
    check(MainTabController::kConversationsTab);
    save(&tabs, QStringLiteral("pictures-tabbar.png"));

    Person::clickOn(tabs.tabButton(MainTabController::kWorkCenterTab));
    ASSERT_EQ(tabs.selectedIndex(), MainTabController::kWorkCenterTab);
    check(MainTabController::kWorkCenterTab);
    save(tabs.tabBar(), QStringLiteral("pictures-tabbar-workcenter.png"));
}

TEST(PictureRender, FaceTableShowsEveryFace) {
    const FaceHelper& faces = FaceHelper::sharedFaceHelper();
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    QPalette palette = sheet.palette();
    palette.setColor(QPalette::Window, Qt::white);
    sheet.setPalette(palette);
    constexpr int kWidth = 375;
    constexpr int kFace = 28;
    constexpr int kBig = 60;
    constexpr int kBigPerRow = 6;

    // The normal faces as a chat shows them: message text with every code.
    auto* text = new FaceTextLabel(&sheet);
    text->setFaceText(faces.normalFace().join(QString()), kFace, [&](const QString& code) {
        const auto title = faces.getFaceTitle(code);
        return title ? Bundle::imagePath(*title + QStringLiteral(".png")) : QString();
    });
    text->setGeometry(0, 0, kWidth, text->heightForWidth(kWidth));
    const int textHeight = text->height();
    EXPECT_GE(textHeight, (92 * kFace / kWidth) * kFace) << "the faces do not take their room";

    // The big faces, each playing.
    QList<AnimatedImageView*> big;
    for (const QString& name : faces.bigImageNames()) {
        auto* view = new AnimatedImageView(&sheet);
        const int i = static_cast<int>(big.size());
        view->setGeometry((i % kBigPerRow) * kWidth / kBigPerRow + 1,
                          textHeight + 8 + (i / kBigPerRow) * kBig, kBig, kBig);
        EXPECT_TRUE(view->setAnimatedFile(Bundle::imagePath(name + QStringLiteral(".gif"))))
            << name.toStdString();
        view->startAnimating();
        big << view;
    }
    const int rows = (static_cast<int>(big.size()) + kBigPerRow - 1) / kBigPerRow;
    sheet.resize(kWidth, textHeight + 8 + rows * kBig);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // A few frames go by, so the picture shows the faces on the move.
    EXPECT_TRUE(testsupport::waitUntil([&] { return big.first()->currentFrame() >= 2; }));
    save(&sheet, QStringLiteral("pictures-faces.png"));

    const QImage image = sheet.grab().toImage();
    // Emoji are colourful; a missing picture leaves white or a grey box.
    const int rowsOfFaces = 1 + 92 * kFace / kWidth;
    const Tally inText = tally(image, QRect(0, 0, kWidth, textHeight));
    EXPECT_GT(inText.coloured, 92 * kFace * kFace / 4) << "over " << rowsOfFaces << " rows of faces";
    for (int i = 0; i < big.size(); ++i) {
        const Tally t = tally(image, big[i]->geometry());
        EXPECT_GT(t.inked, kBig * kBig / 8) << faces.bigImageNames()[i].toStdString() << " shows nothing";
    }
}
