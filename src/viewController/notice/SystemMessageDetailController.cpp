#include "viewController/notice/SystemMessageDetailController.h"

#include "cell/SysMsgDetailCell.h"
#include "platform/log/Log.h"
#include "platform/store/LiveResults.h"
#include "platform/store/Store.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Theme.h"
#include "viewController/notice/SystemMsgSettingController.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

store::Fetch<SystemMessageDB> noticesOf(store::ObjectId group, int limit) {
    return {store::key(&SystemMessageDB::owerGroup) == store::Ref<SystemMessageGroupDB>(group),
            {store::desc(&SystemMessageDB::date), store::desc(&SystemMessageDB::msgIdLL)},
            limit,
            std::nullopt};
}

// The single row of a group without notices: its text in the middle of the table.
class SysMsgDetailNonewsCell : public TableViewCell {
public:
    SysMsgDetailNonewsCell()
        : TableViewCell(QString::fromLatin1(SystemMessageDetailController::kEmptyIdentifier)) {
        setSelectionStyle(SelectionStyle::None);
        setShowsSeparator(false);
        tipsLabel = new QLabel(this);
        tipsLabel->setObjectName(QStringLiteral("tipsLabel"));
        tipsLabel->setAlignment(Qt::AlignCenter);
        tipsLabel->setFont(Theme::font(15));
        tipsLabel->setStyleSheet(QStringLiteral("color: #999999;"));
        tipsLabel->setTextFormat(Qt::PlainText);
    }
    QLabel* tipsLabel;

protected:
    void layoutSubviews() override { tipsLabel->setGeometry(rect()); }
};

} // namespace

SystemMessageDetailController::SystemMessageDetailController(std::shared_ptr<store::Store> store,
                                                             const SystemMessageGroupDB& group,
                                                             QWidget* parent)
    : QWBaseController(parent), store_(std::move(store)), superModel_(group) {
    setHidesBottomBarWhenPushed(true);
    tableView = new TableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setAllowsSelection(false);
    tableView->registerCell(QString::fromLatin1(SysMsgDetailCell::kReuseIdentifier),
                            [] { return new SysMsgDetailCell(); });
    tableView->registerCell(QString::fromLatin1(kEmptyIdentifier),
                            [] { return new SysMsgDetailNonewsCell(); });
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    tableView->installEventFilter(this);
    sizingCell_ = new SysMsgDetailCell(this);
    sizingCell_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tableView);
    connect(tableView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value > 0 && value == tableView->verticalScrollBar()->maximum()) {
            loadMore();
        }
    });
}

SystemMessageDetailController::~SystemMessageDetailController() {
    tableView->removeEventFilter(this);
    tableView->setDataSource(nullptr);
    tableView->setDelegate(nullptr);
}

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

bool SystemMessageDetailController::eventFilter(QObject* watched, QEvent* event) {
    // A row's height follows its text laid out at the table's width, and the empty row fills the
    // table: a new size measures again.
    if (watched == tableView && event->type() == QEvent::Resize) {
        // The viewport takes its new size after this event: look once it has.
        QPointer<SystemMessageDetailController> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self && (self->notices_.empty() ||
                             self->tableView->viewport()->width() != self->measuredWidth_)) {
                    self->tableView->reloadData();
                }
            },
            Qt::QueuedConnection);
    }
    return QWBaseController::eventFilter(watched, event);
}

void SystemMessageDetailController::loadMore() {
    if (!resultsController_ || int(notices_.size()) < limit_) {
        return;
    }
    limit_ += kPage;
    resultsController_->setRequest(noticesOf(superModel_.id, limit_));
}

void SystemMessageDetailController::reloadData() {
    notices_ = resultsController_ ? resultsController_->objects() : std::vector<SystemMessageDB>();
    tableView->setVerticalScrollBarPolicy(notices_.empty() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    tableView->reloadData();
}

QList<SysMsgDetailCell*> SystemMessageDetailController::cells() const {
    QList<SysMsgDetailCell*> cells;
    for (TableViewCell* cell : tableView->visibleCells()) {
        if (auto* notice = qobject_cast<SysMsgDetailCell*>(cell)) {
            cells.append(notice);
        }
    }
    return cells;
}

QLabel* SystemMessageDetailController::emptyLabel() const {
    if (!notices_.empty()) {
        return nullptr;
    }
    TableViewCell* cell = tableView->cellForRowAtIndexPath({0, 0});
    return cell ? cell->findChild<QLabel*>(QStringLiteral("tipsLabel")) : nullptr;
}

int SystemMessageDetailController::numberOfRowsInSection(TableView*, int) {
    return notices_.empty() ? 1 : int(notices_.size());
}

TableViewCell* SystemMessageDetailController::cellForRowAtIndexPath(TableView* table,
                                                                    const IndexPath& indexPath) {
    if (notices_.empty()) {
        auto* cell = static_cast<SysMsgDetailNonewsCell*>(
            table->dequeueReusableCellWithIdentifier(QString::fromLatin1(kEmptyIdentifier)));
        cell->tipsLabel->setText(QStringLiteral("暂无%1").arg(title()));
        return cell;
    }
    auto* cell = static_cast<SysMsgDetailCell*>(
        table->dequeueReusableCellWithIdentifier(QString::fromLatin1(SysMsgDetailCell::kReuseIdentifier)));
    cell->configWithModel(notices_.at(size_t(indexPath.row)));
    return cell;
}

int SystemMessageDetailController::heightForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    if (notices_.empty()) {
        return table->viewport()->height();
    }
    measuredWidth_ = table->viewport()->width();
    sizingCell_->resize(measuredWidth_, sizingCell_->height());
    sizingCell_->configWithModel(notices_.at(size_t(indexPath.row)));
    return sizingCell_->preferredHeight();
}

void SystemMessageDetailController::openSettings() {
    if (!navigationController()) {
        return;
    }
    auto* settings = new SystemMsgSettingController(store_, superModel_.id);
    navigationController()->pushViewController(settings, true);
}
