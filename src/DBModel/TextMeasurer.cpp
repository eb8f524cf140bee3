#include "DBModel/TextMeasurer.h"

#include <QImageReader>
#include <QTextDocument>

#include <atomic>

namespace {

// Lays text out with the system fonts on the phone-sized window.
class DefaultTextMeasurer : public TextMeasurer {
public:
    qreal screenWidth() const override { return 375; }

    QSizeF boundingSize(QTextDocument& text, qreal width) const override {
        // Laid out where it is: a copy would cost as much as the layout.
        text.setDocumentMargin(0);
        text.setTextWidth(width);
        return QSizeF(text.idealWidth(), text.size().height());
    }

    QSizeF imageSize(const QString& fileName) const override {
        return QSizeF(QImageReader(QStringLiteral(":/images/") + fileName).size());
    }
};

std::atomic<const TextMeasurer*> installed{nullptr};

} // namespace

const TextMeasurer& TextMeasurer::shared() {
    if (const TextMeasurer* m = installed.load()) {
        return *m;
    }
    static const DefaultTextMeasurer measurer;
    return measurer;
}

void TextMeasurer::setShared(const TextMeasurer* measurer) {
    installed.store(measurer);
}
