// Draws the application's pictures at build time from the picture table:
// icons from the Material Design icon font, faces from the colour emoji font,
// big faces as short looping GIFs. Writes them and a resource file listing
// them (prefix "/images") into the output folder.
//
// imagegen <table> <icon font> <icon codepoints> <emoji font> <output folder>

#include "GifWriter.h"
#include "PictureTable.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

#include <cmath>
#include <numbers>

namespace {

// One loop of a big face lasts 8 * 90 = 720 milliseconds.
constexpr int kFrames = 8;
constexpr int kFrameDelayMs = 90;
// The colour emoji font is a bitmap font drawn at this size and scaled.
constexpr int kEmojiPixelSize = 109;

QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

// An empty file gives an empty string; only a file that cannot be opened gives nothing.
std::optional<QString> readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err() << "imagegen: cannot read " << path << ": " << file.errorString() << Qt::endl;
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

// The icon font's code points by icon name, from the map of its style sheet
// source (lines such as `"chat": e0b7,`).
QHash<QString, char32_t> codepointsFrom(const QString& text) {
    static const QRegularExpression entry(QStringLiteral("\"([a-z0-9_]+)\"\\s*:\\s*([0-9a-fA-F]{4,5})"));
    QHash<QString, char32_t> codepoints;
    for (auto it = entry.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        // If a name occurs twice, the later code point replaces the earlier one.
        codepoints.insert(match.captured(1), match.captured(2).toUInt(nullptr, 16));
    }
    return codepoints;
}

std::optional<QFont> loadFont(const QString& path, int pixelSize) {
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (id < 0 || families.isEmpty()) {
        err() << "imagegen: cannot load the font " << path << Qt::endl;
        return std::nullopt;
    }
    QFont font(families.first());
    font.setPixelSize(pixelSize);
    // Without this, Qt may take a missing glyph from another font on the machine, and the pictures
    // would depend on where they are built.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

bool isBlank(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) != 0) {
                return false;
            }
        }
    }
    return true;
}

QImage canvas(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are uninitialised, so the canvas must be cleared before anything is
    // drawn or scanned.
    image.fill(Qt::transparent);
    return image;
}

// The font is taken by value because its size is changed here for each picture.
QImage drawIcon(const PictureTable::Picture& picture, QFont font, char32_t codepoint) {
    QImage image = canvas(picture.side);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    int glyphSide = picture.side;
    if (picture.disc.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(picture.disc);
        p.drawEllipse(image.rect());
        // On a disc the icon shrinks to three fifths of the side, rounded down: a side of 48 gives
        // 28.
        glyphSide = picture.side * 3 / 5;
    }
    font.setPixelSize(glyphSide);
    p.setFont(font);
    p.setPen(picture.tint);
    // The array has no terminator, so the length 1 is passed along with it.
    const char32_t text[] = {codepoint};
    p.drawText(image.rect(), Qt::AlignCenter, QString::fromUcs4(text, 1));
    return image;
}

// The emoji drawn large, cut to its own bounds and centred on a square.
QImage drawEmoji(const QString& emoji, const QFont& font) {
    // Twice the font's size leaves space around the glyph, so that its edges are not cut before
    // its bounds are measured.
    const int room = kEmojiPixelSize * 2;
    QImage image = canvas(room);
    {
        // This painter has its own scope so that it has finished before the pixels are read.
        QPainter p(&image);
        p.setFont(font);
        p.drawText(image.rect(), Qt::AlignCenter, emoji);
    }
    QRect bounds;
    for (int y = 0; y < room; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < room; ++x) {
            if (qAlpha(row[x]) != 0) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    // The null image tells the caller that nothing was drawn.
    if (bounds.isEmpty()) {
        return {};
    }
    // A square lets the later scaling keep the emoji's proportions. Bounds of 100 by 80 give a
    // side of 100, with the emoji placed 10 pixels down.
    const int side = std::max(bounds.width(), bounds.height());
    QImage square = canvas(side);
    QPainter p(&square);
    p.drawImage(QPoint((side - bounds.width()) / 2, (side - bounds.height()) / 2), image, bounds);
    return square;
}

QImage scaledFace(const QImage& emoji, int side, double fill) {
    // A side of 64 filled to 0.92 gives 59 pixels, placed at (64 - 59) / 2 = 2, which leaves 2
    // pixels before the face and 3 after it.
    const int inner = static_cast<int>(std::lround(side * fill));
    QImage image = canvas(side);
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect((side - inner) / 2, (side - inner) / 2, inner, inner), emoji);
    return image;
}

// One frame of a big face's motion at phase t (0 to 1, one loop).
QImage motionFrame(const QImage& emoji, int side, PictureTable::Motion motion, double t) {
    using std::numbers::pi;
    QImage image = canvas(side);
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    // The margin is room for the motion. A bounce moves the face by up to 0.09 of the side, so it
    // reaches 0.39 + 0.09 = 0.48 from the centre, just within the half side of 0.5.
    const double inner = side * 0.78;
    // With the origin in the centre, the turn and the pulse work about the face's middle.
    p.translate(side / 2.0, side / 2.0);
    switch (motion) {
    case PictureTable::Motion::Bounce: {
        // The lift is 0 at phase 0, 1 at 0.5 and 0 again at 1, so the end of the loop meets its
        // start.
        const double lift = std::sin(pi * t);
        const double squash = 1.0 - lift; // flattened as it lands
        p.translate(0, side * 0.09 - lift * side * 0.18);
        // Moves the origin to the face's lower edge for the scaling and then back, so the squash
        // keeps that edge in place instead of drawing it towards the centre.
        p.translate(0, inner / 2);
        p.scale(1.0 + 0.08 * squash, 1.0 - 0.08 * squash);
        p.translate(0, -inner / 2);
        break;
    }
    case PictureTable::Motion::Turn:
        // Upright at phases 0 and 0.5, and 18 degrees to either side at 0.25 and 0.75.
        p.rotate(18.0 * std::sin(2 * pi * t));
        break;
    case PictureTable::Motion::Pulse: {
        // Runs from 0.86 at phase 0 to 1 at phase 0.5 and back. Divided by 0.92, the face is drawn
        // at about 0.93 to 1.09 times its inner size.
        const double scale = 0.86 + 0.14 * (0.5 - 0.5 * std::cos(2 * pi * t));
        p.scale(scale / 0.92, scale / 0.92);
        break;
    }
    case PictureTable::Motion::None:
        break;
    }
    p.drawImage(QRectF(-inner / 2, -inner / 2, inner, inner), emoji);
    return image;
}

bool writeFile(const QString& path, const QByteArray& data) {
    // QSaveFile puts the new file in place only on commit, so a failed write leaves an earlier
    // file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        err() << "imagegen: cannot write " << path << ": " << file.errorString() << Qt::endl;
        return false;
    }
    return true;
}

bool writePng(const QString& path, const QImage& image) {
    if (!image.save(path, "PNG")) {
        err() << "imagegen: cannot write " << path << Qt::endl;
        return false;
    }
    return true;
}

// Every code point of the emoji is in the font (joiners and variation selectors aside).
bool fontHas(const QRawFont& font, const QString& text) {
    // Splitting into UCS-4 joins surrogate pairs, so an emoji beyond U+FFFF is looked up as one
    // character.
    for (const char32_t c : text.toUcs4()) {
        if (c != 0x200D && c != 0xFE0F && !font.supportsCharacter(c)) {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Qt's font database and text drawing need the application object, so it is made first.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        err() << "usage: imagegen <table> <icon font> <icon codepoints> <emoji font> <output folder>"
              << Qt::endl;
        return 2;
    }
    const QString tablePath = args[1];
    const auto tableText = readText(tablePath);
    const auto codepointText = readText(args[3]);
    const auto iconFont = loadFont(args[2], 24);
    const auto emojiFont = loadFont(args[4], kEmojiPixelSize);
    // Tested only after all four inputs have been tried, so one run reports every one that failed
    // to load.
    if (!tableText || !codepointText || !iconFont || !emojiFont) {
        return 1;
    }
    QString error;
    const auto pictures = PictureTable::parse(*tableText, &error);
    if (!pictures) {
        err() << tablePath << ": " << error << Qt::endl;
        return 1;
    }
    const QHash<QString, char32_t> codepoints = codepointsFrom(*codepointText);
    const QRawFont iconRaw = QRawFont::fromFont(*iconFont);
    const QRawFont emojiRaw = QRawFont::fromFont(*emojiFont);
    const QDir out(args[5]);
    // Makes the output folder itself along with any missing parents, and succeeds if it is already
    // there.
    if (!out.mkpath(QStringLiteral("."))) {
        err() << "imagegen: cannot make " << out.path() << Qt::endl;
        return 1;
    }

    // Bare file names: the resource file is written to the same folder and refers to them relative
    // to itself.
    QStringList files;
    for (const PictureTable::Picture& picture : *pictures) {
        // Returns the exit code, so that "return fail(...)" ends the program at the first bad
        // picture. Pictures written before it stay in the folder.
        auto fail = [&](const QString& why) {
            err() << tablePath << ":" << picture.line << ": " << picture.name << ": " << why << Qt::endl;
            return 1;
        };
        if (picture.kind == PictureTable::Kind::Icon) {
            const auto codepoint = codepoints.constFind(picture.glyph);
            // The icon must be both in the name map and in the font, since the two come from
            // separate files that may not match.
            if (codepoint == codepoints.cend() || !iconRaw.supportsCharacter(*codepoint)) {
                return fail(QStringLiteral("no icon \"%1\" in the icon font").arg(picture.glyph));
            }
            const QImage image = drawIcon(picture, *iconFont, *codepoint);
            if (isBlank(image)) {
                return fail(QStringLiteral("the icon came out blank"));
            }
            files << picture.name + QStringLiteral(".png");
            if (!writePng(out.filePath(files.last()), image)) {
                return 1;
            }
            continue;
        }
        // Asked before drawing because a missing character can come out as a placeholder box,
        // which the blank test below would accept.
        if (!fontHas(emojiRaw, picture.glyph)) {
            return fail(QStringLiteral("%1 is not in the emoji font").arg(picture.glyph));
        }
        const QImage emoji = drawEmoji(picture.glyph, *emojiFont);
        if (emoji.isNull()) {
            return fail(QStringLiteral("the emoji came out blank"));
        }
        if (picture.kind == PictureTable::Kind::Face) {
            files << picture.name + QStringLiteral(".png");
            if (!writePng(out.filePath(files.last()), scaledFace(emoji, picture.side, 0.92))) {
                return 1;
            }
            continue;
        }
        QList<GifWriter::Frame> frames;
        for (int i = 0; i < kFrames; ++i) {
            // The phases run from 0 to 7/8. Phase 1 looks the same as phase 0 and would make the
            // loop pause on a doubled frame.
            frames << GifWriter::Frame{motionFrame(emoji, picture.side, picture.motion, double(i) / kFrames),
                                       kFrameDelayMs};
        }
        files << picture.name + QStringLiteral(".gif");
        if (!writeFile(out.filePath(files.last()), GifWriter::encode(frames))) {
            return 1;
        }
    }

    // The names go in unescaped: the table's parser lets through only letters, digits and
    // underscores.
    QByteArray qrc("<RCC>\n    <qresource prefix=\"/images\">\n");
    for (const QString& file : files) {
        qrc += "        <file>" + file.toUtf8() + "</file>\n";
    }
    qrc += "    </qresource>\n</RCC>\n";
    // Written last, so a run that fails on a picture does not write a new list.
    return writeFile(out.filePath(QStringLiteral("pictures.qrc")), qrc) ? 0 : 1;
}
