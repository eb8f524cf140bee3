#pragma once

#include <QColor>
#include <QLabel>

// The tip line of the gesture screens: centred text in the system font of size 14.
class GestureTipLabel : public QLabel {
    Q_OBJECT
public:
    explicit GestureTipLabel(QWidget* parent = nullptr);

    // Shows the text in the colour.
    void generateTipsAttributedString(const QColor& color, const QString& content);
    QColor textColor() const;
};
