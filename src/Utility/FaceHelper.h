#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextDocumentFragment>

#include <memory>
#include <optional>

class QTextDocument;

// The face table and the conversion between message text, in which a face is
// written as "#E-" and its name, and displayed text, in which each face is
// one object-replacement character carrying an EmotionTextAttachment.
//
// 92 normal faces (image names "s01" to "s92", shown as "<name>.png") may
// stand anywhere in a text; 52 big faces ("b01" to "b16", "j01" to "j16",
// "j21" to "j36", "j38" to "j41", shown as "<name>.gif") are sent alone as a
// message's whole text and are never converted inside text. Order matters:
// the face keyboard addresses faces by index. Built once, read-only after.
class FaceHelper {
public:
    static const FaceHelper& sharedFaceHelper();

    // [[normal image names, normal codes], [big image names, big codes]].
    const QList<QList<QStringList>>& faces() const { return faces_; }
    // Every code, the normal ones first, and the image names in the same order.
    const QStringList& keys() const { return keys_; }
    const QStringList& values() const { return values_; }
    // Code to image name.
    const QHash<QString, QString>& dic() const { return dic_; }
    const QStringList& normalFace() const { return normalFace_; }
    const QStringList& bigFace() const { return bigFace_; }
    const QStringList& normalImageNames() const { return normalImageNames_; }
    const QStringList& bigImageNames() const { return bigImageNames_; }

    // Exact, case-sensitive code tests.
    bool isNormalFace(const QString& text) const;
    bool isBigFace(const QString& text) const;
    // The image name of the code that is the text's last path component; nothing for any other text.
    std::optional<QString> getFaceTitle(const QString& text) const;
    // The code that is the text's last path component; nothing when it is no code.
    std::optional<QString> getFaceString(const QString& text) const;
    // The code whose image name is the text's last path component; nothing when none is.
    std::optional<QString> getFaceName(const QString& text) const;
    // keys() and bigFace() at the index; "" outside the list.
    QString getSendFacename(qsizetype index) const;
    QString getSendBigFaceName(qsizetype index) const;

    // One face as displayed text, sized size by size points (unsized for 0);
    // nothing when the code is not in the table.
    std::optional<QTextDocumentFragment> getSingleEmotionAttStr(const QString& code, float size) const;
    // Displayed text back to message text: each face becomes its code, every
    // other character is kept, blocks and line separators become "\n".
    QString getSendStrWithEmotionAttStr(const QTextDocument& text) const;
    // Message text to displayed text: every normal code becomes its face;
    // big codes and everything else stay as text.
    std::unique_ptr<QTextDocument> coverMsgToAttr(const QString& message, float size) const;

private:
    FaceHelper();

    QList<QList<QStringList>> faces_;
    QStringList keys_;
    QStringList values_;
    QHash<QString, QString> dic_;
    QStringList normalFace_;
    QStringList bigFace_;
    QStringList normalImageNames_;
    QStringList bigImageNames_;
    QSet<QString> normalSet_;
    QSet<QString> bigSet_;
};
