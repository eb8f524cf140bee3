/*
 * Makes the screen its table's data source and delegate and refits the table to the screen on each
 * resize.
 */
#include "UI_Extensions/QWBaseTableController.h"

QWBaseTableController::QWBaseTableController(QWidget* parent) : ViewController(parent) {
    tableView_ = new TableView(this);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
}

void QWBaseTableController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    tableView_->setGeometry(rect());
}
