#pragma once

#include <QSizeF>
#include <QString>

class QTextDocument;

// Sizes the message helpers need from the screen: its width, laid-out text and
// face pictures. Tests install a measurer that needs no fonts.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;

    // Width of the main screen in points.
    virtual qreal screenWidth() const = 0;
    // Bounding size of the text laid out from the top left within the width. The document is the
    // caller's to measure: it may be laid out in place, with no margin, at that width.
    virtual QSizeF boundingSize(QTextDocument& text, qreal width) const = 0;
    // Size of a face picture by its file name ("b01.gif"); empty when unknown.
    virtual QSizeF imageSize(const QString& fileName) const = 0;

    // The installed measurer; the default lays text out with the system fonts.
    static const TextMeasurer& shared();
    // Installs a measurer (nullptr restores the default). The caller keeps ownership.
    static void setShared(const TextMeasurer* measurer);
};
