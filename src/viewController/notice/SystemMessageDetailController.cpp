#include "viewController/notice/SystemMessageDetailController.h"

#include "cell/SysMsgDetailCell.h"
#include "platform/log/Log.h"
#include "platform/store/LiveResults.h"
#include "platform/store/Store.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Theme.h"
#include "viewController/notice/SystemMsgSettingController.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

store::Fetch<SystemMessageDB> noticesOf(store::ObjectId group, int limit) {
    return {store::key(&SystemMessageDB::owerGroup) == store::Ref<SystemMessageGroupDB>(group),
            {store::desc(&SystemMessageDB::date), store::desc(&SystemMessageDB::msgIdLL)},
            limit,
            std::nullopt};
}

} // namespace

SystemMessageDetailController::SystemMessageDetailController(std::shared_ptr<store::Store> store,
                                                             const SystemMessageGroupDB& group,
                                                             QWidget* parent)
    : QWBaseController(parent), store_(std::move(store)), superModel_(group) {
    setHidesBottomBarWhenPushed(true);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("tableView"));
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    emptyLabel_ = new QLabel(content);
    emptyLabel_->setObjectName(QStringLiteral("tipsLabel"));
    emptyLabel_->setAlignment(Qt::AlignCenter);
    emptyLabel_->setFont(Theme::font(15));
    emptyLabel_->setStyleSheet(QStringLiteral("color: #999999;"));
    emptyLabel_->setTextFormat(Qt::PlainText);
    rows_->addWidget(emptyLabel_, 1);
    rows_->addStretch();
    scroll_->setWidget(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value > 0 && value == scroll_->verticalScrollBar()->maximum()) {
            loadMore();
        }
    });
}

SystemMessageDetailController::~SystemMessageDetailController() = default;

void SystemMessageDetailController::viewDidLoad() {
    QWBaseController::viewDidLoad();
    auto* settings = new QPushButton(QStringLiteral("设置"));
    settings->setObjectName(QStringLiteral("settingsBtn"));
    settings->setFlat(true);
    settings->setFont(Theme::font(15));
    settings->setStyleSheet(QStringLiteral("color: white;"));
    connect(settings, &QPushButton::clicked, this, &SystemMessageDetailController::openSettings);
    setRightBarItem(settings);
    if (store_) {
        resultsController_ =
            std::make_unique<store::LiveResults<SystemMessageDB>>(store_, noticesOf(superModel_.id, limit_));
        resultsController_->setOnChange([this](const auto&) { reloadData(); });
        Log::info(QStringLiteral("读取系统消息详情成功"));
    }
    reloadData();
}

void SystemMessageDetailController::loadMore() {
    if (!resultsController_ || int(resultsController_->objects().size()) < limit_) {
        return;
    }
    limit_ += kPage;
    resultsController_->setRequest(noticesOf(superModel_.id, limit_));
}

void SystemMessageDetailController::reloadData() {
    const std::vector<SystemMessageDB> notices =
        resultsController_ ? resultsController_->objects() : std::vector<SystemMessageDB>();
    // Rows already shown keep their widgets; only the tail changes when a page is added.
    while (cells_.size() > qsizetype(notices.size())) {
        delete cells_.takeLast();
    }
    for (size_t i = 0; i < notices.size(); ++i) {
        if (qsizetype(i) == cells_.size()) {
            auto* cell = new SysMsgDetailCell();
            rows_->insertWidget(int(i), cell);
            cells_.append(cell);
        }
        if (cells_[qsizetype(i)]->model.id != notices[i].id ||
            cells_[qsizetype(i)]->model.content != notices[i].content) {
            cells_[qsizetype(i)]->configWithModel(notices[i]);
        }
    }
    const bool empty = notices.empty();
    emptyLabel_->setText(QStringLiteral("暂无%1").arg(title()));
    emptyLabel_->setVisible(empty);
    scroll_->setVerticalScrollBarPolicy(empty ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (empty) {
        emptyLabel_->setMinimumHeight(scroll_->viewport()->height());
    }
}

void SystemMessageDetailController::openSettings() {
    if (!navigationController()) {
        return;
    }
    auto* settings = new SystemMsgSettingController(store_, superModel_.id);
    navigationController()->pushViewController(settings, true);
}
