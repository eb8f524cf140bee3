/*
 * Fills itself with black and keeps its one table stretched over its whole area, so each resize
 * passes straight on to the table.
 */
#include "view/MenuView.h"

#include "platform/ui/TableView.h"

MenuView::MenuView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    tableView = new TableView(this);
    tableView->setBackgroundColor(Qt::black);
}

void MenuView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    tableView->setGeometry(rect());
}
