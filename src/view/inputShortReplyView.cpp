#include "view/inputShortReplyView.h"

#include "DBModel/ShopDB.h"
#include "DBModel/UserStore.h"
#include "LogicManager/AppShell.h"
#include "LogicManager/ChatLogicSync.h"
#include "LogicManager/LogicManager.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "UI_Extensions/QWShopAcitonSheet.h"
#include "UI_Extensions/UIViewExpand.h"
#include "Utility/NSString_Extensions.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "request/HttpReplyRequests.h"
#include "view/ShortReplyEditor.h"
#include "view/shortReplyDelegate.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kCellId = QStringLiteral("ShortCell");

QPushButton* stripButton(const QString& title, const char* name, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setObjectName(QLatin1String(name));
    button->setFont(Theme::font(14));
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton{color:#0073E4;border:none;background:transparent;}"
                                         "QPushButton:disabled{color:#999999;}"));
    return button;
}

// Writes the block in one transaction; a refusal is logged and answered false.
bool writeStore(const char* what, const std::function<void(store::WriteContext&)>& block) {
    auto store = UserStore::current();
    if (!store || !store->write(block)) {
        Log::info(QStringLiteral("error: quick replies: %1 not saved").arg(QLatin1String(what)));
        return false;
    }
    return true;
}

// The answers to a change sent to the server before the store. Once the server
// accepted: the store change in one transaction, the toast `done` (`failed` when
// the store refused), and the panel again, opened on the group (queued: the
// change may come from a row's own button). A refusal shows `failed` only.
struct SyncAnswers {
    JVBaseRequest::Success accepted;
    JVBaseRequest::Failure refused;
};

SyncAnswers syncAnswers(QPointer<inputShortReplyView> view, const char* what,
                        std::function<void(store::WriteContext&)> write, const QString& done,
                        const QString& failed, const QString& reloadGroup) {
    return {[view, what, write, done, failed, reloadGroup](const QJsonValue&) {
                CDQWProgressHUD::hideHUD();
                CDQWProgressHUD::showAutoDissmissHUDByText(writeStore(what, write) ? done : failed);
                dispatch::runOnMain([view, reloadGroup] {
                    if (view) {
                        view->reloadShortsData(reloadGroup);
                    }
                });
            },
            [failed](const std::optional<RequestError>&) {
                CDQWProgressHUD::hideHUD();
                CDQWProgressHUD::showAutoDissmissHUDByText(failed);
            }};
}

} // namespace

inputShortReplyView::inputShortReplyView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("inputShortReplyView"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("inputShortReplyView{background:#F2F2F2;}"));

    shortTable = new TableView(this);
    shortTable->setObjectName(QStringLiteral("shortTable"));
    shortTable->setRowHeight(ShortCell::kHeight);
    shortTable->setDataSource(this);
    shortTable->setDelegate(this);
    shortTable->registerCell(kCellId, [] { return new ShortCell(kCellId); });

    viewEmpty = new QWidget(this);
    viewEmpty->setObjectName(QStringLiteral("viewEmpty"));
    label1 = new QLabel(viewEmpty);
    label1->setObjectName(QStringLiteral("label1"));
    label2 = new QLabel(viewEmpty);
    label2->setObjectName(QStringLiteral("label2"));
    for (QLabel* label : {label1, label2}) {
        label->setFont(Theme::font(14));
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color:#666666;"));
    }
    btnSyc = new QPushButton(viewEmpty);
    btnSyc->setObjectName(QStringLiteral("btnSyc"));
    btnSyc->setFont(Theme::font(14));
    btnSyc->setFixedSize(140, 32);
    UIViewExpand::showLayer(btnSyc);
    auto* emptyLayout = new QVBoxLayout(viewEmpty);
    emptyLayout->addStretch();
    emptyLayout->addWidget(label1);
    emptyLayout->addWidget(label2);
    emptyLayout->addSpacing(12);
    emptyLayout->addWidget(btnSyc, 0, Qt::AlignHCenter);
    emptyLayout->addStretch();

    viewBottom = new QWidget(this);
    viewBottom->setObjectName(QStringLiteral("viewBottom"));
    viewBottom->setFixedHeight(kStripHeight);
    viewBottom->setAttribute(Qt::WA_StyledBackground);
    viewBottom->setStyleSheet(QStringLiteral("#viewBottom{background:white;border-top:1px solid #DBD9D8;}"));
    btnSync = stripButton(QStringLiteral("同步短语"), "btnSync", viewBottom);
    btnEdit = stripButton(QStringLiteral("编辑短语"), "btnEdit", viewBottom);
    btnAddShort = stripButton(QStringLiteral("添加快捷短语"), "btnAddShort", viewBottom);
    auto* stripLayout = new QHBoxLayout(viewBottom);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->addWidget(btnSync);
    stripLayout->addWidget(btnEdit);
    stripLayout->addWidget(btnAddShort);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(shortTable, 1);
    layout->addWidget(viewEmpty, 1);
    layout->addWidget(viewBottom);

    connect(btnSyc, &QPushButton::clicked, this, &inputShortReplyView::tapSyc);
    connect(btnSync, &QPushButton::clicked, this, &inputShortReplyView::tapSycnAgain);
    connect(btnEdit, &QPushButton::clicked, this, &inputShortReplyView::tapEdit);
    connect(btnAddShort, &QPushButton::clicked, this, &inputShortReplyView::tapAddShort);

    shortTable->hide();
    viewBottom->hide();
    reloadShortsData();
    setEdit(false);
}

void inputShortReplyView::setEdit(bool edit) {
    isEdit_ = edit;
    btnSync->setVisible(!edit);
    btnEdit->setVisible(!edit);
    btnAddShort->setVisible(edit);
    reloadTable();
}

bool inputShortReplyView::isEmptyState() const {
    return !viewEmpty->isHidden();
}

void inputShortReplyView::readGroups() {
    shortsArray_.clear();
    if (auto store = UserStore::current()) {
        shortsArray_ = store->main().fetch<ShortReplyGroupDB>({}, {store::asc(&ShortReplyGroupDB::groupID)});
    }
}

void inputShortReplyView::reloadShortsData(const QString& groupName) {
    readGroups();
    auto store = UserStore::current();
    bool empty = shortsArray_.empty();
    if (!empty && store) {
        ShopDB shop = LogicManager::sharedLogicManager().getCurrentShop();
        if (!shop.hasShortReply.value_or(false)) {
            const bool anyPhrase = store->main().count<ShortReplyDB>() > 0;
            if (anyPhrase) {
                (void)writeStore("the shop's quick-reply mark", [](store::WriteContext& w) {
                    ShopDB row = w.firstOrCreate<ShopDB>();
                    w.set(row, &ShopDB::hasShortReply, std::optional<bool>(true));
                });
            }
            empty = shortsArray_.size() == 1 && !anyPhrase;
        }
    }
    if (empty) {
        shortTable->hide();
        viewBottom->hide();
        viewEmpty->show();
        if (isDownloaded_) {
            needDownload_ = false;
            label1->setText(QString());
            label2->setText(QStringLiteral("您还未设置快捷短语，快来添加吧"));
            btnSyc->setText(QStringLiteral("添加快捷短语"));
        } else {
            needDownload_ = true;
            label1->setText(QStringLiteral("您是第一次使用Morvek,"));
            label2->setText(QStringLiteral("需要手动同步一次快捷短语"));
            btnSyc->setText(QStringLiteral("开始同步"));
        }
    } else {
        viewEmpty->hide();
        shortTable->show();
        viewBottom->show();
        // The named group opens and every other closes; the open state lives in the store.
        std::vector<std::pair<store::ObjectId, bool>> changes;
        for (const ShortReplyGroupDB& group : shortsArray_) {
            const bool open = !groupName.isEmpty() && group.name.value_or(QString()) == groupName;
            if (group.isFold.value_or(false) != open) {
                changes.emplace_back(group.id, open);
            }
        }
        if (!changes.empty()) {
            (void)writeStore("the groups' open state", [&](store::WriteContext& w) {
                for (const auto& [id, open] : changes) {
                    ShortReplyGroupDB group;
                    group.id = id;
                    w.set(group, &ShortReplyGroupDB::isFold, std::optional<bool>(open));
                }
            });
        }
        reloadTable();
    }
    lastOperatorCell_ = nullptr;
    if (delegate_) {
        delegate_->reloadReply(groupName);
    }
}

void inputShortReplyView::reloadTable() {
    readGroups();
    rebuildRows();
    shortTable->hideEditActions();
    shortTable->reloadData();
}

void inputShortReplyView::rebuildRows() {
    tabelData_.clear();
    auto store = UserStore::current();
    if (!store) {
        return;
    }
    // The phrases of every open group in one read, by group and then by order.
    std::vector<store::Ref<ShortReplyGroupDB>> open;
    for (const ShortReplyGroupDB& group : shortsArray_) {
        if (group.isFold.value_or(false)) {
            open.emplace_back(group.id);
        }
    }
    QHash<store::ObjectId, std::vector<ShortReplyDB>> phrases;
    if (!open.empty()) {
        for (ShortReplyDB& phrase : store->main().fetch<ShortReplyDB>(
                 store::key(&ShortReplyDB::ownerGroup).in(open),
                 {store::asc(&ShortReplyDB::ownerGroup), store::asc(&ShortReplyDB::orderId)})) {
            phrases[phrase.ownerGroup.id].push_back(std::move(phrase));
        }
    }
    for (const ShortReplyGroupDB& group : shortsArray_) {
        tabelData_.push_back(Row{true, group, {}});
        if (group.isFold.value_or(false)) {
            for (ShortReplyDB& phrase : phrases[group.id]) {
                tabelData_.push_back(Row{false, group, std::move(phrase)});
            }
        }
    }
}

const inputShortReplyView::Row* inputShortReplyView::rowAt(const IndexPath& indexPath) const {
    if (indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= int(tabelData_.size())) {
        return nullptr;
    }
    return &tabelData_[size_t(indexPath.row)];
}

int inputShortReplyView::numberOfRowsInSection(TableView*, int) {
    return int(tabelData_.size());
}

int inputShortReplyView::heightForRowAtIndexPath(TableView*, const IndexPath&) {
    return ShortCell::kHeight;
}

TableViewCell* inputShortReplyView::cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) {
    auto* cell = static_cast<ShortCell*>(tableView->dequeueReusableCellWithIdentifier(kCellId));
    const Row* row = rowAt(indexPath);
    if (!row) {
        return cell;
    }
    if (row->isGroup) {
        cell->configWithGroup(row->group.name.value_or(QString()), row->group.isFold.value_or(false));
    } else {
        cell->setAttrStr(row->phrase.text.value_or(QString()));
    }
    const bool editable = isEdit_ && isEditable(*row);
    cell->cellDelegate = editable ? this : nullptr;
    cell->indexPath = editable ? indexPath : IndexPath();
    return cell;
}

QList<TableRowAction> inputShortReplyView::editActionsForRowAtIndexPath(TableView*,
                                                                        const IndexPath& indexPath) {
    const Row* row = rowAt(indexPath);
    if (!isEdit_ || !row || !isEditable(*row)) {
        return {};
    }
    swipeCell(indexPath);
    QPointer<inputShortReplyView> self(this);
    return {
        {QStringLiteral("编辑"), QColor(0x63, 0x63, 0x63),
         [self](const IndexPath& path) {
             if (self) {
                 self->editCell(path);
             }
         }},
        {QStringLiteral("删除"), QColor(0xda, 0x4f, 0x59),
         [self](const IndexPath& path) {
             if (self) {
                 self->deleteCell(path);
             }
         }},
    };
}

void inputShortReplyView::highlight(const IndexPath& indexPath, const QColor& color) {
    if (lastOperatorCell_) {
        lastOperatorCell_->setContentColor(Qt::white);
    }
    lastOperatorCell_ = qobject_cast<ShortCell*>(shortTable->cellForRowAtIndexPath(indexPath));
    if (lastOperatorCell_) {
        lastOperatorCell_->setContentColor(color);
    }
}

void inputShortReplyView::didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) {
    const Row* found = rowAt(indexPath);
    if (!found) {
        return;
    }
    const Row row = *found;
    if (!row.isGroup) {
        if (delegate_) {
            delegate_->selectShortReply(row.phrase.text.value_or(QString()));
        }
        if (!isEdit_) {
            highlight(indexPath, kTapColor);
        }
        tableView->deselectRowAtIndexPath(indexPath, false);
        return;
    }
    tableView->deselectRowAtIndexPath(indexPath, false);
    const bool open = !row.group.isFold.value_or(false);
    if (writeStore("a group's open state", [&](store::WriteContext& w) {
            ShortReplyGroupDB group = row.group;
            w.set(group, &ShortReplyGroupDB::isFold, std::optional<bool>(open));
        })) {
        reloadTable();
    }
}

void inputShortReplyView::swipeCell(const IndexPath& indexPath) {
    const Row* row = rowAt(indexPath);
    if (row && !row->isGroup) {
        highlight(indexPath, kSwipeColor);
    }
}

// ---- Synchronisation and navigation ----

void inputShortReplyView::setSyncing(bool syncing) {
    syncing_ = syncing;
    btnSyc->setEnabled(!syncing);
    btnSync->setEnabled(!syncing);
}

void inputShortReplyView::tapSyc() {
    Log::info(QStringLiteral("用户同步快捷短语"));
    if (needDownload_) {
        actionSycShortReply();
    } else {
        tapAddShort();
    }
}

void inputShortReplyView::tapSycnAgain() {
    Log::info(QStringLiteral("重新同步短语"));
    actionSycShortReply();
}

void inputShortReplyView::actionSycShortReply() {
    if (syncing_) {
        return;
    }
    setSyncing(true);
    QPointer<inputShortReplyView> self(this);
    ChatLogicSync::getQuickReply([self](int result) {
        if (!self) {
            return;
        }
        self->setSyncing(false);
        if (result == ChatLogicSync::QuickReplyFailed) {
            CDQWProgressHUD::showCustomerViewWithText(QStringLiteral("下载失败"), 1);
            return;
        }
        self->isDownloaded_ = true;
        self->reloadShortsData();
    });
}

void inputShortReplyView::tapEdit() {
    Log::info(QStringLiteral("编辑短语"));
    openEditor(QStringLiteral("EditShortRplyController"));
}

void inputShortReplyView::tapAddShort() {
    Log::info(QStringLiteral("短语-添加短语"));
    openEditor(QStringLiteral("AddShortController"));
}

void inputShortReplyView::openEditor(const QString& identifier) {
    ViewController* screen = Storyboard::instantiate(QStringLiteral("Main"), identifier);
    auto* editor = dynamic_cast<ShortReplyEditor*>(screen);
    AppShell* shell = AppShell::shared();
    if (!editor || !shell) {
        Log::info(QStringLiteral("error: the screen %1 cannot be opened").arg(identifier));
        delete screen;
        return;
    }
    editor->setInputShortView(this);
    shell->currentNavPush(screen);
}

// ---- Edit and delete ----

QString inputShortReplyView::phraseRefusal(const QString& text) {
    if (NSString_Extensions::isEmptyString(text)) {
        return QStringLiteral("快捷短语无效");
    }
    if (text.size() > kMaxPhraseLength) {
        return QStringLiteral("快捷短语长度不能超过700字");
    }
    return QString();
}

QString inputShortReplyView::groupNameRefusal(const QString& text) {
    if (NSString_Extensions::isEmptyString(text)) {
        return QStringLiteral("快捷短语分组名无效");
    }
    if (text.size() > kMaxGroupNameLength) {
        return QStringLiteral("分组名不能超过20");
    }
    return QString();
}

void inputShortReplyView::editCell(const IndexPath& indexPath) {
    const Row* found = rowAt(indexPath);
    if (!found || !isEditable(*found)) {
        return;
    }
    const Row row = *found;
    const QString text =
        row.isGroup ? row.group.name.value_or(QString()) : row.phrase.text.value_or(QString());
    FullScreenInputView* dialog = FullScreenInputView::sharedFullScreenInputView();
    QPointer<inputShortReplyView> self(this);
    dialog->showInputWithTitle(
        QStringLiteral("编辑"), QStringLiteral("保存"), text,
        [self, row, dialog] {
            const QString entered = dialog->inputText->toPlainText();
            if (!self) {
                return;
            }
            if (row.isGroup) {
                self->editReplyGroup(row.group, entered);
            } else {
                self->editReply(row.phrase, entered);
            }
        },
        [row](const QString& entered, bool* accept) {
            const QString refusal = row.isGroup ? groupNameRefusal(entered) : phraseRefusal(entered);
            if (!refusal.isEmpty()) {
                CDQWProgressHUD::showAutoDissmissHUDByText(refusal);
                *accept = false;
            }
        },
        {});
}

void inputShortReplyView::editReply(const ShortReplyDB& phrase, const QString& newText) {
    CDQWProgressHUD::showHUDWithText(QStringLiteral("修改中"));
    auto store = UserStore::current();
    const auto group = store ? store->main().get(phrase.ownerGroup) : std::nullopt;
    const qint64 gid = group ? group->groupID.value_or(0) : 0;
    const QString groupName = group ? group->name.value_or(QString()) : QString();
    const store::ObjectId id = phrase.id;
    const SyncAnswers answers = syncAnswers(
        this, "an edited phrase",
        [id, newText](store::WriteContext& w) {
            ShortReplyDB row;
            row.id = id;
            w.set(row, &ShortReplyDB::text, std::optional<QString>(newText));
        },
        QStringLiteral("同步成功"), QStringLiteral("同步失败"), groupName);
    HttpmodifyReply::requestWithText(newText, phrase.phaseId.value_or(0), gid, answers.accepted,
                                     answers.refused);
}

void inputShortReplyView::editReplyGroup(const ShortReplyGroupDB& group, const QString& newText) {
    CDQWProgressHUD::showHUDWithText(QStringLiteral("修改中"));
    const store::ObjectId id = group.id;
    const SyncAnswers answers = syncAnswers(
        this, "a renamed group",
        [id, newText](store::WriteContext& w) {
            ShortReplyGroupDB row;
            row.id = id;
            w.set(row, &ShortReplyGroupDB::name, std::optional<QString>(newText));
        },
        QStringLiteral("同步成功"), QStringLiteral("同步失败"), newText);
    HttpmodifyReplyGroup::requestWithText(newText, group.groupID.value_or(0), answers.accepted,
                                          answers.refused);
}

void inputShortReplyView::deleteCell(const IndexPath& indexPath) {
    const Row* found = rowAt(indexPath);
    if (!found || !isEditable(*found)) {
        return;
    }
    const Row row = *found;
    QPointer<inputShortReplyView> self(this);
    AppShell* shell = AppShell::shared();
    QWShopAcitonSheet::showWithTitle(
        row.isGroup ? QStringLiteral("请确认删除此快捷短语分组") : QStringLiteral("请确认删除此快捷短语"),
        QStringLiteral("取消"), QStringLiteral("确定"),
        [self, row] {
            if (!self) {
                return;
            }
            if (row.isGroup) {
                self->deleteGroup(row.group);
            } else {
                self->deleteReply(row.phrase);
            }
        },
        shell && shell->window() ? shell->window() : window());
}

void inputShortReplyView::deleteReply(const ShortReplyDB& phrase) {
    CDQWProgressHUD::showHUDWithText(QStringLiteral("删除中"));
    auto store = UserStore::current();
    const auto group = store ? store->main().get(phrase.ownerGroup) : std::nullopt;
    const qint64 gid = group ? group->groupID.value_or(0) : 0;
    const QString groupName = group ? group->name.value_or(QString()) : QString();
    const store::ObjectId id = phrase.id;
    const SyncAnswers answers = syncAnswers(
        this, "a deleted phrase",
        [id](store::WriteContext& w) {
            ShortReplyDB row;
            row.id = id;
            w.remove(row);
        },
        QStringLiteral("删除成功"), QStringLiteral("删除失败"), groupName);
    HttpDeleteReply::requestWithRid(phrase.phaseId.value_or(0), gid, answers.accepted, answers.refused);
}

void inputShortReplyView::deleteGroup(const ShortReplyGroupDB& group) {
    CDQWProgressHUD::showHUDWithText(QStringLiteral("删除中"));
    const store::ObjectId id = group.id;
    const SyncAnswers answers = syncAnswers(
        this, "a deleted group",
        [id](store::WriteContext& w) {
            w.removeWhere<ShortReplyDB>(store::key(&ShortReplyDB::ownerGroup) ==
                                        store::Ref<ShortReplyGroupDB>(id));
            ShortReplyGroupDB row;
            row.id = id;
            w.remove(row);
        },
        QStringLiteral("删除成功"), QStringLiteral("删除失败"), QString());
    HttpDeleteReplyGroup::requestWithGid(group.groupID.value_or(0), answers.accepted, answers.refused);
}
