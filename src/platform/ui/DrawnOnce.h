#pragma once

#include <QPixmap>

#include <functional>

class QPainter;
class QWidget;

// What a widget paints, kept as a picture of the widget's size and copied at the paints that follow
// while what it shows stays the same. A list moves every row it shows at each row that comes in (a
// button floating over it keeps the window system from moving the pixels), and each row is painted
// again: copying a picture costs a fraction of laying out glyphs or scaling an image each time. A
// widget larger than about 1 MB of pixels is drawn each time instead of being kept.
class DrawnOnce {
public:
    // Paints the widget through the painter: the kept picture when it was drawn for the widget's size
    // and pixel ratio, else draw's work (on a painter of a transparent picture, kept, then copied).
    void paint(QPainter& painter, const QWidget& widget, const std::function<void(QPainter&)>& draw);
    // What the widget shows changed: the next paint draws again.
    void clear() { drawn_ = QPixmap(); }

private:
    QPixmap drawn_;
};
