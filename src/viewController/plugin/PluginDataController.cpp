#include "viewController/plugin/PluginDataController.h"

#include "DBModel/PluginDB.h"
#include "DBModel/UserStore.h"
#include "LogicManager/ChatRequests.h"
#include "LogicManager/Session.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "cell/PluginDataCell.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/store/Store.h"
#include "platform/ui/Storyboard.h"
#include "view/EmptyListCell.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

PluginDataController::PluginDataController(QWidget* parent)
    : QWBaseController(parent), session_(Session::current()) {
    setTitle(QStringLiteral("数据插件"));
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
    CDQWProgressHUD::showHUD();
    QPointer<PluginDataController> self(this);
    auto finish = [self] {
        CDQWProgressHUD::hideHUD();
        dispatch::runOnMain([self] {
            if (self) {
                self->getData();
            }
        });
    };
    if (session_) {
        session_->requests().getPlugin(finish);
    } else {
        finish();
    }
}

void PluginDataController::getData() {
    qDeleteAll(cells_);
    cells_.clear();
    if (const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr) {
        const std::vector<PluginDB> rows = store->main().fetch<PluginDB>(
            store::key(&PluginDB::category_id) == qint64(6), {store::asc(&PluginDB::sort)});
        for (const PluginDB& row : rows) {
            auto* cell = new PluginDataCell(store);
            cell->configWithPlugin(row);
            rows_->insertWidget(int(cells_.size()), cell);
            cells_.append(cell);
        }
    }
    empty_->setVisible(cells_.isEmpty());
    loaded_ = true;
}
