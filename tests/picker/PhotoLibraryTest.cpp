// The photo library as the picker meets it: albums listed from real picture
// folders, renderings decoded from real files, and a save into the camera roll.
#include "PictureFolder.h"

#include "platform/media/PhotoLibrary.h"
#include "testmain/TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>

using testsupport::waitUntil;

namespace {

// Runs the library against a real temporary set of pictures. The helpers turn its callbacks into
// return values by waiting for the answer, so each test reads as a plain sequence.
class PhotoLibraryTest : public ::testing::Test {
protected:
    // The albums of a kind, waited for; nullopt when the library reported a failure.
    std::optional<QList<PhotoAlbum>> albums(PhotoLibrary& library, PhotoAlbum::Kind kind) {
        bool answered = false;
        // Stays nullopt when the failure callback answers, which keeps a failure apart from a
        // successful but empty list.
        std::optional<QList<PhotoAlbum>> found;
        library.albumsOfKind(
            kind,
            [&](QList<PhotoAlbum> albums) {
                found = albums;
                answered = true;
            },
            [&](const QString&) { answered = true; });
        EXPECT_TRUE(waitUntil([&] { return answered; }));
        return found;
    }
    QImage rendering(PhotoLibrary& library, const PhotoAsset& asset, QSize size,
                     PhotoLibrary::Rendering how) {
        // The optional tells "not answered yet" from an answer that is a null picture; a plain
        // QImage could not, and the wait would never end for a file that fails to decode.
        std::optional<QImage> image;
        library.image(asset, size, how, [&](QImage decoded) { image = decoded; });
        EXPECT_TRUE(waitUntil([&] { return image.has_value(); }));
        return image.value_or(QImage());
    }
    static QStringList names(const QList<PhotoAsset>& assets) {
        QStringList names;
        for (const PhotoAsset& asset : assets) {
            names << QFileInfo(asset.path).fileName();
        }
        return names;
    }

    PictureFolder folder;
};

TEST_F(PhotoLibraryTest, CameraRollAndFolderAlbumsNewestFirstWithoutWhatDoesNotDecode) {
    // The last argument sets the age, a larger number being older: 1, 10 and 30 must come back as
    // new, middle, old, whatever order the files were made in.
    folder.picture("", "old.jpg", {400, 300}, 30);
    const QString newest = folder.picture("", "new.png", {300, 400}, 1);
    folder.picture("", "middle.jpg", {640, 480}, 10);
    folder.broken("", "broken.jpg");
    folder.broken("", "notes.txt");
    folder.picture("旅行", "beach.jpg", {800, 600}, 5);
    folder.picture("旅行", "hill.jpg", {800, 600}, 50);
    QDir(folder.root()).mkdir(QStringLiteral("空"));
    PhotoLibrary library(folder.root());

    const auto roll = albums(library, PhotoAlbum::SavedPhotos);
    ASSERT_TRUE(roll && roll->size() == 1);
    EXPECT_EQ(roll->first().kind, PhotoAlbum::SavedPhotos);
    EXPECT_EQ(roll->first().name, QStringLiteral("相机胶卷"));
    // Neither the undecodable .jpg nor the text file is listed, and pictures in subfolders stay
    // out of the camera roll.
    EXPECT_EQ(names(roll->first().assets), QStringList({"new.png", "middle.jpg", "old.jpg"}));
    EXPECT_EQ(roll->first().assets.first().byteSize, QFileInfo(newest).size());
    EXPECT_EQ(roll->first().assets.first().pixelSize, QSize(300, 400));
    EXPECT_EQ(roll->first().countFor(PhotoFilter::Photos), 3);
    EXPECT_EQ(roll->first().countFor(PhotoFilter::All), 3);
    EXPECT_EQ(roll->first().countFor(PhotoFilter::Videos), 0); // a desktop library keeps no videos

    const auto folders = albums(library, PhotoAlbum::Album);
    // The folder without pictures still counts as an album, with a count of 0.
    ASSERT_TRUE(folders && folders->size() == 2);
    EXPECT_EQ(folders->at(0).name, QStringLiteral("旅行"));
    EXPECT_EQ(names(folders->at(0).assets), QStringList({"beach.jpg", "hill.jpg"}));
    EXPECT_EQ(folders->at(1).name, QStringLiteral("空"));
    EXPECT_EQ(folders->at(1).countFor(PhotoFilter::Photos), 0);

    // Kinds that have nothing here answer with an empty list, not with a failure.
    for (PhotoAlbum::Kind kind : {PhotoAlbum::PhotoStream, PhotoAlbum::Event, PhotoAlbum::Faces}) {
        const auto none = albums(library, kind);
        ASSERT_TRUE(none) << kind;
        EXPECT_TRUE(none->isEmpty()) << kind;
    }
}

// A missing root must reach the failure callback for both kinds; an empty list would look like a
// library without pictures.
TEST_F(PhotoLibraryTest, AMissingRootIsReportedAsAFailure) {
    PhotoLibrary library(QDir(folder.root()).filePath(QStringLiteral("missing")));
    EXPECT_FALSE(albums(library, PhotoAlbum::SavedPhotos).has_value());
    EXPECT_FALSE(albums(library, PhotoAlbum::Album).has_value());
}

TEST_F(PhotoLibraryTest, RenderingsAreScaledCachedAndSharedBetweenWaitingCallers) {
    folder.picture("", "wide.jpg", {1000, 800}, 2);
    folder.picture("", "small.jpg", {200, 100}, 1);
    PhotoLibrary library(folder.root());
    const auto roll = albums(library, PhotoAlbum::SavedPhotos);
    ASSERT_TRUE(roll);
    // Newest first, so the small picture (age 1) stands before the wide one (age 2).
    const PhotoAsset small = roll->first().assets[0];
    const PhotoAsset wide = roll->first().assets[1];

    // The tighter side decides: 375/1000 is 0.375 and 667/800 about 0.83, so 1000x800 becomes
    // 375x300.
    EXPECT_EQ(rendering(library, wide, {375, 667}, PhotoLibrary::Rendering::Fit).size(), QSize(375, 300));
    EXPECT_EQ(rendering(library, small, {375, 667}, PhotoLibrary::Rendering::Fit).size(), QSize(200, 100));
    EXPECT_EQ(rendering(library, wide, {150, 150}, PhotoLibrary::Rendering::Square).size(), QSize(150, 150));
    // A picture smaller than the square is cropped, never enlarged.
    EXPECT_EQ(rendering(library, small, {150, 150}, PhotoLibrary::Rendering::Square).size(), QSize(100, 100));
    // Four different pairs of picture and rendering so far, each decoded once. The checks below
    // count on from here.
    EXPECT_EQ(library.decodeCount(), 4);

    // Asked again: from the cache, at once. Asked twice while decoding: decoded once.
    bool atOnce = false;
    library.image(wide, {375, 667}, PhotoLibrary::Rendering::Fit, [&](QImage) { atOnce = true; });
    // Nothing waits between the call and this check, so the callback must have run before image()
    // returned.
    EXPECT_TRUE(atOnce);
    int answers = 0;
    for (int i = 0; i < 2; ++i) {
        // A size not asked for before, so the cache cannot answer. Both calls are made before the
        // first decode is waited for, and they share it: two answers, but the count goes only from
        // 4 to 5. The scale is 100/1000, hence 100x80.
        library.image(wide, {100, 100}, PhotoLibrary::Rendering::Fit, [&](QImage image) {
            EXPECT_EQ(image.size(), QSize(100, 80));
            ++answers;
        });
    }
    ASSERT_TRUE(waitUntil([&] { return answers == 2; }));
    EXPECT_EQ(library.decodeCount(), 5);

    // A file gone since it was listed answers a null picture.
    QFile::remove(small.path);
    // 60x60 is new for this picture too; a size already rendered could come from the cache and
    // hide that the file is gone.
    EXPECT_TRUE(rendering(library, small, {60, 60}, PhotoLibrary::Rendering::Fit).isNull());
}

TEST_F(PhotoLibraryTest, ASavedPictureShowsFirstInTheCameraRoll) {
    folder.picture("", "earlier.jpg", {320, 240}, 3);
    PhotoLibrary library(folder.root());
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    const QString saved = library.saveToCameraRoll(photo);
    ASSERT_FALSE(saved.isEmpty());
    const auto roll = albums(library, PhotoAlbum::SavedPhotos);
    ASSERT_TRUE(roll && roll->size() == 1);
    ASSERT_EQ(roll->first().assets.size(), 2);
    // The path returned by the save is the one the album lists, ahead of the picture that was
    // there before.
    EXPECT_EQ(roll->first().assets.first().path, saved);
    EXPECT_EQ(roll->first().assets.first().pixelSize, QSize(640, 480));

    // A null image is not saved, and the empty path reports that.
    EXPECT_TRUE(library.saveToCameraRoll(QImage()).isEmpty());
}

// Checks the size arithmetic alone, without files or decoding. For 600x1334 in 375x667 the height
// decides: min(0.625, 0.5) gives 300x667. A picture that fits already keeps its size, and an empty
// picture or bound yields a default QSize, which is invalid (-1x-1) and not 0x0.
TEST(PhotoLibraryFitTest, FittedSizeShrinksKeepingTheAspectAndNeverEnlarges) {
    struct Case {
        QSize picture, bound, fitted;
    };
    for (const Case& c :
         {Case{{1000, 800}, {375, 667}, {375, 300}}, Case{{600, 1334}, {375, 667}, {300, 667}},
          Case{{300, 200}, {375, 667}, {300, 200}}, Case{{375, 667}, {375, 667}, {375, 667}},
          Case{{0, 0}, {375, 667}, {}}, Case{{10, 10}, {0, 0}, {}}}) {
        EXPECT_EQ(PhotoLibrary::fittedSize(c.picture, c.bound), c.fitted)
            << c.picture.width() << "x" << c.picture.height();
    }
}

} // namespace
