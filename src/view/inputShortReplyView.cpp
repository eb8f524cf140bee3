/*
 * Shows the quick replies as a table, or a prompt in its place, and turns taps into calls on the
 * list presenter. The view holds no rows of its own: list_ has them, and its changed signal leads
 * to showState, which picks table or prompt and reloads. Requests run the other way, from a button
 * or row through a small handler to list_. An index path holds good only until the rows change, so
 * handlers look the row up afresh and copy it before anything that may alter the list. isEdit_
 * decides which strip buttons show and whether rows can be edited.
 */
#include "view/inputShortReplyView.h"
#include "LogicManager/Session.h"

#include "DBModel/UserStore.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "UI_Extensions/QWShopAcitonSheet.h"
#include "UI_Extensions/UIViewExpand.h"
#include "platform/log/Log.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "view/AppShell.h"
#include "view/PresenterNotices.h"
#include "view/shortReplyDelegate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Registration and dequeuing must use the same identifier: cellForRowAtIndexPath casts what it
// gets to ShortCell without a check.
const QString kCellId = QStringLiteral("ShortCell");

// The grey disabled colour matters for the sync button, which syncingChanged disables while a
// synchronisation runs.
QPushButton* stripButton(const QString& title, const char* name, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setObjectName(QLatin1String(name));
    button->setFont(Theme::font(14));
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton{color:#0073E4;border:none;background:transparent;}"
                                         "QPushButton:disabled{color:#999999;}"));
    return button;
}

} // namespace

// session_ is declared before list_ in the class, so the list is built from the filled member;
// with the two declarations swapped it would read a session_ not yet constructed. The widgets come
// next, then the connections, and the first load comes near the end because showState touches the
// labels, the table and the strip.
inputShortReplyView::inputShortReplyView(std::shared_ptr<Session> session, QWidget* parent)
    : QWidget(parent), session_(std::move(session)), list_(new QuickReplyList(session_)) {
    showPresenterNotices(*list_, this);
    setObjectName(QStringLiteral("inputShortReplyView"));
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // The selector names the class, so the grey does not spread to the child widgets.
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
    // The stretches above and below keep the two lines and the button centred vertically in the
    // prompt.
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

    // Table and prompt both have stretch 1 and take turns in the same place: showState leaves one
    // of them hidden, and the other gets the whole height above the strip.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(shortTable, 1);
    layout->addWidget(viewEmpty, 1);
    layout->addWidget(viewBottom);

    // btnSyc is the prompt's button and may synchronise or add a phrase; btnSync sits in the strip
    // and asks for a synchronisation whatever is stored.
    connect(btnSyc, &QPushButton::clicked, this, &inputShortReplyView::tapSyc);
    connect(btnSync, &QPushButton::clicked, this, &inputShortReplyView::tapSycnAgain);
    connect(btnEdit, &QPushButton::clicked, this, &inputShortReplyView::tapEdit);
    connect(btnAddShort, &QPushButton::clicked, this, &inputShortReplyView::tapAddShort);

    connect(list_.get(), &QuickReplyList::changed, this, &inputShortReplyView::showState);
    connect(list_.get(), &QuickReplyList::syncingChanged, this, &inputShortReplyView::syncingChanged);
    // delegate_ is read when the signal arrives, so a delegate set after construction is served.
    // During the constructor's own load it is still null and nobody is told.
    connect(list_.get(), &QuickReplyList::reloaded, this, [this](const QString& groupName) {
        if (delegate_) {
            delegate_->reloadReply(groupName);
        }
    });

    shortTable->hide();
    viewBottom->hide();
    reloadShortsData();
    setEdit(false);
}

// Outside edit mode the strip offers synchronising and editing, in edit mode just adding. The
// reload is needed because cellForRowAtIndexPath reads isEdit_ when it gives a cell its delegate.
void inputShortReplyView::setEdit(bool edit) {
    isEdit_ = edit;
    btnSync->setVisible(!edit);
    btnEdit->setVisible(!edit);
    btnAddShort->setVisible(edit);
    reloadTable();
}

bool inputShortReplyView::isEmptyState() const {
    // isHidden reports the explicit hide and show of the prompt itself. isVisible would also be
    // false while the panel around it is not on screen, and the answer would then be wrong.
    return !viewEmpty->isHidden();
}

void inputShortReplyView::reloadShortsData(const QString& groupName) {
    list_->openOnly(groupName);
    // Called directly, so the view is brought up to date here without relying on a signal from
    // list_.
    showState();
}

void inputShortReplyView::showState() {
    switch (list_->shown()) {
    case QuickReplyList::Shown::NothingYet:
        // The first line is cleared because an earlier FirstUse state may have left its text
        // there.
        label1->setText(QString());
        label2->setText(QStringLiteral("您还未设置快捷短语，快来添加吧"));
        btnSyc->setText(QStringLiteral("添加快捷短语"));
        break;
    case QuickReplyList::Shown::FirstUse:
        label1->setText(QStringLiteral("您是第一次使用Morvek,"));
        label2->setText(QStringLiteral("需要手动同步一次快捷短语"));
        btnSyc->setText(QStringLiteral("开始同步"));
        break;
    case QuickReplyList::Shown::List:
        break;
    }
    // The strip goes with the table, so while the prompt shows, its own button is the one way on.
    // In the List state the labels keep their old texts, unseen inside the hidden prompt.
    const bool empty = list_->shown() != QuickReplyList::Shown::List;
    shortTable->setVisible(!empty);
    viewBottom->setVisible(!empty);
    viewEmpty->setVisible(empty);
    reloadTable();
}

void inputShortReplyView::reloadTable() {
    // The highlighted cell is forgotten before the reload, since afterwards the same cell object
    // may stand for another row.
    lastOperatorCell_ = nullptr;
    shortTable->hideEditActions();
    shortTable->reloadData();
}

int inputShortReplyView::numberOfRowsInSection(TableView*, int) {
    return int(list_->rows().size());
}

int inputShortReplyView::heightForRowAtIndexPath(TableView*, const IndexPath&) {
    return ShortCell::kHeight;
}

// Fills a dequeued cell from the row at the path. A path outside the rows returns the cell
// unfilled, a missing name or text is shown as empty, and a missing isFold counts as false.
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
    // Both fields are written in either case because cells are reused: a cell that last served an
    // editable row would otherwise keep that row's path and go on reporting to this view.
    const bool editable = isEdit_ && QuickReplyList::isEditable(*row);
    cell->cellDelegate = editable ? this : nullptr;
    cell->indexPath = editable ? indexPath : IndexPath();
    return cell;
}

// Gives the two swipe actions for an editable row in edit mode and an empty list otherwise. Asking
// for the actions also has an effect: a phrase row is highlighted through swipeCell.
QList<TableRowAction> inputShortReplyView::editActionsForRowAtIndexPath(TableView*,
                                                                        const IndexPath& indexPath) {
    const Row* row = rowAt(indexPath);
    if (!isEdit_ || !row || !QuickReplyList::isEditable(*row)) {
        return {};
    }
    swipeCell(indexPath);
    // The table keeps the handlers after this method returns, so they hold a guarded pointer and
    // do nothing once the panel is gone.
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

// Keeps at most one cell coloured by whitening the previous one first. If the table has no cell
// for the path, the cast gives null and nothing is highlighted.
void inputShortReplyView::highlight(const IndexPath& indexPath, const QColor& color) {
    clearHighlight();
    lastOperatorCell_ = qobject_cast<ShortCell*>(shortTable->cellForRowAtIndexPath(indexPath));
    if (lastOperatorCell_) {
        lastOperatorCell_->setContentColor(color);
    }
}

void inputShortReplyView::clearHighlight() {
    if (lastOperatorCell_) {
        lastOperatorCell_->setContentColor(Qt::white);
    }
    lastOperatorCell_ = nullptr;
}

void inputShortReplyView::didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) {
    const Row* found = rowAt(indexPath);
    if (!found) {
        return;
    }
    // A copy, because the delegate or the toggle below may change the list and leave the pointer
    // dangling.
    const Row row = *found;
    if (!row.isGroup) {
        // The phrase is passed on in edit mode too; just the highlight is left out there. The
        // delegate is told before the row is coloured, since a clearHighlight or reloadTable that
        // it calls would wipe the colour again.
        if (delegate_) {
            delegate_->selectShortReply(row.phrase.text.value_or(QString()));
        }
        if (!isEdit_) {
            highlight(indexPath, kTapColor);
        }
        tableView->deselectRowAtIndexPath(indexPath, false);
        return;
    }
    // Deselected before the toggle, while the path still matches the rows the table shows.
    tableView->deselectRowAtIndexPath(indexPath, false);
    list_->toggle(indexPath.row);
}

// Group rows are skipped, so opening their actions leaves an earlier highlight as it is.
void inputShortReplyView::swipeCell(const IndexPath& indexPath) {
    const Row* row = rowAt(indexPath);
    if (row && !row->isGroup) {
        highlight(indexPath, kSwipeColor);
    }
}

// ---- Synchronisation and navigation ----

void inputShortReplyView::syncingChanged(bool syncing) {
    // Both buttons are switched together, because the panel can change between prompt and list
    // while a synchronisation runs.
    btnSyc->setEnabled(!syncing);
    btnSync->setEnabled(!syncing);
}

void inputShortReplyView::tapSyc() {
    Log::info(QStringLiteral("用户同步快捷短语"));
    // The choice rests on the list's state and not on the button's text: something still to
    // download means synchronise, otherwise the tap adds a phrase.
    if (list_->needDownload()) {
        actionSycShortReply();
    } else {
        tapAddShort();
    }
}

void inputShortReplyView::tapSycnAgain() {
    Log::info(QStringLiteral("重新同步短语"));
    actionSycShortReply();
}

// Does nothing without a session. Otherwise it just starts the work; progress and result arrive
// through the signals connected in the constructor.
void inputShortReplyView::actionSycShortReply() {
    if (session_) {
        list_->sync();
    }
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
    AppShell* shell = AppShell::shared();
    // Both the screen and the shell are needed. A screen made without a shell to push it is
    // deleted here, and deleting a null screen has no effect.
    if (!screen || !shell) {
        Log::info(QStringLiteral("error: the screen %1 cannot be opened").arg(identifier));
        delete screen;
        return;
    }
    shell->currentNavPush(screen);
}

// ---- Edit and delete ----

void inputShortReplyView::editCell(const IndexPath& indexPath) {
    const Row* found = rowAt(indexPath);
    if (!found || !QuickReplyList::isEditable(*found)) {
        return;
    }
    // The dialog stays open while the list may change, so both handlers work on this copy and not
    // on the index path, which could by then mean another row.
    const Row row = *found;
    const QString text =
        row.isGroup ? row.group.name.value_or(QString()) : row.phrase.text.value_or(QString());
    FullScreenInputView* dialog = FullScreenInputView::sharedFullScreenInputView();
    QPointer<inputShortReplyView> self(this);
    dialog->showInputWithTitle(
        QStringLiteral("编辑"), QStringLiteral("保存"), text,
        [self, row, dialog] {
            const QString entered = dialog->inputText->toPlainText();
            // If the panel went away while the dialog was open, the entered text is dropped.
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
            // An empty refusal means the text is acceptable. The flag is written only on refusal,
            // so otherwise it keeps the value the dialog gave it. The check needs the row's kind
            // but not the panel.
            const QString refusal = row.isGroup ? QuickReplyList::groupNameRefusal(entered)
                                                : QuickReplyList::phraseRefusal(entered);
            if (!refusal.isEmpty()) {
                CDQWProgressHUD::showAutoDissmissHUDByText(refusal);
                *accept = false;
            }
        },
        {});
}

void inputShortReplyView::editReply(const ShortReplyDB& phrase, const QString& newText) {
    list_->editPhrase(phrase, newText);
}

void inputShortReplyView::editReplyGroup(const ShortReplyGroupDB& group, const QString& newText) {
    list_->renameGroup(group, newText);
}

void inputShortReplyView::deleteCell(const IndexPath& indexPath) {
    const Row* found = rowAt(indexPath);
    if (!found || !QuickReplyList::isEditable(*found)) {
        return;
    }
    // Copied for the same reason as in editCell: the confirmation must delete the row that was
    // asked about, even if the rows have moved since.
    const Row row = *found;
    QPointer<inputShortReplyView> self(this);
    // Nothing is deleted until the confirm handler runs. The sheet is shown over the platform
    // window when there is one, else over the widget's own top-level window.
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
        Window::of(this) ? static_cast<QWidget*>(Window::of(this)) : window());
}

void inputShortReplyView::deleteReply(const ShortReplyDB& phrase) {
    list_->deletePhrase(phrase);
}

void inputShortReplyView::deleteGroup(const ShortReplyGroupDB& group) {
    list_->deleteGroup(group);
}
