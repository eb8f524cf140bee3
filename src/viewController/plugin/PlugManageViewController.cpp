#include "viewController/plugin/PlugManageViewController.h"

#include "DBModel/PluginDB.h"
#include "DBModel/UserStore.h"
#include "LogicManager/ChatRequests.h"
#include "LogicManager/Session.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "cell/PulgManagerTitleView.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "view/RBGridView/RBGridView.h"

#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr qint64 kDataCategory = 6;
} // namespace

PlugManageViewController::PlugManageViewController(QWidget* parent)
    : QWBaseController(parent), session_(Session::current()) {
    setHidesBottomBarWhenPushed(true);
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("tableView"));
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int section = 0; section < 2; ++section) {
        titleViews[section] = new PulgManagerTitleView(content);
        cells[section] = new PlugManageTableViewCell(content);
        cells[section]->setObjectName(QStringLiteral("section%1").arg(section));
        rows->addWidget(titleViews[section]);
        rows->addWidget(cells[section]);
        PulgManagerTitleView* title = titleViews[section];
        RBGridView* grid = cells[section]->rbGridView;
        connect(this, &PlugManageViewController::shakeNotice, title, &PulgManagerTitleView::shakeNotice);
        connect(this, &PlugManageViewController::noShakeNotice, title, &PulgManagerTitleView::noShakeNotice);
        connect(this, &PlugManageViewController::shakeNotice, grid, &RBGridView::doShake);
        connect(this, &PlugManageViewController::noShakeNotice, grid, &RBGridView::doNoShake);
    }
    rows->addStretch();
    scrollArea_->setWidget(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollArea_);

    doneBtn = new QPushButton(QStringLiteral("编辑"));
    doneBtn->setObjectName(QStringLiteral("doneBtn"));
    doneBtn->setFlat(true);
    doneBtn->setFont(Theme::font(15));
    doneBtn->setStyleSheet(QStringLiteral("color: white; text-align: right;"));
    connect(doneBtn, &QPushButton::clicked, this, &PlugManageViewController::doneBtnClicked);
}

void PlugManageViewController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("PluginVC"),
                               [] { return new PlugManageViewController(); });
}

void PlugManageViewController::viewDidLoad() {
    QWBaseController::viewDidLoad();
    setRightBarItem(doneBtn);
    CDQWProgressHUD::showHUD();
    QPointer<PlugManageViewController> self(this);
    auto finish = [self] {
        if (!self) {
            return;
        }
        CDQWProgressHUD::hideHUD();
        self->readLists();
    };
    if (session_) {
        session_->requests().getPlugin(finish);
    } else {
        dispatch::runOnMain(finish);
    }
}

void PlugManageViewController::readLists() {
    showPlugins_.clear();
    hidePlugins_.clear();
    if (const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr) {
        const std::vector<PluginDB> rows =
            store->main().fetch<PluginDB>(store::key(&PluginDB::position_id) == qint64(position_id) &&
                                              store::key(&PluginDB::category_id) != kDataCategory,
                                          {store::asc(&PluginDB::sort)});
        for (const PluginDB& row : rows) {
            PlugManageModel model{row.pluginId.value_or(0), row.name.value_or(QString()),
                                  row.icon.value_or(QString())};
            (row.load.value_or(false) ? showPlugins_ : hidePlugins_).append(model);
        }
    }
    loaded_ = true;
    reloadData();
}

void PlugManageViewController::reloadData() {
    cells[0]->delegateDel = this;
    cells[0]->delegateAdd = nullptr;
    cells[1]->delegateAdd = this;
    cells[1]->delegateDel = nullptr;
    for (int section = 0; section < 2; ++section) {
        titleViews[section]->fillWithIndex(section);
        cells[section]->fillWithObject(section == 0 ? &showPlugins_ : &hidePlugins_, section);
    }
    if (isEditMode_) {
        emit shakeNotice();
    }
}

void PlugManageViewController::addPlugin(int index) {
    if (isEditMode_ || index < 0 || index >= hidePlugins_.size()) {
        return;
    }
    showPlugins_.append(hidePlugins_.takeAt(index));
    reloadData();
}

void PlugManageViewController::delPlugin(int index) {
    if (index < 0 || index >= showPlugins_.size()) {
        return;
    }
    hidePlugins_.append(showPlugins_.takeAt(index));
    reloadData();
}

void PlugManageViewController::doneBtnClicked() {
    isEditMode_ = !isEditMode_;
    doneBtn->setText(isEditMode_ ? QStringLiteral("保存") : QStringLiteral("编辑"));
    // Dragging in the grid must not scroll the page under it.
    scrollArea_->setVerticalScrollBarPolicy(isEditMode_ ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    scrollArea_->widget()->setEnabled(true);
    if (isEditMode_) {
        emit shakeNotice();
    } else {
        emit noShakeNotice();
    }
}

bool PlugManageViewController::navigationShouldPopOnBackButton() {
    if (isEditMode_) {
        auto* alert =
            new AlertView(QStringLiteral("提示"), QStringLiteral("当前设置还未保存，确定要离开吗?"));
        alert->addButton(QStringLiteral("取消"));
        alert->addButton(QStringLiteral("确认"));
        QPointer<PlugManageViewController> self(this);
        alert->setClickHandler([self](int index) {
            if (index == 1 && self && self->navigationController()) {
                // Leaving drops every change: the grids go back to browse first.
                emit self->noShakeNotice();
                self->navigationController()->popViewControllerAnimated(true);
            }
        });
        alert->show();
        return false;
    }
    CDQWProgressHUD::showHUDWithText(QStringLiteral("保存中"));
    const bool saved = !loaded_ || saveLists();
    CDQWProgressHUD::hideHUD();
    if (!saved) {
        // The agent's choice is still on the screen: he may try again or leave it by another way.
        Log::info(QStringLiteral("plugin manager: the plugins' order could not be saved"));
        CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("保存失败"));
        return false;
    }
    emit Session::announcer().pluginsChanged();
    return true;
}

bool PlugManageViewController::saveLists() {
    const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr;
    if (!store) {
        return false;
    }
    const qint64 position = position_id;
    const QList<PlugManageModel> shown = showPlugins_;
    const QList<PlugManageModel> hidden = hidePlugins_;
    return store->write([&](store::WriteContext& w) {
        const auto write = [&](const QList<PlugManageModel>& list, bool load) {
            qint64 sort = 1;
            for (const PlugManageModel& model : list) {
                std::optional<PluginDB> row =
                    w.first<PluginDB>(store::key(&PluginDB::pluginId) == model.pluginId &&
                                      store::key(&PluginDB::position_id) == position);
                if (row) {
                    row->load = load;
                    row->sort = sort;
                    w.update(*row);
                }
                ++sort;
            }
        };
        write(shown, true);
        write(hidden, false);
    });
}
