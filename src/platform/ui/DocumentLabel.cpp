#include "platform/ui/DocumentLabel.h"

#include "platform/ui/Bundle.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextDocument>
#include <QUrl>

DocumentLabel::DocumentLabel(QWidget* parent) : QWidget(parent), document_(new QTextDocument(this)) {
    setMouseTracking(true);
    follow();
}

void DocumentLabel::setDocument(std::unique_ptr<QTextDocument> document) {
    if (!document) {
        document = std::make_unique<QTextDocument>();
    }
    delete document_;
    document_ = document.release();
    // Its parent answers for the pictures it names.
    document_->setParent(this);
    follow();
    drawn_.clear();
    fitWidth();
    update();
}

void DocumentLabel::follow() {
    // A change made through document() is drawn at the next paint.
    connect(document_, &QTextDocument::contentsChanged, this, [this] { drawn_.clear(); });
}

QString DocumentLabel::toPlainText() const {
    return document_->toPlainText();
}

QString DocumentLabel::anchorAt(const QPoint& point) const {
    return document_->documentLayout()->anchorAt(point);
}

QVariant DocumentLabel::loadResource(int type, const QUrl& name) {
    if (type == QTextDocument::ImageResource) {
        const QImage image = Bundle::imageNamed(name.path());
        if (!image.isNull()) {
            return image;
        }
    }
    return {};
}

void DocumentLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawn_.paint(painter, *this, [this](QPainter& on) { document_->drawContents(&on, rect()); });
}

void DocumentLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    drawn_.clear();
    fitWidth();
}

void DocumentLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The text takes the label's colour where the document names none.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        drawn_.clear();
    }
}

void DocumentLabel::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    if (anchorAt(event->position().toPoint()).isEmpty()) {
        unsetCursor();
    } else {
        setCursor(Qt::PointingHandCursor);
    }
}

void DocumentLabel::fitWidth() {
    // Setting a width lays the text out again even when it is the same.
    if (document_->textWidth() != width()) {
        document_->setTextWidth(width());
    }
}
