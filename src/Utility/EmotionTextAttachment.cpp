#include "Utility/EmotionTextAttachment.h"

EmotionTextAttachment::EmotionTextAttachment(const QTextFormat& format)
    : QTextImageFormat(format.toImageFormat()) {}

bool EmotionTextAttachment::isEmotion() const {
    return isImageFormat() && hasProperty(EmotionStrProperty);
}

QString EmotionTextAttachment::emotionStr() const {
    return stringProperty(EmotionStrProperty);
}

void EmotionTextAttachment::setEmotionStr(const QString& code) {
    setProperty(EmotionStrProperty, code);
}

float EmotionTextAttachment::sizeFont() const {
    return static_cast<float>(doubleProperty(SizeFontProperty));
}

void EmotionTextAttachment::setSizeFont(float size) {
    setProperty(SizeFontProperty, static_cast<double>(size));
}

QRectF EmotionTextAttachment::attachmentBoundsForTextContainer(const QRectF& proposedLineFragment) const {
    const qreal height = proposedLineFragment.height();
    return {0, sizeFont() - height, height, height};
}
