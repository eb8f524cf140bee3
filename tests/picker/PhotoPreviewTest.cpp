// The camera side of picking: the camera screen over a camera the test
// installs (this machine has none), the camera-photo preview's original-size
// rule, and the size texts and fitting both previews share.
#include "ui/UiTestFixture.h"

#include "ExternalLib/ZPImagePIcker/CameraPickerController.h"
#include "ExternalLib/ZPImagePIcker/PreviewPhotoShareViewController.h"
#include "Person.h"
#include "platform/media/Camera.h"
#include "testmain/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

using testsupport::Person;

// The one fake: a camera that hands over the photo it holds.
class FakeCamera : public Camera {
public:
    bool isAvailable() const override { return true; }
    // Hands over one frame before returning, unlike capture(), which answers later. The photo must
    // therefore be set before anything starts the camera.
    void start(std::function<void(const QImage&)> frame) override {
        started = true;
        frame(photo);
    }
    void stop() override { started = false; }
    void capture(std::function<void(const QImage&)> done) override {
        // The answer is queued, so done runs from the event loop after capture() has returned. The
        // lambda holds its own copy of the photo, so later changes to the member don't reach it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done, photo = photo] { done(photo); }, Qt::QueuedConnection);
    }
    QImage photo;
    bool started = false;
};

// RGB32 has no transparency, so each pixel reads back with alpha 255. The fitting test relies on
// this to tell the picture from the empty area around it.
QImage photoOf(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x30, 0x90, 0x60));
    return image;
}

class PhotoPreviewTest : public UiTestFixture {
protected:
    void SetUp() override {
        UiTestFixture::SetUp();
        root = new ViewController();
        window->setRootViewController(root);
    }
    // Presents the preview of the photo as the chat does, without a navigation controller.
    PreviewPhotoShareViewController* presentPreview(const QImage& photo, const QString& path = QString()) {
        // With no path given, the preview gets the name of a file that no test creates in the
        // temporary folder, which leads to the size text computed from the photo itself.
        auto* preview = new PreviewPhotoShareViewController(
            photo, path.isEmpty() ? QDir(dir.path()).filePath(QStringLiteral("none.jpg")) : path,
            [this](bool send, PreviewPhotoShareViewController* p) {
                // The callback only records the answer and dismisses nothing, so the preview is
                // still presented after a send. The box is read at that moment, giving its state
                // when sending.
                sent = send;
                sentOriginal = p->isOldBtn()->isChecked();
            });
        root->presentViewController(preview, false);
        clock.advance(ViewController::kTransitionMs);
        drain();
        return preview;
    }

    void screenshotOf(const QString& name) {
        drain();
        const QImage shot = window->grab().toImage();
        EXPECT_TRUE(shot.save(QDir(testsupport::artifactDir()).filePath(name))) << name.toStdString();
    }

    ViewController* root = nullptr;
    QTemporaryDir dir;
    // Empty until the preview answers, which keeps "no answer yet" apart from an answer of false.
    // Tests assert it is set before reading it.
    std::optional<bool> sent;
    bool sentOriginal = false;
};

TEST_F(PhotoPreviewTest, APhotoThatFitsThePageIsAlwaysSentAtOriginalSize) {
    PreviewPhotoShareViewController* preview = presentPreview(photoOf({300, 400}));
    EXPECT_EQ(preview->title(), QStringLiteral("拍照分享"));
    EXPECT_TRUE(preview->isOnlySrcImage());
    EXPECT_TRUE(preview->isOldBtn()->isChecked());
    // A click would normally clear the box; here the tick has to survive it.
    Person::clickOn(preview->isOldBtn());
    EXPECT_TRUE(preview->isOldBtn()->isChecked());
    EXPECT_EQ(preview->btnOK()->text(), QStringLiteral("发送"));
    Person::clickOn(preview->btnOK());
    ASSERT_TRUE(sent);
    EXPECT_TRUE(*sent);
    EXPECT_TRUE(sentOriginal);
}

TEST_F(PhotoPreviewTest, ALargerPhotoFillsTheWidthAndGoesReducedUnlessTicked) {
    PreviewPhotoShareViewController* preview = presentPreview(photoOf({1500, 1000}));
    EXPECT_FALSE(preview->isOnlySrcImage());
    EXPECT_FALSE(preview->isOldBtn()->isChecked());
    const int pageHeight = preview->height() - PreviewPhotosViewController::kBottomHeight;
    // The division is done in double, since whole numbers would give 0. At a width of 375, 375 /
    // 1500 = 0.25, so the 1000 rows are shown as 250.
    const int shown = int(double(preview->width()) / 1500 * 1000);
    EXPECT_EQ(preview->photoView()->geometry(), QRect(0, (pageHeight - shown) / 2, preview->width(), shown));
    EXPECT_EQ(preview->destImage().size(), QSize(preview->width(), pageHeight));
    screenshotOf(QStringLiteral("picker-camera-preview.png"));

    // Ticked and unticked again, so the send below starts from a box that has been used and must
    // still report the reduced size.
    Person::clickOn(preview->isOldBtn());
    EXPECT_TRUE(preview->isOldBtn()->isChecked());
    Person::clickOn(preview->isOldBtn());
    EXPECT_FALSE(preview->isOldBtn()->isChecked());
    Person::clickOn(preview->btnOK());
    ASSERT_TRUE(sent);
    EXPECT_FALSE(sentOriginal);
    // With no navigation to go back in, the back button does not show, and the preview stays.
    EXPECT_NONFATAL_FAILURE(Person::clickOn(preview->leftBarItem()), "is hidden");
    EXPECT_EQ(root->presentedViewController(), preview);
}

TEST_F(PhotoPreviewTest, TheSizeTextIsTheFileWhenThereIsOneElseTheJpegAtFullQuality) {
    const QString path = QDir(dir.path()).filePath(QStringLiteral("shot.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 200 * 1024 bytes of filler, not a real picture: the expected 200K can only come from the
    // file's length, not from the photo passed along with it.
    file.write(QByteArray(204800, 'x'));
    file.close();
    EXPECT_EQ(presentPreview(photoOf({200, 200}), path)->isOldBtn()->text(), QStringLiteral("原图(200K)"));

    const QImage photo = photoOf({640, 480});
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(photo.save(&buffer, "JPEG", 100));
    // The first preview has to go before root presents the second one.
    root->dismissViewControllerAnimated(false);
    drain();
    // The shift divides by 1024 and drops the remainder, so 2047 bytes would read 1K. This label
    // has whole kilobytes, without the two decimals of sizeText().
    EXPECT_EQ(presentPreview(photo)->isOldBtn()->text(), QStringLiteral("原图(%1K)").arg(jpeg.size() >> 10));
}

TEST(PreviewSizeTextTest, MegabytesKilobytesAndBytes) {
    struct Case {
        qint64 bytes;
        const char* text;
    };
    // 5 * 300000 is 1500000 bytes, and 1500000 / 1048576 = 1.4305, shown as 1.43. The other values
    // sit on the unit limits: 1048576 is already M and 1024 already K, while 1023 is still plain
    // bytes.
    for (const Case& c : {Case{5 * 300000, "原图(1.43M)"}, Case{1048576, "原图(1.00M)"},
                          Case{2048, "原图(2.00K)"}, Case{1024, "原图(1.00K)"}, Case{1023, "原图(1023B)"},
                          Case{800, "原图(800B)"}, Case{0, "原图(0B)"}}) {
        EXPECT_EQ(PreviewPhotosViewController::sizeText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    }
}

TEST(PreviewFitTest, APictureIsShrunkAndCentredAboveTheBarArea) {
    const QImage fitted = PreviewPhotosViewController::fitImage2Size(photoOf({1000, 500}), QSizeF(375, 603));
    ASSERT_EQ(fitted.size(), QSize(375, 603));
    // Drawn 375 x 187.5 at y = (603 - 64 - 187.5) / 2 = 175.75.
    EXPECT_EQ(qAlpha(fitted.pixel(187, 170)), 0);
    // The picture covers rows 175.75 to 363.25 (175.75 + 187.5). The probes at 170, 180, 360 and
    // 368 keep a few pixels away from both edges, where a row is only partly covered.
    EXPECT_EQ(qAlpha(fitted.pixel(187, 180)), 255);
    EXPECT_EQ(qAlpha(fitted.pixel(187, 360)), 255);
    EXPECT_EQ(qAlpha(fitted.pixel(187, 368)), 0);
    // A smaller picture keeps its size.
    const QImage small = PreviewPhotosViewController::fitImage2Size(photoOf({100, 100}), QSizeF(375, 603));
    // Centred, the left edge is (375 - 100) / 2 = 137.5 and the top (603 - 64 - 100) / 2 = 219.5.
    // Column 139 is inside and column 135 outside, on the same row.
    EXPECT_EQ(qAlpha(small.pixel(137 + 2, 219 + 2)), 255);
    EXPECT_EQ(qAlpha(small.pixel(137 - 2, 219 + 2)), 0);
}

TEST_F(PhotoPreviewTest, TheCameraScreenHandsOverThePhotoTaken) {
    FakeCamera camera;
    camera.photo = photoOf({640, 480});
    Camera::install(&camera);
    auto* screen = new CameraPickerController();
    std::optional<QImage> taken;
    bool cancelled = false;
    // Both callbacks only note what happened, so the screen stays up after the photo and its
    // cancel button can still be clicked in the same run.
    screen->onPicked = [&](const QImage& photo) { taken = photo; };
    screen->onCancel = [&] { cancelled = true; };
    root->presentViewController(screen, false);
    clock.advance(ViewController::kTransitionMs);
    drain();
    EXPECT_TRUE(camera.started);
    Person::clickOn(screen->btnTake());
    // The fake answers through the event loop, so the photo can't be there straight after the
    // click.
    ASSERT_TRUE(waitUntil([&] { return taken.has_value(); }));
    EXPECT_EQ(taken->size(), QSize(640, 480));
    Person::clickOn(screen->btnCancel());
    EXPECT_TRUE(cancelled);
    root->dismissViewControllerAnimated(false);
    clock.advance(ViewController::kTransitionMs);
    drain();
    Camera::install(nullptr);
}

TEST(SystemCameraTest, WithoutADeviceThereIsNoCamera) {
    // This machine has no camera: the platform reports none, and taking a photo answers nothing.
    SystemCamera camera;
    // With a real device attached, frames could arrive and the checks below would not hold.
    if (camera.isAvailable()) {
        GTEST_SKIP() << "a camera is attached";
    }
    camera.start([](const QImage&) { ADD_FAILURE() << "a frame without a camera"; });
    std::optional<QImage> photo;
    // The optional separates "never answered" from "answered with a null image". The test needs
    // the second: a caller waiting for a photo gets its callback even without a camera.
    camera.capture([&](const QImage& p) { photo = p; });
    ASSERT_TRUE(waitUntil([&] { return photo.has_value(); }));
    EXPECT_TRUE(photo->isNull());
}

} // namespace
