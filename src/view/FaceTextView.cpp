/*
 * Resolves image names in the document against the bundle first; names it does not know go to
 * QTextEdit's own lookup.
 */
#include "view/FaceTextView.h"

#include "platform/ui/Bundle.h"

#include <QImage>
#include <QTextDocument>
#include <QUrl>

QVariant FaceTextView::loadResource(int type, const QUrl& name) {
    if (type == QTextDocument::ImageResource) {
        const QImage image = Bundle::imageNamed(name.path());
        if (!image.isNull()) {
            return image;
        }
    }
    return QTextEdit::loadResource(type, name);
}
