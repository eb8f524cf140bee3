#include "GifWriter.h"

#include <QBuffer>
#include <QImageReader>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

QList<QImage> decode(const QByteArray& gif) {
    QBuffer buffer;
    buffer.setData(gif);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    QList<QImage> frames;
    for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read()) {
        frames << frame.convertToFormat(QImage::Format_ARGB32);
    }
    return frames;
}

// A frame of at most `colours` opaque colours, so that the palette keeps each
// exactly, with a clear band at the top.
QImage frame(int width, int height, int colours, quint32 seed) {
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int c = static_cast<int>(random.bounded(colours));
            image.setPixel(x, y, y < 3 ? qRgba(0, 0, 0, 0) : qRgb(c * 7 % 256, c * 13 % 256, c * 29 % 256));
        }
    }
    return image;
}

} // namespace

// Noise fills the code table many times over, so the reader must follow the
// writer through every widening of the codes and every table reset.
TEST(GifWriter, FramesComeBackPixelForPixel) {
    struct Case {
        const char* what;
        int width;
        int height;
        int colours;
        int frames;
    };
    const Case cases[] = {
        {"one pixel", 1, 4, 1, 1},
        {"two colours, long runs", 64, 64, 2, 2},
        {"noise of 200 colours", 120, 90, 200, 3},
        {"a width that is no multiple of eight", 37, 53, 255, 2},
    };
    for (const Case& c : cases) {
        QList<GifWriter::Frame> frames;
        for (int i = 0; i < c.frames; ++i) {
            frames << GifWriter::Frame{frame(c.width, c.height, c.colours, 7 + i), 100};
        }
        const QList<QImage> back = decode(GifWriter::encode(frames));
        ASSERT_EQ(back.size(), c.frames) << c.what;
        for (int i = 0; i < c.frames; ++i) {
            const QImage& want = frames[i].image;
            ASSERT_EQ(back[i].size(), want.size()) << c.what;
            int wrong = 0;
            for (int y = 0; y < want.height(); ++y) {
                for (int x = 0; x < want.width(); ++x) {
                    const QRgb a = want.pixel(x, y);
                    const QRgb b = back[i].pixel(x, y);
                    wrong += (qAlpha(a) == 0 ? qAlpha(b) != 0 : a != b) ? 1 : 0;
                }
            }
            EXPECT_EQ(wrong, 0) << c.what << ", frame " << i;
        }
    }
}

TEST(GifWriter, RefusesFramesItCannotWrite) {
    EXPECT_TRUE(GifWriter::encode({}).isEmpty());
    EXPECT_TRUE(GifWriter::encode({{QImage(), 100}}).isEmpty());
    QImage small(4, 4, QImage::Format_ARGB32);
    small.fill(Qt::red);
    QImage large(5, 4, QImage::Format_ARGB32);
    large.fill(Qt::red);
    EXPECT_TRUE(GifWriter::encode({{small, 100}, {large, 100}}).isEmpty());
}

TEST(GifWriter, KeepsEachFramesDelay) {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QImage other = image;
    other.fill(Qt::green);
    QBuffer buffer;
    buffer.setData(GifWriter::encode({{image, 90}, {other, 250}}));
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    ASSERT_FALSE(reader.read().isNull());
    EXPECT_EQ(reader.nextImageDelay(), 90);
    ASSERT_FALSE(reader.read().isNull());
    EXPECT_EQ(reader.nextImageDelay(), 250);
}
