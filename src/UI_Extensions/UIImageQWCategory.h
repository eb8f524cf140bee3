#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>

// Image operations on QImage. A photograph carries its orientation beside the
// bitmap (as the camera reports it); the results are upright at scale 1.
namespace UIImageQWCategory {

enum class ImageOrientation { Up, Down, Left, Right, UpMirrored, DownMirrored, LeftMirrored, RightMirrored };

// A copy whose shorter side is `side`, keeping the proportions (never larger than the bitmap).
QImage photographImage(const QImage& image, double side, ImageOrientation orientation = ImageOrientation::Up);
// An upright copy that fits within the maximum size; a bitmap that fits keeps its size.
QImage scaledCopyOfSize(QSizeF maxSize, const QImage& image,
                        ImageOrientation orientation = ImageOrientation::Up);
// The bundle picture "name_7.ext" for a name "name.ext", else the name itself.
QImage imageForOSWithName(const QString& name);
QImage placeholderForSize(QSizeF size);
QImage rescaleImageToSize(const QImage& image, QSizeF size);
QImage cropImageToRect(const QImage& image, const QRectF& rect);
QSizeF calculateNewSizeForCroppingBox(const QImage& image, QSizeF box);
QImage cropCenterAndScaleImageToSize(const QImage& image, QSizeF size);
// The text drawn at the top left of a clear square of side `size`, in a font of that size.
QImage imageFromText(const QString& text, double size);
// The images stacked from the bottom up on white, the logo at the bottom left; null for none.
QImage mergeImages(const QList<QImage>& images, const QImage& logo);
// The same from encoded pictures, each passed once through JPEG at quality 0.6.
QImage mergeImagesData(const QList<QByteArray>& datas, const QImage& logo);
// A rectangle in the displayed image turned into bitmap coordinates.
QRectF convertCropRect(const QRectF& rect, QSizeF imageSize, ImageOrientation orientation);
QImage croppedImage(const QImage& image, const QRectF& rect);
QImage resizedImage(const QImage& image, QSizeF size, ImageOrientation orientation);
// Blur, saturation change and tint; a null image (after a log line) for bad input.
QImage applyBlurWithRadius(const QImage& image, double radius, const QColor& tintColor,
                           double saturationDeltaFactor, const QImage& maskImage = {});

} // namespace UIImageQWCategory
