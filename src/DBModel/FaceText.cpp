#include "DBModel/FaceText.h"

#include "Utility/FaceHelper.h"
#include "Utility/LongText.h"

#include <QFont>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

std::unique_ptr<QTextDocument> FaceText::styled(const QString& text, int fontSize, const QColor& color) {
    auto doc = std::make_unique<QTextDocument>();
    // Shown, never typed into: what is done to it afterwards (faces, links) keeps no undo steps.
    doc->setUndoRedoEnabled(false);
    QFont font;
    font.setPixelSize(fontSize);
    doc->setDefaultFont(font);
    QTextCursor cursor(doc.get());
    // The text goes in in its colour at once: every chat row makes one or two of these.
    QTextCharFormat format;
    if (color.isValid()) {
        format.setForeground(color);
        cursor.setBlockCharFormat(format);
    }
    cursor.insertText(text, format);
    return doc;
}

void FaceText::replaceFaces(QTextDocument& text, bool sixCharacterCodes) {
    const FaceHelper& faces = FaceHelper::sharedFaceHelper();
    const QString plain = text.toPlainText();
    const QString marker = QStringLiteral("#E-");
    struct Found {
        qsizetype at;
        qsizetype length;
    };
    std::vector<Found> found;
    qsizetype at = plain.indexOf(marker, 0, Qt::CaseInsensitive);
    while (at >= 0) {
        if (at + 5 > plain.size()) {
            break;
        }
        qsizetype next = at + 3;
        if (faces.isNormalFace(plain.mid(at, 5))) {
            found.push_back({at, 5});
            next = at + 5;
        } else if (sixCharacterCodes) {
            if (at + 6 > plain.size()) {
                break;
            }
            if (faces.isNormalFace(plain.mid(at, 6))) {
                found.push_back({at, 6});
                next = at + 6;
            }
        }
        at = plain.indexOf(marker, next, Qt::CaseInsensitive);
    }
    // From the last to the first, so earlier positions stay valid.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        auto face = faces.getSingleEmotionAttStr(plain.mid(it->at, it->length), 14);
        if (!face) {
            continue;
        }
        QTextCursor cursor(&text);
        cursor.setPosition(int(it->at));
        cursor.setPosition(int(it->at + it->length), QTextCursor::KeepAnchor);
        cursor.insertFragment(*face);
    }
}

void FaceText::markLinks(QTextDocument& text, const QColor& color, QStringView cutOff) {
    // Positions in the plain text are the document's: a face is one character in both.
    const QString plain = text.toPlainText();
    const qsizetype shown =
        cutOff.isEmpty() ? plain.size() : std::max<qsizetype>(0, plain.size() - LongText::cutMark().size());
    for (const LinkDetector::Link& link : LongText::linksShown(QStringView(plain).left(shown), cutOff)) {
        QTextCursor cursor(&text);
        cursor.setPosition(int(link.start));
        cursor.setPosition(int(link.start + link.length), QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorHref(link.target);
        format.setFontUnderline(true);
        format.setUnderlineColor(color);
        format.setForeground(color);
        cursor.mergeCharFormat(format);
    }
}
