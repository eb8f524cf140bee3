/*
 * Draws a centred row of page dots and keeps the current page inside the page count, so the count
 * has to be set before the page. With fewer than two pages it hides itself and draws nothing.
 */
#include "view/face/FacePageControl.h"

#include "platform/ui/Bundle.h"

#include <QPainter>

FacePageControl::FacePageControl(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setVisible(false);
}

void FacePageControl::setNumberOfPages(int pages) {
    pages_ = qMax(0, pages);
    current_ = qBound(0, current_, qMax(0, pages_ - 1));
    setVisible(pages_ > 1);
    update();
}

void FacePageControl::setCurrentPage(int page) {
    current_ = qBound(0, page, qMax(0, pages_ - 1));
    update();
}

void FacePageControl::paintEvent(QPaintEvent*) {
    if (pages_ < 2) {
        return;
    }
    static const QImage dot = Bundle::imageNamed(QStringLiteral("pageDot"));
    static const QImage current = Bundle::imageNamed(QStringLiteral("currentPageDot"));
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Five pages need 5 * 10 + 4 * 8 = 82, so in a width of 140 the row starts at x 29.
    const int total = pages_ * kDotDiameter + (pages_ - 1) * kDotSpacing;
    int x = (width() - total) / 2;
    const int y = (height() - kDotDiameter) / 2;
    for (int page = 0; page < pages_; ++page) {
        p.drawImage(QRect(x, y, kDotDiameter, kDotDiameter), page == current_ ? current : dot);
        x += kDotDiameter + kDotSpacing;
    }
}
