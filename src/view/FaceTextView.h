#pragma once

#include <QTextEdit>

// An editable text field whose faces (images named after the bundle's
// pictures, "s01.png", as FaceHelper makes them) show as those pictures.
class FaceTextView : public QTextEdit {
    Q_OBJECT
public:
    using QTextEdit::QTextEdit;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};
