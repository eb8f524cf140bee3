/*
 * Builds a fixed table of settings over three stored replies and keeps its rows in step with the
 * store. Switches and labels are made once, hidden, in the constructor and move into their cells
 * when the table first asks for them. A tap on a switch or a confirmed text goes to replies_ at
 * once, while initData carries the stored values back into the widgets. Section numbers double as
 * reply indexes, so one number picks the row, the widget and the stored reply.
 */
#include "viewController/autoreply/QwShopReplyViewController.h"
#include "Facade/CurrentSession.h"
#include "LogicManager/Session.h"

#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "UI_Extensions/QWBaseController.h"
#include "platform/log/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Theme.h"
#include "view/PresenterNotices.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace {

const QString kEditShortTitle = QStringLiteral("快捷短语");

} // namespace

QwShopReplyViewController::QwShopReplyViewController(QWidget* parent)
    : QWBaseTableController(parent), replies_(new AutoReplies(CurrentSession::current())) {
    setTitle(QStringLiteral("自动回复"));
    setHidesBottomBarWhenPushed(true);
    // Made here rather than with the cells, so initData can fill all of them even while the table
    // has not yet asked for some rows.
    switchFirst = new Switch(this);
    switchLeave = new Switch(this);
    switchHuangup = new Switch(this);
    labelFirst = new QLabel(this);
    labelLeave = new QLabel(this);
    labelHuangup = new QLabel(this);
    const QList<std::pair<QCheckBox*, const char*>> switches{
        {switchFirst, "switchFirst"}, {switchLeave, "switchLeave"}, {switchHuangup, "switchHuangup"}};
    for (const auto& [box, name] : switches) {
        box->setObjectName(QLatin1String(name));
        // Hidden until makeCell gives it a row; otherwise it would show at the screen's own top
        // left corner.
        box->hide();
    }
    const QList<std::pair<QLabel*, const char*>> labels{
        {labelFirst, "labelFirst"}, {labelLeave, "labelLeave"}, {labelHuangup, "labelHuangup"}};
    for (const auto& [label, name] : labels) {
        label->setObjectName(QLatin1String(name));
        label->setFont(Theme::font(15));
        label->setWordWrap(false);
        label->setTextFormat(Qt::PlainText);
        // A long reply is cut at the row's edge instead of widening the row.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->hide();
    }
    // Connected to clicked, which setChecked does not emit: initData can refresh the boxes without
    // writing the values back to the store.
    connect(switchFirst, &QCheckBox::clicked, this, &QwShopReplyViewController::changeFirst);
    connect(switchLeave, &QCheckBox::clicked, this, &QwShopReplyViewController::changeLeave);
    connect(switchHuangup, &QCheckBox::clicked, this, &QwShopReplyViewController::changeHung);
    showPresenterNotices(*replies_, this);
}

void QwShopReplyViewController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("QwShopReplyVC"),
                               [] { return new QwShopReplyViewController(); });
}

void QwShopReplyViewController::viewDidLoad() {
    tableView()->reloadData();
    initData();
}

int QwShopReplyViewController::numberOfSectionsInTableView(TableView*) {
    return 4;
}

// Section 0 has only the link to the short phrases; in the others row 0 is the switch and row 1
// the text.
int QwShopReplyViewController::numberOfRowsInSection(TableView*, int section) {
    return section == 0 ? 1 : 2;
}

QString QwShopReplyViewController::titleForHeaderInSection(TableView*, int section) {
    switch (section) {
    case First:
        return QStringLiteral("首次接待自动回复");
    case Leave:
        return QStringLiteral("离开时自动回复");
    case Huang:
        return QStringLiteral("挂起时自动回复");
    }
    return QString();
}

TableViewCell* QwShopReplyViewController::cellForRowAtIndexPath(TableView* table,
                                                                const IndexPath& indexPath) {
    // A static table: each row keeps its one cell (and the outlets in it) for good.
    const QString identifier = QStringLiteral("reply-%1-%2").arg(indexPath.section).arg(indexPath.row);
    // The name is unique to a position, for example "reply-2-1" for the text row of section 2, so
    // a cell found under it already holds the right widget. makeCell must build the name in the
    // same way.
    if (TableViewCell* cell = table->dequeueReusableCellWithIdentifier(identifier)) {
        return cell;
    }
    return makeCell(indexPath);
}

TableViewCell* QwShopReplyViewController::makeCell(const IndexPath& indexPath) {
    auto* cell = new TableViewCell(QStringLiteral("reply-%1-%2").arg(indexPath.section).arg(indexPath.row));
    if (indexPath.section == 0) {
        cell->textLabel()->setText(kEditShortTitle);
        cell->setAccessoryType(TableViewCell::Accessory::DisclosureIndicator);
        return cell;
    }
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(15, 0, 30, 0);
    if (indexPath.row == 0) {
        cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
        QCheckBox* box = switchOf(indexPath.section);
        // Changing the parent hides a widget, hence the show() after it. There is one widget per
        // reply, so building a second cell for the same row would take it out of the first.
        box->setParent(cell);
        box->show();
        layout->addWidget(box);
        layout->addStretch();
    } else {
        QLabel* label = labelOf(indexPath.section);
        label->setParent(cell);
        label->show();
        layout->addWidget(label);
        cell->setAccessoryType(TableViewCell::Accessory::DisclosureIndicator);
    }
    return cell;
}

// Answers null outside the three replies, and callers use the result unchecked: pass only sections
// 1 to 3. makeCell returns early for section 0 for this reason.
QCheckBox* QwShopReplyViewController::switchOf(int index) const {
    switch (index) {
    case First:
        return switchFirst;
    case Leave:
        return switchLeave;
    case Huang:
        return switchHuangup;
    }
    return nullptr;
}

QLabel* QwShopReplyViewController::labelOf(int index) const {
    switch (index) {
    case First:
        return labelFirst;
    case Leave:
        return labelLeave;
    case Huang:
        return labelHuangup;
    }
    return nullptr;
}

void QwShopReplyViewController::initData() {
    // Creates the missing rows and turns an empty reply off, as every writer of these rows does.
    if (!replies_->prepare()) {
        Log::info(QStringLiteral("自动回复读取失败"));
    }
    for (int index : {First, Huang, Leave}) {
        const AutoReplies::Reply reply = replies_->reply(index);
        // One line per reply in the list; the dialog shows the text as stored.
        labelOf(index)->setText(QString(reply.msg).replace(u'\n', u' ').replace(u'\r', u' '));
        switchOf(index)->setChecked(reply.on);
    }
}

void QwShopReplyViewController::createRightBtn() {
    if (rightBarItem()) {
        return;
    }
    auto* save = new QPushButton(QStringLiteral("保存"));
    save->setObjectName(QStringLiteral("btnSave"));
    save->setFlat(true);
    connect(save, &QPushButton::clicked, this, &QwShopReplyViewController::btnSave);
    setRightBarItem(save);
}

void QwShopReplyViewController::btnSave() {
    replies_->upload();
}

// The save button appears even when storing fails. Rereading afterwards makes the row show what is
// stored, not what was typed, and updates the switch, which an empty text turns off.
void QwShopReplyViewController::saveReply(const QString& text, int index) {
    createRightBtn();
    if (!replies_->saveText(index, text)) {
        Log::info(QStringLiteral("自动回复保存失败:%1").arg(index));
    }
    initData();
}

void QwShopReplyViewController::changeSwitch(int index, bool on) {
    createRightBtn();
    const QString msg = replies_->reply(index).msg;
    // Stored as switched, unless there is no text yet: then the dialog asks for one first.
    if (!replies_->setSwitch(index, on)) {
        Log::info(QStringLiteral("自动回复保存失败:%1").arg(index));
    }
    // Turning a reply off never opens the dialog, whether it has text or not.
    if (on && msg.isEmpty()) {
        openInput(index);
    }
}

void QwShopReplyViewController::openInput(int index) {
    // The dialog is shared and can outlive this screen, so the callbacks that need the screen hold
    // a guarded pointer and do nothing once it is gone.
    QPointer<QwShopReplyViewController> self(this);
    FullScreenInputView* dialog = FullScreenInputView::sharedFullScreenInputView();
    dialog->showInputWithTitle(
        QStringLiteral("设置"), QStringLiteral("确认"), replies_->reply(index).msg,
        [self, index, dialog] {
            if (self) {
                self->saveReply(dialog->inputText->toPlainText(), index);
            }
        },
        [](const QString& text, bool* accept) {
            const QString refusal = AutoReplies::refusalOf(text);
            if (!refusal.isEmpty()) {
                CDQWProgressHUD::showAutoDissmissHUDByText(refusal);
                *accept = false;
            }
        },
        [self] {
            if (self) {
                self->initData();
            }
        });
}

void QwShopReplyViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    table->deselectRowAtIndexPath(indexPath);
    if (indexPath.section == 0) {
        ViewController* edit =
            Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("EditShortRplyController"));
        // With no such screen registered, an empty page with the same title opens instead.
        if (!edit) {
            edit = new QWBaseController();
            edit->setTitle(kEditShortTitle);
        }
        if (NavigationController* nav = navigationController()) {
            nav->pushViewController(edit, true);
        } else {
            // Nothing else has taken the new page when there is no navigation controller, so it is
            // deleted here.
            delete edit;
        }
        return;
    }
    // Only the box itself switches; a tap elsewhere in its row has no effect.
    if (indexPath.row == 0) {
        return;
    }
    openInput(indexPath.section);
}
