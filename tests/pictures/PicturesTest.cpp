#include "Utility/FaceHelper.h"
#include "platform/ui/AnimatedImageView.h"
#include "platform/ui/Bundle.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The picture names the sources under src/ spell out. A literal counts when
// it is a whole name (not a piece joined with "+" or filled by ".arg") and
// it stands on a line that looks a picture up or sets one as a placeholder,
// or inside a function that answers a picture's name ("statusImageName").
QSet<QString> pictureNamesInSources(const QString& root, QStringList* files) {
    static const QRegularExpression lookup(QStringLiteral(
        "imageNamed\\(|imagePath\\(|imageForOSWithName\\(|setImageWithString\\(|setTabImages\\("));
    static const QRegularExpression nameFunction(
        QStringLiteral("^\\S.*(ImageName|ImgName)\\s*\\([^;]*\\{\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression literal(QStringLiteral(
        "(\\+\\s*)?(?:QStringLiteral|QLatin1String|QString::fromLatin1)\\(\"([^\"]*)\"\\)(\\s*[+.])?"));
    static const QRegularExpression wholeName(QStringLiteral("^[A-Za-z0-9_]+(\\.(png|gif))?$"));
    QSet<QString> names;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read " << path.toStdString();
            continue;
        }
        files->append(path);
        bool inNameFunction = false;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (nameFunction.match(line).hasMatch()) {
                inNameFunction = true;
            } else if (line.startsWith(QLatin1Char('}'))) {
                inNameFunction = false;
            }
            if (!inNameFunction && !lookup.match(line).hasMatch()) {
                continue;
            }
            for (auto m = literal.globalMatch(line); m.hasNext();) {
                const auto match = m.next();
                const bool piece = match.capturedLength(1) > 0 || match.capturedLength(3) > 0;
                if (!piece && wholeName.match(match.captured(2)).hasMatch()) {
                    names.insert(match.captured(2));
                }
            }
        }
    }
    return names;
}

bool isMostlyBlank(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            opaque += qAlpha(row[x]) > 128 ? 1 : 0;
        }
    }
    return opaque * 10 < argb.width() * argb.height();
}

QByteArray pixelHash(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int y = 0; y < argb.height(); ++y) {
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(argb.constScanLine(y)), argb.width() * 4));
    }
    return hash.result();
}

} // namespace

TEST(Pictures, EveryPictureNamedUnderSrcIsInTheBundle) {
    QStringList files;
    const QSet<QString> names = pictureNamesInSources(QStringLiteral(QW_SOURCE_DIR), &files);
    ASSERT_GT(files.size(), 100) << "the sources were not found under " << QW_SOURCE_DIR;
    // The scan itself must see the names it is known to meet, or it proves nothing.
    for (const char* known : {"status_online", "status_offline", "status_huangup", "status_away",
                              "login_check0", "login_check1", "pic_nonews01", "qw_goods2", "arrow_gray"}) {
        EXPECT_TRUE(names.contains(QString::fromLatin1(known))) << "the scan missed " << known;
    }
    QStringList missing;
    for (const QString& name : names) {
        if (Bundle::imageNamed(name).isNull()) {
            missing << name;
        }
    }
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << "named in the sources but not in the bundle: "
                                   << missing.join(QStringLiteral(", ")).toStdString();
}

TEST(Pictures, EveryFaceHasItsOwnPicture) {
    const FaceHelper& faces = FaceHelper::sharedFaceHelper();
    ASSERT_EQ(faces.normalImageNames().size(), 92);
    ASSERT_EQ(faces.bigImageNames().size(), 52);
    QHash<QByteArray, QString> seen;
    auto check = [&](const QString& file) {
        const QImage image = Bundle::imageNamed(file);
        ASSERT_FALSE(image.isNull()) << file.toStdString();
        EXPECT_FALSE(isMostlyBlank(image)) << file.toStdString() << " is blank";
        const QByteArray hash = pixelHash(image);
        EXPECT_FALSE(seen.contains(hash))
            << file.toStdString() << " looks like " << seen.value(hash).toStdString();
        seen.insert(hash, file);
    };
    for (const QString& name : faces.normalImageNames()) {
        check(name + QStringLiteral(".png"));
    }
    for (const QString& name : faces.bigImageNames()) {
        check(name + QStringLiteral(".gif"));
    }
}

TEST(Pictures, BigFacesAreShortLoopsThatMove) {
    for (const QString& name : FaceHelper::sharedFaceHelper().bigImageNames()) {
        const QString path = Bundle::imagePath(name + QStringLiteral(".gif"));
        ASSERT_FALSE(path.isEmpty()) << name.toStdString();
        QImageReader reader(path);
        EXPECT_TRUE(reader.supportsAnimation()) << name.toStdString();
        EXPECT_EQ(reader.loopCount(), -1) << name.toStdString() << " does not loop for ever";
        QSet<QByteArray> distinct;
        int frames = 0;
        for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read()) {
            ++frames;
            distinct.insert(pixelHash(frame));
            EXPECT_FALSE(isMostlyBlank(frame)) << name.toStdString() << " frame " << frames;
        }
        EXPECT_GE(frames, 4) << name.toStdString();
        EXPECT_GE(distinct.size(), 3) << name.toStdString() << " hardly moves";

        AnimatedImageView view;
        EXPECT_TRUE(view.setAnimatedFile(path));
        EXPECT_EQ(view.frameCount(), frames);
    }
}
