// The picture picker as an agent meets it: albums of a picture folder made by
// the test, thumbnails tapped in the grid, the preview's boxes and buttons,
// and the records the picker hands back.
#include "PictureFolder.h"
#include "ui/UiTestFixture.h"

#include "ExternalLib/ZPImagePIcker/PreviewPhotosViewController.h"
#include "ExternalLib/ZPImagePIcker/ZPAssetCollectionViewController.h"
#include "ExternalLib/ZPImagePIcker/ZPImagePickerController.h"
#include "Person.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "testmain/TestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

using testsupport::Person;

// Records what the picker tells its owner; answers the photo count with "" as the chat does.
class Owner : public ZPImagePickerControllerDelegate {
public:
    void imagePickerControllerWillFinishPickingMedia(ZPImagePickerController*) override { ++willFinish; }
    void imagePickerControllerDidFinishPickingMedia(ZPImagePickerController*,
                                                    const QList<ZPImagePickerInfo>& info) override {
        picked = info;
        ++finished;
    }
    void imagePickerControllerDidFinishPickingOne(ZPImagePickerController*,
                                                  const ZPImagePickerInfo& info) override {
        one = info;
        ++finished;
    }
    void imagePickerControllerDidCancel(ZPImagePickerController*) override { ++cancelled; }
    std::optional<QString> descriptionForNumberOfPhotos(ZPImagePickerController*, int) override {
        return QString();
    }

    int willFinish = 0;
    int finished = 0;
    int cancelled = 0;
    QList<ZPImagePickerInfo> picked;
    std::optional<ZPImagePickerInfo> one;
};

class PickerScreensTest : public UiTestFixture {
protected:
    void SetUp() override {
        UiTestFixture::SetUp();
        root = new ViewController();
        window->setRootViewController(root);
    }

    // Presents the picker in its navigation controller and waits until the albums are listed.
    ZPImagePickerController* present(int albums, bool multiple = true, quint64 maximum = 5) {
        auto* picker = new ZPImagePickerController(folder.root());
        picker->setDelegate(&owner);
        picker->setAllowsMultipleSelection(multiple);
        picker->setLimitsMaximumNumberOfSelection(true);
        picker->setMaximumNumberOfSelection(maximum);
        nav = new NavigationController(picker);
        root->presentViewController(nav, false);
        EXPECT_TRUE(waitUntil([&] { return picker->assetsGroups().size() == albums; }));
        clock.advance(ViewController::kTransitionMs);
        drain();
        return picker;
    }
    ZPAssetCollectionViewController* grid() const {
        return nav ? dynamic_cast<ZPAssetCollectionViewController*>(nav->topViewController()) : nullptr;
    }
    PreviewPhotosViewController* preview() const {
        return nav ? dynamic_cast<PreviewPhotosViewController*>(nav->topViewController()) : nullptr;
    }
    // Taps the thumbnail at a position of the grid (newest first).
    void tapThumbnail(int position) {
        ZPAssetView* view = grid()->assetViewAt(position);
        ASSERT_TRUE(view) << position;
        Person::clickOn(view);
        drain();
    }
    void waitForThumbnails() {
        EXPECT_TRUE(waitUntil([&] {
            for (int i = 0; i < grid()->assets().size(); ++i) {
                if (!grid()->assetViewAt(i) || !grid()->assetViewAt(i)->hasThumbnail()) {
                    return false;
                }
            }
            return true;
        }));
    }
    QString toasts() const {
        QStringList texts;
        for (ProgressHUD* hud : huds()) {
            texts << hud->labelText() + hud->detailsLabelText();
        }
        return texts.join(QLatin1Char('|'));
    }
    // Five pictures in the camera roll, p1 the newest; an album of two.
    void fivePictures() {
        for (int i = 1; i <= 5; ++i) {
            paths << folder.picture("", QStringLiteral("p%1.jpg").arg(i), {900 + 10 * i, 1200}, i,
                                    QColor::fromHsv(60 * i, 160, 220));
        }
        folder.picture("旅行", "beach.jpg", {800, 600}, 9);
        folder.picture("旅行", "hill.jpg", {800, 600}, 8);
    }
    // Saves a picture of the window under the build folder's artifacts.
    void screenshotOf(const QString& name) {
        drain();
        const QImage shot = window->grab().toImage();
        EXPECT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QDir(testsupport::artifactDir()).filePath(name))) << name.toStdString();
    }
    // Lets the clock and the decoding threads run until the answer is there.
    template <class T> bool advanceUntilAnswered(const std::optional<T>& answer) {
        for (int i = 0; i < 40 && !answer; ++i) {
            clock.advance(50);
            waitUntil([&] { return answer.has_value(); }, 100);
        }
        return answer.has_value();
    }
    static QString fileOf(const ZPImagePickerInfo& info) {
        return QFileInfo(info.referenceURL.toLocalFile()).fileName();
    }

    PictureFolder folder;
    QStringList paths;
    Owner owner;
    ViewController* root = nullptr;
    NavigationController* nav = nullptr;
};

TEST_F(PickerScreensTest, TheCameraRollArrivingFirstOpensAtOnceAndBackShowsTheAlbums) {
    fivePictures();
    ZPImagePickerController* picker = present(2);
    ASSERT_TRUE(grid());
    EXPECT_EQ(grid()->title(), QStringLiteral("相机胶卷"));
    EXPECT_EQ(grid()->assets().size(), 5);
    EXPECT_EQ(nav->viewControllers().size(), 2);
    waitForThumbnails();
    // The chat answers the photo count, so the footer shows, empty.
    auto* footer = grid()->findChild<QLabel*>(QStringLiteral("assetsFooter"));
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->text(), QString());
    EXPECT_EQ(footer->height(), 48);

    Person::clickOn(nav->backButton());
    clock.advance(ViewController::kTransitionMs);
    drain();
    EXPECT_EQ(nav->topViewController(), picker);
    EXPECT_EQ(nav->titleLabel()->text(), QStringLiteral("相簿"));
    ASSERT_EQ(picker->tableView()->numberOfRowsInSection(0), 2);
    QStringList rows;
    for (int row = 0; row < 2; ++row) {
        TableViewCell* cell = picker->tableView()->cellForRowAtIndexPath({0, row});
        ASSERT_TRUE(cell);
        rows << cell->textLabel()->text() + cell->detailTextLabel()->text();
    }
    EXPECT_EQ(rows, QStringList({"相机胶卷(5)", "旅行(2)"}));
    ASSERT_TRUE(waitUntil([&] {
        return !picker->tableView()->cellForRowAtIndexPath({0, 0})->imageView()->image().isNull() &&
               !picker->tableView()->cellForRowAtIndexPath({0, 1})->imageView()->image().isNull();
    }));
    screenshotOf("picker-albums.png");

    // The album's row opens its grid.
    Person::clickOn(picker->tableView()->cellForRowAtIndexPath({0, 1}));
    clock.advance(ViewController::kTransitionMs);
    drain();
    ASSERT_TRUE(grid());
    EXPECT_EQ(grid()->title(), QStringLiteral("旅行"));

    // Cancel in the bar reaches the owner, who closes the flow.
    Person::clickOn(grid()->rightBarItem());
    EXPECT_EQ(owner.cancelled, 1);
    EXPECT_EQ(owner.finished, 0);
}

TEST_F(PickerScreensTest, WithoutPicturesInTheCameraRollTheListStaysAndEmptyAlbumsAreLeftOut) {
    folder.picture("旅行", "beach.jpg", {800, 600}, 9);
    QDir(folder.root()).mkdir(QStringLiteral("空"));
    ZPImagePickerController* picker = present(1);
    EXPECT_EQ(nav->topViewController(), picker);
    EXPECT_EQ(picker->assetsGroups().first().name, QStringLiteral("旅行"));
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), 1);
}

TEST_F(PickerScreensTest, PicksStopAtTheLimitWithAToastAndTheButtonsFollowTheCount) {
    for (int i = 1; i <= 6; ++i) {
        folder.picture("", QStringLiteral("p%1.jpg").arg(i), {300, 300}, i);
    }
    present(1);
    ASSERT_TRUE(grid());
    EXPECT_FALSE(grid()->btnOK()->isEnabled());
    EXPECT_FALSE(grid()->btnPreview()->isEnabled());
    EXPECT_EQ(grid()->btnOK()->text(), QStringLiteral("发送"));
    for (int i = 0; i < 5; ++i) {
        tapThumbnail(i);
    }
    EXPECT_EQ(grid()->btnOK()->text(), QStringLiteral("发送(5)"));
    EXPECT_TRUE(grid()->btnOK()->isEnabled());
    EXPECT_TRUE(grid()->btnPreview()->isEnabled());
    EXPECT_EQ(toasts(), QString());

    tapThumbnail(5);
    EXPECT_EQ(toasts(), QStringLiteral("最多选择5张照片"));
    EXPECT_FALSE(grid()->assetViewAt(5)->isMarked());
    EXPECT_EQ(grid()->btnOK()->text(), QStringLiteral("发送(5)"));
    clock.advance(3000);
    drain();

    // A picked one unpicks without a toast, even at the limit.
    tapThumbnail(2);
    EXPECT_EQ(toasts(), QString());
    EXPECT_FALSE(grid()->assetViewAt(2)->isMarked());
    EXPECT_EQ(grid()->btnOK()->text(), QStringLiteral("发送(4)"));
    for (int i : {0, 1, 3, 4}) {
        tapThumbnail(i);
    }
    EXPECT_EQ(grid()->btnOK()->text(), QStringLiteral("发送"));
    EXPECT_FALSE(grid()->btnOK()->isEnabled());
    EXPECT_FALSE(grid()->btnPreview()->isEnabled());
}

TEST_F(PickerScreensTest, AMaximumOfNoneRefusesEveryPick) {
    folder.picture("", "p1.jpg", {300, 300}, 1);
    present(1, true, 0);
    tapThumbnail(0);
    EXPECT_EQ(toasts(), QStringLiteral("最多选择0张照片"));
    EXPECT_FALSE(grid()->assetViewAt(0)->isMarked());
    EXPECT_EQ(grid()->selectedAssets().size(), 0);
}

TEST_F(PickerScreensTest, SingleSelectionDeliversOneRecordOnATap) {
    fivePictures();
    present(2, false);
    tapThumbnail(1);
    ASSERT_TRUE(waitUntil([&] { return owner.finished == 1; }));
    ASSERT_TRUE(owner.one);
    EXPECT_EQ(owner.willFinish, 1);
    EXPECT_EQ(fileOf(*owner.one), QStringLiteral("p2.jpg"));
    EXPECT_FALSE(owner.one->scale);
    EXPECT_EQ(owner.one->mediaType, QLatin1String(ZPImagePickerInfo::kPhotoType));
    // The full-screen rendering: 920 x 1200 fitted within the window at two pixels a point.
    EXPECT_EQ(owner.one->originalImage.size(),
              PhotoLibrary::fittedSize({920, 1200}, QSize(Window::kWidth, Window::kHeight) * 2));
}

TEST_F(PickerScreensTest, ThePreviewUnpicksMarksOriginalsAndHandsThemBackInPickingOrder) {
    fivePictures();
    ZPImagePickerController* picker = present(2);
    // Picked in the order p3, p1, p5, p2, p4.
    for (int position : {2, 0, 4, 1, 3}) {
        tapThumbnail(position);
    }
    Person::clickOn(grid()->btnPreview());
    drain();
    ASSERT_TRUE(preview());
    PreviewPhotosViewController* p = preview();
    EXPECT_EQ(p->btnOK()->text(), QStringLiteral("发送(5)"));
    EXPECT_EQ(p->isOldBtn()->text(), QStringLiteral("原图(K)")); // until the first scroll
    EXPECT_TRUE(p->isRemoveBtn()->isChecked());
    qint64 total = 0;
    for (const QString& path : paths) {
        total += QFileInfo(path).size();
    }

    // Page 2 (p5): unpick it.
    p->scrollToPage(2);
    EXPECT_EQ(p->currentIndex(), 2);
    EXPECT_EQ(p->isOldBtn()->text(), PreviewPhotosViewController::sizeText(total));
    Person::clickOn(p->isRemoveBtn());
    EXPECT_FALSE(p->isRemoveBtn()->isChecked());
    EXPECT_FALSE(p->isOldBtn()->isEnabled());
    EXPECT_EQ(p->btnOK()->text(), QStringLiteral("发送(4)"));

    // Page 0: tick the original size; page 3 shows it ticked too; the size counts every picture.
    p->scrollToPage(0);
    EXPECT_TRUE(p->isOldBtn()->isEnabled());
    Person::clickOn(p->isOldBtn());
    EXPECT_TRUE(p->isOldBtn()->isChecked());
    p->scrollToPage(3);
    EXPECT_TRUE(p->isOldBtn()->isChecked());
    EXPECT_EQ(p->isOldBtn()->text(), PreviewPhotosViewController::sizeText(total));
    // Page 2 picked again starts clear; page 0 keeps its mark.
    p->scrollToPage(2);
    Person::clickOn(p->isRemoveBtn());
    EXPECT_TRUE(p->isRemoveBtn()->isChecked());
    EXPECT_FALSE(p->isOldBtn()->isChecked());
    EXPECT_EQ(p->btnOK()->text(), QStringLiteral("发送(5)"));
    p->scrollToPage(0);
    EXPECT_TRUE(p->isOldBtn()->isChecked());
    // And page 1 (p1) unpicked for good.
    p->scrollToPage(1);
    Person::clickOn(p->isRemoveBtn());
    EXPECT_EQ(p->btnOK()->text(), QStringLiteral("发送(4)"));
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* page : p->scrollView()->widget()->findChildren<QWidget*>()) {
            if (auto* image = qobject_cast<ImageView*>(page); image && image->image().isNull()) {
                return false;
            }
        }
        return true;
    }));
    p->scrollToPage(0);
    screenshotOf("picker-preview.png");

    // Back: the grid keeps the four still picked, in picking order.
    Person::clickOn(p->leftBarItem());
    clock.advance(ViewController::kTransitionMs);
    drain();
    ASSERT_TRUE(grid());
    EXPECT_EQ(grid()->btnOK()->text(), QStringLiteral("发送(4)"));
    QStringList picked;
    for (const PhotoAsset& asset : grid()->selectedAssets()) {
        picked << QFileInfo(asset.path).fileName();
    }
    EXPECT_EQ(picked, QStringList({"p3.jpg", "p5.jpg", "p2.jpg", "p4.jpg"}));
    EXPECT_FALSE(grid()->assetViewAt(0)->isMarked());
    EXPECT_TRUE(grid()->assetViewAt(2)->isMarked());
    EXPECT_EQ(picker->preResultAssets().size(), 3); // p3, p2 and p4 were ticked
    waitForThumbnails();
    screenshotOf("picker-grid.png");

    // One more pick in the grid, then confirm there: the marks of the preview stay with the picker.
    tapThumbnail(0);
    Person::clickOn(grid()->btnOK());
    ASSERT_TRUE(waitUntil([&] { return owner.finished == 1; }));
    QStringList records;
    for (const ZPImagePickerInfo& info : owner.picked) {
        records << fileOf(info) + (info.scale ? "+" : "");
        EXPECT_FALSE(info.originalImage.isNull());
    }
    EXPECT_EQ(records, QStringList({"p3.jpg+", "p5.jpg", "p2.jpg+", "p4.jpg+", "p1.jpg"}));
}

TEST_F(PickerScreensTest, SendingFromThePreviewDeliversThroughTheGrid) {
    fivePictures();
    present(2);
    tapThumbnail(1);
    tapThumbnail(0);
    Person::clickOn(grid()->btnPreview());
    drain();
    ASSERT_TRUE(preview());
    preview()->scrollToPage(0);
    Person::clickOn(preview()->isOldBtn());
    Person::clickOn(preview()->btnOK());
    ASSERT_TRUE(waitUntil([&] { return owner.finished == 1; }));
    ASSERT_EQ(owner.picked.size(), 2);
    EXPECT_EQ(fileOf(owner.picked[0]), QStringLiteral("p2.jpg"));
    EXPECT_TRUE(owner.picked[0].scale);
    EXPECT_TRUE(owner.picked[1].scale);
    // The preview stays on the stack: the owner closes the whole flow.
    EXPECT_TRUE(preview());
}

TEST_F(PickerScreensTest, ThePresentHelperGivesRecordsOrACancelAfterClosing) {
    fivePictures();
    std::optional<std::pair<QList<ZPImagePickerInfo>, bool>> answer;
    ZPImagePickerController::present(
        root, 2, QStringLiteral("选择"),
        [&](const QList<ZPImagePickerInfo>& info, bool cancelled) {
            answer = {info, cancelled};
        },
        folder.root());
    clock.advance(ViewController::kTransitionMs);
    ASSERT_TRUE(waitUntil([&] {
        nav = qobject_cast<NavigationController*>(root->presentedViewController());
        return grid() != nullptr;
    }));
    clock.advance(ViewController::kTransitionMs);
    drain();
    tapThumbnail(3);
    tapThumbnail(4);
    EXPECT_EQ(grid()->btnOK()->text(), QStringLiteral("选择(2)"));
    tapThumbnail(0);
    EXPECT_EQ(toasts(), QStringLiteral("最多选择2张照片"));
    Person::clickOn(grid()->btnOK());
    ASSERT_TRUE(advanceUntilAnswered(answer));
    EXPECT_FALSE(answer->second);
    ASSERT_EQ(answer->first.size(), 2);
    EXPECT_EQ(fileOf(answer->first[0]), QStringLiteral("p4.jpg"));
    EXPECT_EQ(root->presentedViewController(), nullptr);

    answer.reset();
    ZPImagePickerController::present(
        root, 5, QStringLiteral("选择"),
        [&](const QList<ZPImagePickerInfo>& info, bool cancelled) {
            answer = {info, cancelled};
        },
        folder.root());
    clock.advance(ViewController::kTransitionMs);
    nav = qobject_cast<NavigationController*>(root->presentedViewController());
    ASSERT_TRUE(waitUntil([&] { return grid() != nullptr; }));
    clock.advance(ViewController::kTransitionMs);
    Person::clickOn(grid()->rightBarItem());
    ASSERT_TRUE(advanceUntilAnswered(answer));
    EXPECT_TRUE(answer->second);
    EXPECT_TRUE(answer->first.isEmpty());
}

// The colour of what a widget draws over the background around it, as the window shows it: of the
// widget's pixels, the one farthest from the background colour.
QColor glyphColor(const QImage& shot, QWidget* widget, QColor background) {
    const QRect area(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    const auto distance = [&](QColor c) {
        return std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
               std::abs(c.blue() - background.blue());
    };
    QColor farthest = background;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (distance(c) > distance(farthest)) {
                farthest = c;
            }
        }
    }
    return farthest;
}

bool isWhite(QColor c) {
    return c.red() >= 235 && c.green() >= 235 && c.blue() >= 235;
}

TEST_F(PickerScreensTest, BarButtonsShowWhiteOnTheBlueBarAndThumbnailsStandApartWithEmptyMarks) {
    // Plain pictures of one colour each, so that whatever else shows on a thumbnail is the grid's.
    for (int i = 1; i <= 6; ++i) {
        const QString path = QDir(folder.root()).filePath(QStringLiteral("plain%1.png").arg(i));
        QImage plain(300, 300, QImage::Format_RGB32);
        plain.fill(QColor::fromHsv(50 * i, 200, 180));
        ASSERT_TRUE(plain.save(path));
        PictureFolder::age(path, i);
    }
    present(1);
    ASSERT_TRUE(grid());
    waitForThumbnails();
    tapThumbnail(2);
    screenshotOf("picker-grid-marks.png");
    Person person(window.get());
    QImage shot = window->grab().toImage();
    const QColor bar = shot.pixelColor(2, 2); // the navigation bar's own colour
    QWidget* cancel = nav->topViewController()->rightBarItem();
    ASSERT_TRUE(cancel && person.see(QStringLiteral("取消")) == cancel);
    EXPECT_TRUE(isWhite(glyphColor(shot, cancel, bar)))
        << "grid: " << glyphColor(shot, cancel, bar).name().toStdString();

    // Side by side in a row of five, each thumbnail keeps a light line between it and the next, and
    // an unpicked one shows the empty mark where a picked one shows its tick.
    ZPAssetView* first = grid()->assetViewAt(0);
    ZPAssetView* second = grid()->assetViewAt(1);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->geometry().right() + 1, second->geometry().left()) << "no margin at 375 points";
    const QPoint seam = first->mapTo(window.get(), QPoint(first->width() - 1, first->height() / 2));
    EXPECT_TRUE(isWhite(shot.pixelColor(seam))) << shot.pixelColor(seam).name().toStdString();
    const auto whiteInMarkCorner = [&](ZPAssetView* view) {
        int white = 0;
        const QPoint corner = view->mapTo(window.get(), QPoint(view->width() - 30, 0));
        for (int y = 2; y < 28; ++y) {
            for (int x = 0; x < 28; ++x) {
                white += isWhite(shot.pixelColor(corner + QPoint(x, y))) ? 1 : 0;
            }
        }
        return white;
    };
    EXPECT_GT(whiteInMarkCorner(second), 20) << "an empty mark on the unpicked thumbnail";
    EXPECT_TRUE(grid()->assetViewAt(2)->isMarked());

    // Back on the album list: its "<" and 取消 show white on the bar as well.
    Person::clickOn(nav->backButton());
    clock.advance(ViewController::kTransitionMs);
    drain();
    screenshotOf("picker-albums-bar.png");
    shot = window->grab().toImage();
    cancel = nav->topViewController()->rightBarItem();
    ASSERT_TRUE(cancel && person.see(QStringLiteral("取消")) == cancel);
    EXPECT_TRUE(isWhite(glyphColor(shot, cancel, bar)))
        << "albums: " << glyphColor(shot, cancel, bar).name().toStdString();
    QWidget* back = nav->topViewController()->leftBarItem();
    ASSERT_TRUE(back && back->isVisible());
    EXPECT_TRUE(isWhite(glyphColor(shot, back, bar))) << glyphColor(shot, back, bar).name().toStdString();
}

TEST(PickerGridGeometryTest, ThumbnailsPerRowAndMarginsFollowTheWidth) {
    struct Case {
        int width, perRow, margin;
    };
    // A grid narrower than one thumbnail still shows one column.
    for (const Case& c :
         {Case{320, 4, 4}, Case{375, 5, 0}, Case{414, 5, 7}, Case{75, 1, 0}, Case{50, 1, 0}, Case{0, 1, 0}}) {
        EXPECT_EQ(ZPAssetCollectionViewController::perRow(c.width), c.perRow) << c.width;
        EXPECT_EQ(ZPAssetCollectionViewController::margin(c.width), c.margin) << c.width;
    }
}

} // namespace
