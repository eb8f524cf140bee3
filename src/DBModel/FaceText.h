#pragma once

#include <QColor>
#include <QString>
#include <QStringView>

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
    // cutOff: what of a longer text is cut off after the start the document shows (LongText::cutOff;
    // the document then ends in the cut mark): only the links of the whole text that end before the
    // cut are marked.
    static void markLinks(QTextDocument& text, const QColor& color, QStringView cutOff = {});
};
