#include "platform/ui/FaceTextLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QPointer>
#include <QTextDocument>

namespace {
// Face codes are "#E-" and two Chinese characters, or "#E-" and three ASCII characters.
constexpr int kCodeLengths[] = {6, 5};
const QString kPrefix = QStringLiteral("#E-");
} // namespace

FaceTextLabel::FaceTextLabel(QWidget* parent) : QTextBrowser(parent) {
    setFrameShape(QFrame::NoFrame);
    setReadOnly(true);
    setOpenLinks(false);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser{background:transparent;}"));
    document()->setDocumentMargin(0);
    // Face pictures named in displayed text are bundle pictures.
    setSearchPaths({QStringLiteral(":/images")});
}

void FaceTextLabel::setAttributedText(const QTextDocument& text) {
    QTextDocument* copy = text.clone(this);
    copy->setDocumentMargin(0);
    // The editor deletes its own first document itself, so the old one is watched.
    const QPointer<QTextDocument> shown = document();
    setDocument(copy);
    // The editor never deletes a document it was given: the copy shown before,
    // this label's own, goes now, so the label holds one however often it changes.
    if (shown && shown != copy && shown->parent() == this) {
        delete shown;
    }
    updateGeometry();
}

void FaceTextLabel::setFaceText(const QString& message, int faceSize, const FaceImagePath& imagePath) {
    setHtml(toHtml(message, faceSize, imagePath));
    updateGeometry();
}

int FaceTextLabel::heightForWidth(int width) const {
    QTextDocument* doc = document();
    const qreal old = doc->textWidth();
    doc->setTextWidth(width);
    const int height = qCeil(doc->size().height());
    doc->setTextWidth(old);
    return height;
}

QSize FaceTextLabel::sizeHint() const {
    const int width = qCeil(document()->idealWidth());
    return QSize(width, heightForWidth(qMax(1, width)));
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
                    html += QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%2\"/>")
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
