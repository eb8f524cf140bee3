/*
 * Shows the notices of one group as rows as tall as their text, or a single row with a hint when
 * there are none. The presenter owns the list: viewDidLoad starts it, scrolling to the end asks it
 * for more, and its changed signal reloads the table. Heights come from a hidden cell laid out at
 * the viewport's width, which is remembered in measuredWidth_ so that a resize measures again only
 * when it matters. The methods that serve the table test for an empty list first, because row 0
 * exists even then.
 */
#include "viewController/notice/SystemMessageDetailController.h"

#include "cell/SysMsgDetailCell.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Theme.h"
#include "view/PresenterNotices.h"
#include "viewController/notice/SystemMsgSettingController.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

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
        // The text contains the group's title, which is shown as it stands and not read as markup.
        tipsLabel->setTextFormat(Qt::PlainText);
    }
    QLabel* tipsLabel;

protected:
    void layoutSubviews() override { tipsLabel->setGeometry(rect()); }
};

} // namespace

// The store is shared with the presenter: it has to be copied into store_ before the parameter is
// moved away, which relies on store_ being declared ahead of presenter_.
SystemMessageDetailController::SystemMessageDetailController(std::shared_ptr<store::Store> store,
                                                             const SystemMessageGroupDB& group,
                                                             QWidget* parent)
    : QWBaseController(parent), store_(store), superModel_(group),
      presenter_(new NoticeList(std::move(store), group.id, this)) {
    setHidesBottomBarWhenPushed(true);
    showPresenterNotices(*presenter_, this);
    connect(presenter_, &NoticeList::changed, this, &SystemMessageDetailController::reloadData);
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
    // Never shown; heightForRowAtIndexPath fills it with each notice to learn the row's height.
    sizingCell_ = new SysMsgDetailCell(this);
    sizingCell_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tableView);
    connect(tableView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Fires at the very bottom: with a maximum of 640, at 640. When all rows fit, value and
        // maximum are both 0, and the test for a value above 0 keeps that from asking for more.
        if (value > 0 && value == tableView->verticalScrollBar()->maximum()) {
            loadMore();
        }
    });
}

// The table is a child and outlives this class's part of the object, so the filter and both roles
// are taken back while the overrides can still be called.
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
    // Started last, when the table and the changed connection are in place to show what it brings.
    presenter_->start();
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
                // The empty row depends on the height, so any resize reloads it; notices depend on
                // the width alone. If the viewport goes from 400 by 600 to 400 by 700, notices
                // stay as they are, while the empty row is made 700 high.
                if (self && (self->notices().empty() ||
                             self->tableView->viewport()->width() != self->measuredWidth_)) {
                    self->tableView->reloadData();
                }
            },
            Qt::QueuedConnection);
    }
    // The event is only watched; the table still handles it.
    return QWBaseController::eventFilter(watched, event);
}

void SystemMessageDetailController::loadMore() {
    presenter_->loadMore();
}

void SystemMessageDetailController::reloadData() {
    // The empty row is exactly as high as the viewport and needs no scrolling. The policy is set
    // before the reload because a scroll bar can change the width the rows are measured at.
    tableView->setVerticalScrollBarPolicy(notices().empty() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    tableView->reloadData();
}

QList<SysMsgDetailCell*> SystemMessageDetailController::cells() const {
    QList<SysMsgDetailCell*> cells;
    for (TableViewCell* cell : tableView->visibleCells()) {
        // The hint row has another cell class, so an empty group gives an empty list here.
        if (auto* notice = qobject_cast<SysMsgDetailCell*>(cell)) {
            cells.append(notice);
        }
    }
    return cells;
}

// Null while there are notices, and also when the table has no cell for row 0; otherwise the label
// is found by the object name its cell gave it.
QLabel* SystemMessageDetailController::emptyLabel() const {
    if (!notices().empty()) {
        return nullptr;
    }
    TableViewCell* cell = tableView->cellForRowAtIndexPath({0, 0});
    return cell ? cell->findChild<QLabel*>(QStringLiteral("tipsLabel")) : nullptr;
}

int SystemMessageDetailController::numberOfRowsInSection(TableView*, int) {
    // An empty group still reports one row, which carries the hint.
    return notices().empty() ? 1 : int(notices().size());
}

TableViewCell* SystemMessageDetailController::cellForRowAtIndexPath(TableView* table,
                                                                    const IndexPath& indexPath) {
    if (notices().empty()) {
        auto* cell = static_cast<SysMsgDetailNonewsCell*>(
            table->dequeueReusableCellWithIdentifier(QString::fromLatin1(kEmptyIdentifier)));
        // The title is read each time, since it is set after construction: a title of "通知" gives
        // "暂无通知".
        cell->tipsLabel->setText(QStringLiteral("暂无%1").arg(title()));
        return cell;
    }
    auto* cell = static_cast<SysMsgDetailCell*>(
        table->dequeueReusableCellWithIdentifier(QString::fromLatin1(SysMsgDetailCell::kReuseIdentifier)));
    cell->configWithModel(notices().at(size_t(indexPath.row)));
    return cell;
}

int SystemMessageDetailController::heightForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    if (notices().empty()) {
        return table->viewport()->height();
    }
    // The width is set on the sizing cell before the notice is filled in, because the wrapping of
    // the text, and so preferredHeight, depends on it.
    measuredWidth_ = table->viewport()->width();
    sizingCell_->resize(measuredWidth_, sizingCell_->height());
    sizingCell_->configWithModel(notices().at(size_t(indexPath.row)));
    return sizingCell_->preferredHeight();
}

// The settings screen works on the same store and on this group's id; without a navigation
// controller none is made.
void SystemMessageDetailController::openSettings() {
    if (!navigationController()) {
        return;
    }
    auto* settings = new SystemMsgSettingController(store_, superModel_.id);
    navigationController()->pushViewController(settings, true);
}
