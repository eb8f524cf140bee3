#include "platform/ui/FaceTextLabel.h"

namespace {
// Face codes are "#E-" and two Chinese characters, or "#E-" and three ASCII characters.
constexpr int kCodeLengths[] = {6, 5};
const QString kPrefix = QStringLiteral("#E-");
} // namespace

FaceTextLabel::FaceTextLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::RichText);
    setWordWrap(true);
}

void FaceTextLabel::setFaceText(const QString& message, int faceSize, const FaceImagePath& imagePath) {
    message_ = message;
    setText(toHtml(message, faceSize, imagePath));
}

QString FaceTextLabel::toHtml(const QString& message, int faceSize, const FaceImagePath& imagePath) {
    QString html;
    QString run;
    auto flush = [&] {
        html += run.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
        run.clear();
    };
    for (qsizetype i = 0; i < message.size();) {
        bool matched = false;
        if (imagePath && message.mid(i, kPrefix.size()) == kPrefix) {
            for (int length : kCodeLengths) {
                const QString code = message.mid(i, length);
                if (code.size() != length) {
                    continue;
                }
                const QString path = imagePath(code);
                if (!path.isEmpty()) {
                    flush();
                    html +=
                        QStringLiteral(
                            "<img src=\"%1\" width=\"%2\" height=\"%2\" style=\"vertical-align:middle\"/>")
                            .arg(path.toHtmlEscaped())
                            .arg(faceSize);
                    i += length;
                    matched = true;
                    break;
                }
            }
        }
        if (!matched) {
            run += message[i];
            ++i;
        }
    }
    flush();
    return html;
}
