/*
 * Scales, crops, turns, stacks and blurs bitmaps, with free functions that return new images and
 * keep no state. A QImage here carries no orientation, so callers pass it separately, and
 * upright() turns the pixels before they are scaled. convertCropRect() goes the other way and maps
 * a rectangle on the upright picture to the stored pixels. The blur works in stages on a 32-bit
 * copy, which is then painted over the original.
 */
#include "UI_Extensions/UIImageQWCategory.h"

#include "platform/log/Log.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Theme.h"

#include <QBuffer>
#include <QPainter>
#include <QTransform>

#include <cfloat>
#include <cmath>

namespace UIImageQWCategory {

namespace {

QSize rounded(QSizeF s) {
    return QSize(qRound(s.width()), qRound(s.height()));
}

// True for the orientations whose upright picture has width and height swapped.
bool isTurned(ImageOrientation o) {
    return o == ImageOrientation::Left || o == ImageOrientation::Right ||
           o == ImageOrientation::LeftMirrored || o == ImageOrientation::RightMirrored;
}

// The bitmap as it is meant to be seen.
QImage upright(const QImage& image, ImageOrientation o) {
    // Positive angles turn clockwise, so 270 is a quarter turn to the left. In the turned mirrored
    // cases the flip must come before the rotation; the other order would turn the picture the
    // opposite way.
    switch (o) {
    case ImageOrientation::Up:
        return image;
    case ImageOrientation::UpMirrored:
        return image.mirrored(true, false);
    case ImageOrientation::Down:
        return image.transformed(QTransform().rotate(180));
    case ImageOrientation::DownMirrored:
        return image.mirrored(false, true);
    case ImageOrientation::Left:
        return image.transformed(QTransform().rotate(270));
    case ImageOrientation::LeftMirrored:
        return image.mirrored(true, false).transformed(QTransform().rotate(270));
    case ImageOrientation::Right:
        return image.transformed(QTransform().rotate(90));
    case ImageOrientation::RightMirrored:
        return image.mirrored(true, false).transformed(QTransform().rotate(90));
    }
    return image;
}

// Three box-blur passes of an odd size over each row and column, edges extended.
void boxBlur(QImage& img, int box) {
    // The window spans 2 * r + 1 pixels, which equals box only when box is odd: 5 gives r = 2 and
    // five samples divided by 5. An even 4 would also take five samples but divide by 4 and
    // brighten the image.
    const int r = box / 2;
    const int w = img.width();
    const int h = img.height();
    // Holds the unblurred line, since writing results straight back would feed blurred pixels into
    // their neighbours' sums. The buffer is reused for all rows and columns.
    QList<QRgb> line;
    auto blurLine = [&](auto get, auto set, int n) {
        line.resize(n);
        for (int i = 0; i < n; ++i) {
            line[i] = get(i);
        }
        for (int i = 0; i < n; ++i) {
            int sum[4] = {0, 0, 0, 0};
            for (int k = -r; k <= r; ++k) {
                // Clamping repeats the edge pixel: at i = 0 with r = 2, the offsets -2, -1 and 0
                // all read pixel 0.
                const QRgb p = line[qBound(0, i + k, n - 1)];
                sum[0] += qAlpha(p);
                sum[1] += qRed(p);
                sum[2] += qGreen(p);
                sum[3] += qBlue(p);
            }
            set(i, qRgba(sum[1] / box, sum[2] / box, sum[3] / box, sum[0] / box));
        }
    };
    // Repeated box blurs approach a Gaussian blur. Within a pass the columns work on the rows just
    // blurred, which makes the blur two-dimensional.
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            blurLine([row](int i) { return row[i]; }, [row](int i, QRgb v) { row[i] = v; }, w);
        }
        for (int x = 0; x < w; ++x) {
            blurLine([&img, x](int i) { return reinterpret_cast<const QRgb*>(img.constScanLine(i))[x]; },
                     [&img, x](int i, QRgb v) { reinterpret_cast<QRgb*>(img.scanLine(i))[x] = v; }, h);
        }
    }
}

// Mixes each pixel with its own luminance: s = 0 gives all three channels the same weighted sum, s
// = 1 leaves colours practically unchanged, and larger values strengthen them. The image must be
// in a 32-bit format, as rows are read as QRgb.
void saturate(QImage& img, double s) {
    // Rows are the blue, green and red inputs; columns the blue, green and red outputs.
    const double m[3][3] = {{0.0722 + 0.9278 * s, 0.0722 - 0.0722 * s, 0.0722 - 0.0722 * s},
                            {0.7152 - 0.7152 * s, 0.7152 + 0.2848 * s, 0.7152 - 0.7152 * s},
                            {0.2126 - 0.2126 * s, 0.2126 - 0.2126 * s, 0.2126 + 0.7873 * s}};
    int fixed[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Fixed point with 256 as one, so the pixel loop needs integers only: at s = 0 the
            // blue, green and red weights become 18, 183 and 54.
            fixed[i][j] = static_cast<int>(std::lround(m[i][j] * 256));
        }
    }
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // All inputs are read before the pixel is overwritten, because each output needs all
            // three.
            const int in[3] = {qBlue(row[x]), qGreen(row[x]), qRed(row[x])};
            int out[3];
            for (int j = 0; j < 3; ++j) {
                out[j] = qBound(0, (in[0] * fixed[0][j] + in[1] * fixed[1][j] + in[2] * fixed[2][j]) / 256,
                                qAlpha(row[x]));
            }
            row[x] = qRgba(out[2], out[1], out[0], qAlpha(row[x]));
        }
    }
}

} // namespace

// Shrinks an image that exceeds maxSize and returns it upright. An image already within the limits
// is not enlarged, but is still turned and converted.
QImage scaledCopyOfSize(QSizeF maxSize, const QImage& image, ImageOrientation orientation) {
    if (image.isNull()) {
        return {};
    }
    const double w = image.width();
    const double h = image.height();
    QSizeF bounds(w, h);
    if (w > maxSize.width() || h > maxSize.height()) {
        const double ratio = w / h;
        // The longer side is set to its limit and the other follows: 4000 x 3000 within 1000 x
        // 1000 gives 1000 x 750, and 3000 x 4000 gives 750 x 1000.
        bounds = ratio > 1 ? QSizeF(maxSize.width(), maxSize.width() / ratio)
                           : QSizeF(maxSize.height() * ratio, maxSize.height());
    }
    // The bounds were measured on the stored pixels, while upright() swaps the sides. Without
    // this, a 1000 x 750 result would squash a picture that is now taller than wide.
    if (isTurned(orientation)) {
        bounds.transpose();
    }
    return upright(image, orientation)
        .scaled(rounded(bounds), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

QImage photographImage(const QImage& image, double side, ImageOrientation orientation) {
    if (image.isNull()) {
        return {};
    }
    const double w = image.width();
    const double h = image.height();
    // The shorter side becomes side: 3000 x 4000 with side 600 asks for 600 x 800. A 300 x 400
    // image keeps its size, since scaledCopyOfSize() does not enlarge.
    const QSizeF size = w <= h ? QSizeF(side, h / w * side) : QSizeF(w / h * side, side);
    return scaledCopyOfSize(size, image, orientation);
}

QImage imageForOSWithName(const QString& name) {
    const QStringList parts = name.split(QLatin1Char('.'));
    // Only a name with exactly one dot gets the suffix: a.png becomes a_7.png, while a and a.b.png
    // are looked up unchanged.
    if (parts.size() == 2) {
        return Bundle::imageNamed(QStringLiteral("%1_7").arg(parts[0]) + QLatin1Char('.') + parts[1]);
    }
    return Bundle::imageNamed(name);
}

QImage placeholderForSize(QSizeF) {
    return {};
}

// Stretches to exactly this size; a caller that wants the proportions kept must compute them
// first.
QImage rescaleImageToSize(const QImage& image, QSizeF size) {
    return image.scaled(rounded(size), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage cropImageToRect(const QImage& image, const QRectF& rect) {
    // The rectangle is rounded to whole pixels. Parts outside the image come back as zero pixels,
    // which are transparent in formats with alpha.
    return image.copy(rect.toRect());
}

// Fits the shorter side to the box and lets the longer one overhang: for a box of 100 x 100, a 400
// x 300 image gives about 133.3 x 100. The image needs non-zero sides, because one of them is the
// divisor.
QSizeF calculateNewSizeForCroppingBox(const QImage& image, QSizeF box) {
    const double w = image.width();
    const double h = image.height();
    if (w < h) {
        return QSizeF(box.width(), h / w * box.width());
    }
    return QSizeF(w / h * box.height(), box.height());
}

QImage cropCenterAndScaleImageToSize(const QImage& image, QSizeF size) {
    const QSizeF scaled = calculateNewSizeForCroppingBox(image, size);
    const QImage big = rescaleImageToSize(image, scaled);
    // Half of the overhang is cut from each side: 400 x 300 to 100 x 100 is scaled to 133 x 100,
    // and the crop starts at x = 16.7, rounded to 17.
    return cropImageToRect(big, QRectF((scaled.width() - size.width()) / 2,
                                       (scaled.height() - size.height()) / 2, size.width(), size.height()));
}

QImage imageFromText(const QString& text, double size) {
    // At least one pixel, as a side of zero would give a null image that cannot be painted on. The
    // same number is the font size, so text wider than the square is cut off.
    const int side = qMax(1, qRound(size));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setFont(Theme::font(side));
    p.drawText(QRect(0, 0, side, side), Qt::AlignLeft | Qt::AlignTop, text);
    return image;
}

// Stacks the images from the bottom up on a white canvas as wide as the widest one, with narrower
// images at the left edge. Null images add no size, and if that leaves nothing the result is null.
QImage mergeImages(const QList<QImage>& images, const QImage& logo) {
    if (images.isEmpty()) {
        return {};
    }
    int width = 0;
    int height = 0;
    for (const QImage& img : images) {
        width = qMax(width, img.width());
        height += img.height();
    }
    if (width <= 0 || height <= 0) {
        return {};
    }
    QImage canvas(width, height, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    int bottom = height;
    for (const QImage& img : images) {
        // Moving up before drawing puts the first image lowest: heights 100 and 50 make a canvas
        // of 150, with the first at y = 50 and the second at y = 0.
        bottom -= img.height();
        p.drawImage(0, bottom, img);
    }
    // Drawn last, so the logo covers the lower left corner of the first image.
    if (!logo.isNull()) {
        p.drawImage(0, height - logo.height(), logo);
    }
    return canvas;
}

QImage mergeImagesData(const QList<QByteArray>& datas, const QImage& logo) {
    if (datas.isEmpty()) {
        return {};
    }
    QList<QImage> images;
    for (const QByteArray& data : datas) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // The round trip through JPEG at quality 60 compresses each picture lossily and drops its
        // transparency. Data that cannot be decoded ends as a null image, which mergeImages()
        // gives no space.
        QImage::fromData(data).save(&buffer, "JPEG", 60);
        images.append(QImage::fromData(jpeg));
    }
    return mergeImages(images, logo);
}

// Takes r and size in upright coordinates and undoes the turn. With size 300 x 400 and r at (10,
// 20) measuring 100 x 50, Right gives (20, 190) measuring 50 x 100, and Left gives (330, 10) with
// the same measures.
QRectF convertCropRect(const QRectF& r, QSizeF size, ImageOrientation o) {
    const double W = size.width();
    const double H = size.height();
    switch (o) {
    case ImageOrientation::Right:
    case ImageOrientation::RightMirrored:
        return QRectF(r.y(), W - r.width() - r.x(), r.height(), r.width());
    case ImageOrientation::Left:
    case ImageOrientation::LeftMirrored:
        return QRectF(H - r.height() - r.y(), r.x(), r.height(), r.width());
    case ImageOrientation::Down:
    case ImageOrientation::DownMirrored:
        return QRectF(W - r.width() - r.x(), H - r.height() - r.y(), r.width(), r.height());
    default:
        return r;
    }
}

// Cuts in stored pixel coordinates, so a rectangle chosen on an upright picture has to pass
// through convertCropRect() first.
QImage croppedImage(const QImage& image, const QRectF& rect) {
    return image.copy(rect.toRect());
}

// Fits the whole picture into size, enlarging if needed, and fills the rest with black. A 400 x
// 300 image in 200 x 200 is drawn at 200 x 150 with bars of 25 above and below.
QImage resizedImage(const QImage& image, QSizeF size, ImageOrientation orientation) {
    const QSize target = rounded(size);
    if (image.isNull() || target.isEmpty()) {
        return {};
    }
    QImage canvas(target, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    const QImage turned = upright(image, orientation);
    // Uses the turned picture's sides; those of the stored bitmap would give the wrong ratio after
    // a quarter turn.
    const double scale = qMin(size.width() / turned.width(), size.height() / turned.height());
    const QSizeF drawn(turned.width() * scale, turned.height() * scale);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(
        QRectF(QPointF((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2), drawn),
        turned);
    return canvas;
}

QImage applyBlurWithRadius(const QImage& image, double radius, const QColor& tintColor,
                           double saturationDeltaFactor, const QImage& maskImage) {
    // A null image measures 0 x 0 and is turned away here as well.
    if (image.width() < 1 || image.height() < 1) {
        Log::info(QStringLiteral("*** error: invalid size: (%1 x %2). Both dimensions must be >= 1")
                      .arg(double(image.width()), 0, 'f', 2)
                      .arg(double(image.height()), 0, 'f', 2));
        return {};
    }
    if (!maskImage.isNull() && (maskImage.width() < 1 || maskImage.height() < 1)) {
        Log::info(QStringLiteral("*** error: maskImage must be backed by a CGImage"));
        return {};
    }
    const double epsilon = FLT_EPSILON;
    // A zero, negative or negligible radius skips the blur, just as a factor of about 1 skips the
    // saturation step; with both skipped only the tint can change the picture.
    const bool blur = radius > epsilon;
    const bool saturation = std::fabs(saturationDeltaFactor - 1.0) > epsilon;
    // boxBlur() and saturate() read rows as QRgb, so the copy must have 32 bits per pixel.
    QImage effect = image.convertToFormat(QImage::Format_ARGB32);
    if (blur) {
        int box = static_cast<int>(std::floor(radius * 3.0 * std::sqrt(2 * M_PI) / 4 + 0.5));
        // boxBlur() needs an odd size: radius 10 gives 19 and stays, radius 20 gives 38 and
        // becomes 39. A tiny radius gives 0 and becomes 1, which also avoids a division by zero.
        if (box % 2 == 0) {
            box += 1;
        }
        boxBlur(effect, box);
    }
    if (saturation) {
        saturate(effect, saturationDeltaFactor);
    }
    QImage output(image.size(), QImage::Format_ARGB32_Premultiplied);
    output.fill(Qt::transparent);
    QPainter p(&output);
    // Painted first so that the original remains visible where a mask hides the effect.
    p.drawImage(0, 0, image);
    if (blur || saturation) {
        if (!maskImage.isNull()) {
            // The effect shows only where the mask is opaque.
            QImage masked = effect.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QPainter mp(&masked);
            // DestinationIn keeps the effect's pixels in proportion to the mask's alpha; the
            // mask's colours do not matter, and it is stretched to the full image.
            mp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            mp.drawImage(masked.rect(), maskImage);
            // Painting on masked has to finish before it is used as a source below.
            mp.end();
            p.drawImage(0, 0, masked);
        } else {
            p.drawImage(0, 0, effect);
        }
    }
    if (tintColor.isValid()) {
        // Lies over everything, including areas outside the mask, so an opaque tint would hide the
        // picture. An invalid colour means no tint.
        p.fillRect(output.rect(), tintColor);
    }
    return output;
}

} // namespace UIImageQWCategory
