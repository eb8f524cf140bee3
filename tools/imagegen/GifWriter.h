#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

// Encodes frames of one size as a looping animated GIF. Qt reads GIF but
// cannot write it, so the build's picture tool uses this. All frames share
// one palette of at most 255 colours chosen from their opaque pixels; pixels
// less than half opaque become the transparent colour, the rest are laid
// over white (GIF has no partial transparency).
class GifWriter {
public:
    struct Frame {
        QImage image;
        int delayMs;
    };

    // Empty when there are no frames or they differ in size.
    [[nodiscard]] static QByteArray encode(const QList<Frame>& frames);

    // The LZW-compressed image data of one frame's 8-bit indices, as GIF
    // sub-blocks ending with the empty block. Public for the tests.
    static QByteArray compress(const QByteArray& indices);
};
