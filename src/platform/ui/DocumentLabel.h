#pragma once

#include "platform/ui/DrawnOnce.h"

#include <QWidget>

#include <memory>

class QTextDocument;
class QUrl;

// A read-only view of a text document, laid out to the label's width and painted
// as it is: no editor behind it, no scroll bars, nothing to select. It takes the
// document it shows, so a list cell that shows a new row's text pays for one
// layout of it and no copy; the text is drawn once for the label's size and then
// copied at the paints that follow, until the document or the size changes. Face pictures named in the text
// ("s01.png") are the bundle's. Links in the text are found by anchorAt; opening them is the owner's.
class DocumentLabel : public QWidget {
    Q_OBJECT
public:
    explicit DocumentLabel(QWidget* parent = nullptr);

    void setDocument(std::unique_ptr<QTextDocument> document);
    QTextDocument* document() const { return document_; }
    QString toPlainText() const;
    // The address of the link shown at the point ("" where there is none).
    QString anchorAt(const QPoint& point) const;

    // Asked by the document for the pictures it names.
    Q_INVOKABLE QVariant loadResource(int type, const QUrl& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Over a link the pointer shows that it can be tapped.
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void fitWidth();

    void follow();

    QTextDocument* document_; // a child of the label
    DrawnOnce drawn_;
};
