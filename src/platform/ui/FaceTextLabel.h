#pragma once

#include <QTextBrowser>

#include <functional>

class QTextDocument;

// A read-only label for text with inline face pictures. It shows either
// displayed text built elsewhere (a document whose face images are named
// after bundle pictures, "s01.png"), or message text whose face codes ("#E-"
// and the face's name) it turns into pictures through a function from a
// candidate code to the picture's file (empty when it is no face).
class FaceTextLabel : public QTextBrowser {
    Q_OBJECT
public:
    using FaceImagePath = std::function<QString(const QString& code)>;

    explicit FaceTextLabel(QWidget* parent = nullptr);

    void setAttributedText(const QTextDocument& text);
    void setFaceText(const QString& message, int faceSize, const FaceImagePath& imagePath);

    // The rich text shown for a message: text escaped, faces as images.
    static QString toHtml(const QString& message, int faceSize, const FaceImagePath& imagePath);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
};
