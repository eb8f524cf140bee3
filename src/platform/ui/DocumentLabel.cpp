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
}

void DocumentLabel::setDocument(std::unique_ptr<QTextDocument> document) {
    if (!document) {
        document = std::make_unique<QTextDocument>();
    }
    delete document_;
    document_ = document.release();
    // Its parent answers for the pictures it names.
    document_->setParent(this);
    fitWidth();
    update();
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

void DocumentLabel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    document_->drawContents(&painter, event->rect());
}

void DocumentLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitWidth();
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
