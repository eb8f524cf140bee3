#pragma once

#include <QRectF>
#include <QString>
#include <QTextImageFormat>

// One face inside displayed text: the image format that the face's one
// object-replacement character carries, with the face's code, so that edited
// text can be turned back into message text. The image name ("s01.png") is
// resolved by the view that shows the text.
class EmotionTextAttachment : public QTextImageFormat {
public:
    // Where the face's code and size ride in the character format.
    static constexpr int EmotionStrProperty = QTextFormat::UserProperty + 0x106;
    static constexpr int SizeFontProperty = EmotionStrProperty + 1;

    EmotionTextAttachment() = default;
    // Reads the attachment of a character format taken from a document.
    explicit EmotionTextAttachment(const QTextFormat& format);

    // True when the format carries a face (even one without code).
    bool isEmotion() const;
    QString emotionStr() const;
    void setEmotionStr(const QString& code);
    // The face size in points that the attachment was made for.
    float sizeFont() const;
    void setSizeFont(float size);

    // A square as tall as the line, moved down by as much as the line is
    // taller than the face size (y is measured from the baseline).
    QRectF attachmentBoundsForTextContainer(const QRectF& proposedLineFragment) const;
};
