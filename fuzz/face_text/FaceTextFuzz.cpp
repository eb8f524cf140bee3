// The face text codec on arbitrary text: message text to displayed text and
// back gives the message again (line breaks of every kind come back as "\n"),
// and the rich text a label shows for it holds no markup of the message's own.
#include "Utility/FaceHelper.h"
#include "platform/ui/FaceTextLabel.h"

#include <QDebug>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

namespace {

void ensureApplication() {
    static int argc = 1;
    static char name[] = "fuzz_face_text";
    static char* argv[] = {name, nullptr};
    static bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    (void)offscreen;
}

// What a document makes of a text's separators: each becomes a block or line break, and
// "\r\n" one break.
QString asReadBack(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar separator : {QChar(u'\r'), QChar(QChar::ParagraphSeparator), QChar(QChar::LineSeparator),
                            QChar(0xfdd0), QChar(0xfdd1)}) {
        text.replace(separator, u'\n');
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ensureApplication();
    const QString message = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const FaceHelper& faces = FaceHelper::sharedFaceHelper();
    const std::unique_ptr<QTextDocument> shown = faces.coverMsgToAttr(message, 14);
    const QString back = faces.getSendStrWithEmotionAttStr(*shown);
    // A message that already holds an object-replacement character reads back as that character.
    if (!message.contains(QChar::ObjectReplacementCharacter) && back != asReadBack(message)) {
        qWarning() << "read back" << back << "for" << message;
        std::abort();
    }
    QString html = FaceTextLabel::toHtml(message, 14, [&](const QString& code) {
        return faces.isNormalFace(code) ? QStringLiteral(":/f.png") : QString();
    });
    // Only the label's own line breaks and faces are markup; every "<" of the message is escaped.
    html.remove(QStringLiteral("<br/>"))
        .remove(QStringLiteral("<img src=\":/f.png\" width=\"14\" height=\"14\"/>"));
    if (html.contains(u'<')) {
        std::abort();
    }
    // Delivers what the document posted, which would otherwise pile up.
    QCoreApplication::processEvents();
    return 0;
}
