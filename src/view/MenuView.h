#pragma once

#include <QWidget>

class TableView;

// The panel of the pop-down group menu: one table.
class MenuView : public QWidget {
    Q_OBJECT
public:
    explicit MenuView(QWidget* parent = nullptr);

    TableView* tableView;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
