/*
 * Checks the table of faces and the conversion between message text, where a face is a code such
 * as "#E-爱心", and a text document, where it is a single image character. The table tests fix the
 * order and the lookups that the conversions rely on. The codec tests turn messages into
 * documents, read them through two helpers that inspect character formats, and turn them back. All
 * tests use the one shared helper and only read from it.
 */
#include "Utility/FaceHelper.h"
#include "Utility/EmotionTextAttachment.h"

#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Returns a reference to the shared instance, so the addresses compared in the thread test are
// those of the object itself.
const FaceHelper& faces() {
    return FaceHelper::sharedFaceHelper();
}

// The displayed text with each face written as {code}, to compare whole results at once.
QString describe(const QTextDocument& document) {
    QString text;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A line break goes between blocks, not after the last one, so the result matches a
        // message without a trailing newline.
        if (block != document.begin()) {
            text += u'\n';
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const EmotionTextAttachment attachment(it.fragment().charFormat());
            // Neighbouring characters with equal formats share a fragment, so two identical faces
            // in a row can arrive as one fragment with two placeholders. Going through it
            // character by character counts both.
            for (QChar c : it.fragment().text()) {
                // Both tests are needed: ordinary text may carry a face's format, and a
                // placeholder may belong to another image.
                text += attachment.isEmotion() && c == QChar::ObjectReplacementCharacter
                            ? u'{' + attachment.emotionStr() + u'}'
                            : QString(c);
            }
        }
    }
    return text;
}

// The attachment of the first face in a document.
EmotionTextAttachment firstFace(const QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const EmotionTextAttachment attachment(it.fragment().charFormat());
            if (attachment.isEmotion()) {
                return attachment;
            }
        }
    }
    // Without a face the result is a default attachment, so callers check isEmotion before
    // trusting its fields.
    return {};
}

TEST(FaceTable, ListsInKeyboardOrder) {
    // These stop the test on failure, because the indexed reads below would go out of range in
    // shorter lists. The total is 92 normal faces plus 52 big ones.
    ASSERT_EQ(faces().normalFace().size(), 92);
    ASSERT_EQ(faces().bigFace().size(), 52);
    ASSERT_EQ(faces().keys().size(), 144);
    ASSERT_EQ(faces().values().size(), 144);
    EXPECT_EQ(faces().dic().size(), 144);
    // Values must be distinct, or going from a value back to its key would be ambiguous.
    EXPECT_EQ(QSet<QString>(faces().values().cbegin(), faces().values().cend()).size(), 144);

    EXPECT_EQ(faces().normalFace().first(), QStringLiteral("#E-爱心"));
    EXPECT_EQ(faces().normalFace().at(30), QStringLiteral("#E-微笑"));
    EXPECT_EQ(faces().normalFace().at(71), QStringLiteral("#E-震惊"));
    // Index 71 is the last face with a word for its code; from index 72 on the code holds the
    // image name, numbered one above the index.
    EXPECT_EQ(faces().normalFace().at(72), QStringLiteral("#E-s73"));
    EXPECT_EQ(faces().normalImageNames().first(), QStringLiteral("s01"));
    EXPECT_EQ(faces().normalImageNames().last(), QStringLiteral("s92"));
    for (const QString& code : faces().normalFace()) {
        // A code is "#E-" plus two or three characters.
        EXPECT_TRUE(code.size() == 5 || code.size() == 6) << code.toStdString();
    }

    // The numbering has gaps: j17 to j20 and j37 do not exist. Index 32 is therefore j21 and index
    // 48 is j38, so a name cannot be worked out from its index alone.
    const QStringList big = faces().bigImageNames();
    EXPECT_EQ(big.at(0), QStringLiteral("b01"));
    EXPECT_EQ(big.at(15), QStringLiteral("b16"));
    EXPECT_EQ(big.at(16), QStringLiteral("j01"));
    EXPECT_EQ(big.at(31), QStringLiteral("j16"));
    EXPECT_EQ(big.at(32), QStringLiteral("j21"));
    EXPECT_EQ(big.at(47), QStringLiteral("j36"));
    EXPECT_EQ(big.at(48), QStringLiteral("j38"));
    EXPECT_EQ(big.last(), QStringLiteral("j41"));
    EXPECT_FALSE(big.contains(QStringLiteral("j17")));
    EXPECT_FALSE(big.contains(QStringLiteral("j37")));

    // The outer index picks normal or big faces, the inner one image names or codes. Both inner
    // lists run in the same order, so one position describes one face.
    EXPECT_EQ(faces().faces().at(0).at(0), faces().normalImageNames());
    EXPECT_EQ(faces().faces().at(0).at(1), faces().normalFace());
    EXPECT_EQ(faces().faces().at(1).at(0), faces().bigImageNames());
    EXPECT_EQ(faces().faces().at(1).at(1), faces().bigFace());
}

TEST(FaceTable, LookupsByIndexAndCode) {
    EXPECT_EQ(faces().getSendFacename(0), QStringLiteral("#E-爱心"));
    EXPECT_EQ(faces().getSendFacename(91), QStringLiteral("#E-s92"));
    // Indexes run on from the normal faces into the big ones, so 92 is the first big face. Outside
    // 0 to 143 the result is an empty string.
    EXPECT_EQ(faces().getSendFacename(92), QStringLiteral("#E-b01"));
    EXPECT_EQ(faces().getSendFacename(144), QString());
    EXPECT_EQ(faces().getSendFacename(-1), QString());
    EXPECT_EQ(faces().getSendBigFaceName(51), QStringLiteral("#E-j41"));
    EXPECT_EQ(faces().getSendBigFaceName(52), QString());

    // The two yes-or-no checks want the exact code, while the title lookup also accepts a code at
    // the end of a path. Case and trailing spaces matter throughout, and an unknown code gives no
    // title rather than an empty one.
    const struct {
        const char* text;
        bool normal;
        bool big;
        std::optional<QString> title;
    } cases[] = {
        {"#E-爱心", true, false, QStringLiteral("s01")},
        {"#E-s73", true, false, QStringLiteral("s73")},
        {"#E-b01", false, true, QStringLiteral("b01")},
        {"#E-j41", false, true, QStringLiteral("j41")},
        {"faces/big/#E-爱心", false, false, QStringLiteral("s01")},
        {"#e-爱心", false, false, std::nullopt},
        {"爱心", false, false, std::nullopt},
        {"#E-爱心 ", false, false, std::nullopt},
        {"#E-j37", false, false, std::nullopt},
        {"", false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(faces().isNormalFace(text), c.normal);
        EXPECT_EQ(faces().isBigFace(text), c.big);
        EXPECT_EQ(faces().getFaceTitle(text), c.title);
    }
    EXPECT_EQ(faces().getFaceString(QStringLiteral("x/#E-s92")), QStringLiteral("#E-s92"));
    EXPECT_FALSE(faces().getFaceString(QStringLiteral("s92")));
    // This lookup runs the other way, from image name to code, and also ignores a leading path. A
    // code passed in finds nothing.
    EXPECT_EQ(faces().getFaceName(QStringLiteral("x/s01")), QStringLiteral("#E-爱心"));
    EXPECT_EQ(faces().getFaceName(QStringLiteral("j38")), QStringLiteral("#E-j38"));
    EXPECT_FALSE(faces().getFaceName(QStringLiteral("#E-爱心")));
}

TEST(FaceTable, BuiltOnceAcrossThreads) {
    std::vector<const FaceHelper*> seen(8);
    std::vector<std::thread> threads;
    // The vector has its full size beforehand and each thread writes only its own slot, so no lock
    // is needed. Joining all threads comes before the slots are read.
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &FaceHelper::sharedFaceHelper(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const FaceHelper* helper : seen) {
        EXPECT_EQ(helper, &faces());
    }
}

// Only normal faces become images; big face codes stay as text. A "#E-" that starts no known code
// is kept literally and must not swallow what follows, so in "#E-#E-微笑" the second prefix still
// yields a face.
TEST(FaceCodec, MessageTextToDisplayedText) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"#E-微笑", "{#E-微笑}"},
        {"#E-微笑 and text", "{#E-微笑} and text"},
        {"#E-s73", "{#E-s73}"},
        {"ab#E-s7", "ab#E-s7"},
        {"x#E-b01y", "x#E-b01y"},
        {"#E-b01", "#E-b01"},
        {"#E-#E-微笑", "#E-{#E-微笑}"},
        {"#e-微笑", "#e-微笑"},
        {"#E-微笑#e-微笑", "{#E-微笑}#e-微笑"},
        {"ends in #E-", "ends in #E-"},
        {"ends in #E-x", "ends in #E-x"},
        {"你好#E-微笑#E-s73#E-b01#E-", "你好{#E-微笑}{#E-s73}#E-b01#E-"},
        {"#E-爱心#E-爱心", "{#E-爱心}{#E-爱心}"},
        {"#E-s92#E-震惊", "{#E-s92}{#E-震惊}"},
        {"line\n#E-爱心\nnext", "line\n{#E-爱心}\nnext"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto document = faces().coverMsgToAttr(QString::fromUtf8(c.message), 14);
        EXPECT_EQ(describe(*document), QString::fromUtf8(c.shown));
    }
}

TEST(FaceCodec, OneFaceIsOneCharacter) {
    const auto document = faces().coverMsgToAttr(QStringLiteral("#E-微笑"), 14);
    EXPECT_EQ(document->characterCount() - 1, 1); // the count includes the final block separator
}

// Going to a document and back must return the message unchanged, including codes that were never
// turned into images and line breaks, which become blocks on the way.
TEST(FaceCodec, DisplayedTextBackToMessageText) {
    const char* const messages[] = {
        "",
        "plain",
        "#E-微笑",
        "a#E-微笑b#E-s73c",
        "#E-爱心#E-爱心#E-爱心",
        "two\nlines #E-s92",
        "#E-b01 stays",
        "#E-#E-微笑",
    };
    for (const char* message : messages) {
        SCOPED_TRACE(message);
        const QString text = QString::fromUtf8(message);
        EXPECT_EQ(faces().getSendStrWithEmotionAttStr(*faces().coverMsgToAttr(text, 15)), text);
    }
}

TEST(FaceCodec, EditedDisplayedTextKeepsTypedTextAndFaces) {
    // As the input bar builds it: text typed, a face appended, more text typed after it.
    QTextDocument input;
    QTextCursor cursor(&input);
    cursor.insertText(QStringLiteral("hi "));
    // The same face goes in twice to show that neighbours with equal formats are still written out
    // as two codes.
    cursor.insertFragment(*faces().getSingleEmotionAttStr(QStringLiteral("#E-爱心"), 15));
    cursor.insertFragment(*faces().getSingleEmotionAttStr(QStringLiteral("#E-爱心"), 15));
    // Text inserted here takes over formatting from the character before it, a face, and must
    // still come out as typed.
    cursor.insertText(QStringLiteral("there"));
    // A line separator inside a block and the block break below both become a newline in the
    // message.
    cursor.insertText(QString(QChar::LineSeparator) + QStringLiteral("bye"));
    cursor.insertBlock();
    // An image that is not a face has no code, so its placeholder character stays in the message.
    cursor.insertImage(QStringLiteral("other.png"));
    EXPECT_EQ(faces().getSendStrWithEmotionAttStr(input),
              QStringLiteral("hi #E-爱心#E-爱心there\nbye\n") + QChar(QChar::ObjectReplacementCharacter));
    EXPECT_EQ(faces().getSendStrWithEmotionAttStr(QTextDocument()), QString());
}

TEST(FaceCodec, SingleFaceCarriesItsCodeImageAndSize) {
    // The size sets the width and height of the image as well as the font size, all to 15.
    const auto sized = faces().getSingleEmotionAttStr(QStringLiteral("#E-爱心"), 15);
    ASSERT_TRUE(sized);
    QTextDocument document;
    QTextCursor(&document).insertFragment(*sized);
    const EmotionTextAttachment face = firstFace(document);
    ASSERT_TRUE(face.isEmotion());
    EXPECT_EQ(face.emotionStr(), QStringLiteral("#E-爱心"));
    EXPECT_EQ(face.name(), QStringLiteral("s01.png"));
    EXPECT_EQ(face.width(), 15);
    EXPECT_EQ(face.height(), 15);
    EXPECT_EQ(face.sizeFont(), 15.0f);
    EXPECT_EQ(face.fontPointSize(), 15);

    // A size of 0 means none was given: width and height stay unset instead of becoming zero.
    const auto unsized = faces().getSingleEmotionAttStr(QStringLiteral("#E-s73"), 0);
    ASSERT_TRUE(unsized);
    QTextDocument plain;
    QTextCursor(&plain).insertFragment(*unsized);
    const EmotionTextAttachment bare = firstFace(plain);
    EXPECT_EQ(bare.name(), QStringLiteral("s73.png"));
    EXPECT_FALSE(bare.hasProperty(QTextFormat::ImageWidth));
    EXPECT_FALSE(bare.hasProperty(QTextFormat::ImageHeight));

    // A code without its prefix and a null string give no fragment, so callers must check before
    // dereferencing.
    EXPECT_FALSE(faces().getSingleEmotionAttStr(QStringLiteral("爱心"), 15));
    EXPECT_FALSE(faces().getSingleEmotionAttStr(QString(), 15));
}

// The side of the square is the height of the line, and its top is the font size minus that
// height: 14 - 20 gives -6, and 14 - 14 gives 0. The position and width of the line play no part.
TEST(FaceCodec, AttachmentBoundsAreALineHighSquareBelowTheBaseline) {
    EmotionTextAttachment attachment;
    attachment.setSizeFont(14);
    EXPECT_EQ(attachment.attachmentBoundsForTextContainer(QRectF(0, 0, 300, 20)), QRectF(0, -6, 20, 20));
    EXPECT_EQ(attachment.attachmentBoundsForTextContainer(QRectF(5, 5, 300, 14)), QRectF(0, 0, 14, 14));
}

} // namespace
