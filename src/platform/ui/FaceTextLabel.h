#pragma once

#include <QLabel>

#include <functional>

// A label for message text in which face codes ("#E-" and the face's name)
// are drawn as inline pictures. The face table is handed in as a function
// from a candidate code to the picture's file (empty when it is no face).
class FaceTextLabel : public QLabel {
    Q_OBJECT
public:
    using FaceImagePath = std::function<QString(const QString& code)>;

    explicit FaceTextLabel(QWidget* parent = nullptr);

    void setFaceText(const QString& message, int faceSize, const FaceImagePath& imagePath);
    QString faceText() const { return message_; }

    // The rich text shown for a message: text escaped, faces as images.
    static QString toHtml(const QString& message, int faceSize, const FaceImagePath& imagePath);

private:
    QString message_;
};
