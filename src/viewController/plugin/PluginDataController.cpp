/*
 * Lists the data plugins as a column of cells, each with a switch that asks list_ to toggle its
 * row. A changed signal rebuilds every cell in getData, while rowChanged refreshes a single cell
 * in place. Cells and rows are matched by position, so cells_ has to keep the order of
 * list_->rows().
 */
#include "viewController/plugin/PluginDataController.h"

#include "Facade/CurrentSession.h"
#include "LogicManager/Session.h"
#include "cell/PluginDataCell.h"
#include "platform/ui/Storyboard.h"
#include "view/EmptyListCell.h"
#include "view/PresenterNotices.h"

#include <QScrollArea>
#include <QVBoxLayout>

PluginDataController::PluginDataController(QWidget* parent)
    : QWBaseController(parent), list_(new DataPluginList(CurrentSession::current(), this)) {
    setTitle(QStringLiteral("数据插件"));
    showPresenterNotices(*list_, this);
    connect(list_, &DataPluginList::changed, this, &PluginDataController::getData);
    connect(list_, &DataPluginList::rowChanged, this, [this](int index) {
        // cells_ and rows() are checked separately, since a row may be reported while the two
        // differ in length. The sign test comes first, before the cast to an unsigned type.
        if (index >= 0 && index < cells_.size() && size_t(index) < list_->rows().size()) {
            cells_[index]->configWithPlugin(list_->rows()[size_t(index)]);
        }
    });
    setHidesBottomBarWhenPushed(true);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("tableView"));
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    empty_ = new EmptyListCell(content);
    empty_->setObjectName(QStringLiteral("emptyRow"));
    empty_->tipLabel->setText(QStringLiteral("暂无相关数据"));
    empty_->setFixedHeight(80);
    // Hidden until the first getData, so the screen does not claim to be empty before the list is
    // read.
    empty_->hide();
    rows_->addWidget(empty_);
    rows_->addStretch();
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

void PluginDataController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("PluginDataVC"),
                               [] { return new PluginDataController(); });
}

void PluginDataController::viewDidLoad() {
    QWBaseController::viewDidLoad();
    list_->load();
}

void PluginDataController::getData() {
    // Deleting a cell also takes it out of the layout, which leaves only empty_ and the stretch.
    qDeleteAll(cells_);
    cells_.clear();
    for (const PluginDB& row : list_->rows()) {
        auto* cell = new PluginDataCell();
        cell->configWithPlugin(row);
        // Captured by value, it stays right for the cell's whole life because a changed list gets
        // new cells.
        const int index = int(cells_.size());
        connect(cell, &PluginDataCell::switchTapped, list_, [this, index] { list_->toggle(index); });
        // Inserting at the index keeps the cells ahead of empty_ and the stretch: two rows give
        // cell 0, cell 1, empty_, stretch.
        rows_->insertWidget(index, cell);
        cells_.append(cell);
    }
    empty_->setVisible(cells_.isEmpty());
}
