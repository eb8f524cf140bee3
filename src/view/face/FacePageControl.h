#pragma once

#include <QWidget>

// The page dots under the face grid: one dot per page, the current one darker.
// Hidden for a single page; it takes no taps.
class FacePageControl : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDotDiameter = 10;
    static constexpr int kDotSpacing = 8;

    explicit FacePageControl(QWidget* parent = nullptr);

    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int pages);
    int currentPage() const { return current_; }
    void setCurrentPage(int page);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int pages_ = 0;
    int current_ = 0;
};
