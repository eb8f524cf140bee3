#pragma once

#include <QList>
#include <QPointF>
#include <QWidget>

#include <functional>

// A one-section, horizontally paged row of cells. A drag of more than a fifth
// of the width turns the page; a press and release that barely moves selects
// the item under it.
class PagingCollectionView : public QWidget {
    Q_OBJECT
public:
    struct DataSource {
        virtual ~DataSource() = default;
        virtual int numberOfItemsInSection(int section) const = 0;
        virtual QSize sizeForItemAtIndexPath(int item) const = 0;
        // A new cell for the item, child of `parent`.
        virtual QWidget* cellForItemAtIndexPath(int item, QWidget* parent) = 0;
        virtual void didSelectItemAtIndexPath(int item) = 0;
    };

    explicit PagingCollectionView(QWidget* parent = nullptr);

    void setDataSource(DataSource* dataSource);
    void reloadData();

    int currentPage() const { return page_; }
    QList<QWidget*> visibleCells() const { return cells_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layoutCells();

    DataSource* dataSource_ = nullptr;
    QWidget* strip_;
    QList<QWidget*> cells_;
    int page_ = 0;
    double drag_ = 0;
    QPointF pressPos_;
    bool pressed_ = false;
};
