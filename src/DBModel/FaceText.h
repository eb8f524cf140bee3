#pragma once

#include <QColor>
#include <QString>

#include <memory>

class QTextDocument;

// Message text as displayed: one font and colour, and face codes drawn as faces.
class FaceText {
public:
    // The text in the system font of the pixel size and the colour; an invalid colour leaves it unset.
    static std::unique_ptr<QTextDocument> styled(const QString& text, int fontSize, const QColor& color);
    // Draws the face codes ("#E-" and a name) of the text in place at size 14.
    // With sixCharacterCodes, codes one character longer are drawn as well.
    static void replaceFaces(QTextDocument& text, bool sixCharacterCodes);
    // Makes the web addresses and telephone numbers of the text anchors that a tap can open,
    // underlined in the colour.
    // cutAt: where the start of a longer text ends in the document, when an address runs on past it
    // there; the link ending there is only part of that address and is left unmarked.
    static void markLinks(QTextDocument& text, const QColor& color, qsizetype cutAt = -1);
};
