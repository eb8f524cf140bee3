/*
 * Takes a new quick-reply phrase, lets the agent choose or add its group, and stores it through
 * list_. reloadPicker copies the groups into shortGroups_, and selectGroup_ is an index into that
 * copy, which the picker, chooseGroup and save all share. lastAddGroup_ carries a group's name
 * into the next reload, which selects that group: first the default one, later one just added. The
 * save button comes and goes through textChanged.
 */
#include "viewController/quickreply/AddShortController.h"
#include "Facade/CurrentSession.h"
#include "LogicManager/Session.h"

#include "DBModel/UserStore.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "UI_Extensions/UIViewExpand.h"
#include "Utility/NSString_Extensions.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PickerSheet.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "view/PresenterNotices.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

AddShortController::AddShortController(QWidget* parent)
    : QWBaseController(parent), list_(new QuickReplyList(CurrentSession::current())) {
    showPresenterNotices(*list_, this);
    setHidesBottomBarWhenPushed(true);
    textInput = new QPlainTextEdit(this);
    textInput->setObjectName(QStringLiteral("textInput"));
    textInput->setFont(Theme::font(15));
    textInput->setPlaceholderText(QStringLiteral("请输入快捷短语"));
    // Key presses go to the text field first; the filter lets eventFilter see them before a line
    // break is inserted.
    textInput->installEventFilter(this);
    btnGroup = new QPushButton(this);
    btnGroup->setObjectName(QStringLiteral("btnGroup"));
    btnGroup->setFont(Theme::font(15));
    // Only displays the chosen group's name; the picker opens from btnChooseGroup.
    btnGroup->setEnabled(false);
    btnGroup->setStyleSheet(QStringLiteral("QPushButton{color:#333333;border:none;text-align:left;}"));
    btnChooseGroup = new QPushButton(QStringLiteral("选择分组"), this);
    btnChooseGroup->setObjectName(QStringLiteral("btnChooseGroup"));
    btnChooseGroup->setFont(Theme::font(15));
    btnAddGroup = new QPushButton(QStringLiteral("添加分组"), this);
    btnAddGroup->setObjectName(QStringLiteral("btnAddGroup"));
    btnAddGroup->setFont(Theme::font(15));
    connect(textInput, &QPlainTextEdit::textChanged, this, &AddShortController::textChanged);
    connect(btnChooseGroup, &QPushButton::clicked, this, &AddShortController::tapGroup);
    connect(btnAddGroup, &QPushButton::clicked, this, &AddShortController::tapAddGroup);
}

void AddShortController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("AddShortController"),
                               [] { return new AddShortController(); });
}

void AddShortController::viewDidLoad() {
    setTitle(QStringLiteral("编辑快捷短语"));
    setStyleSheet(QStringLiteral("AddShortController{background:#F2F2F2;}"));
    setAttribute(Qt::WA_StyledBackground);
    UIViewExpand::showLayer(textInput);
    textInput->setPlainText(QString());

    auto* groupLabel = new QLabel(QStringLiteral("所属分组："), this);
    groupLabel->setFont(Theme::font(15));
    auto* groupRow = new QHBoxLayout();
    groupRow->addWidget(groupLabel);
    groupRow->addWidget(btnGroup, 1);
    groupRow->addWidget(btnChooseGroup);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(textInput);
    textInput->setFixedHeight(140);
    layout->addLayout(groupRow);
    layout->addWidget(btnAddGroup, 0, Qt::AlignLeft);
    layout->addStretch();

    // The first group marked defaultInsert is to be preselected. Its name has to be in
    // lastAddGroup_ before reloadPicker runs, as that is where the name is used up.
    for (const ShortReplyGroupDB& group : list_->groups()) {
        if (group.defaultInsert.value_or(false)) {
            lastAddGroup_ = group.name.value_or(QString());
            break;
        }
    }
    reloadPicker();
    btnAddGroup->setStyleSheet(QStringLiteral("QPushButton{color:rgb(51,102,153);border:none;}"));
}

bool AddShortController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == textInput && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // A line break ends editing instead of going into the phrase.
            textInput->clearFocus();
            // True stops the event here, so the text field never gets the key.
            return true;
        }
    }
    return QWBaseController::eventFilter(watched, event);
}

// Saving needs both a text and a group to put it in. This runs on each edit and also at the end of
// reloadPicker, because the groups may change while the text does not.
void AddShortController::textChanged() {
    if (!textInput->toPlainText().isEmpty() && !shortGroups_.empty()) {
        addRightButton();
    } else {
        removeRightButton();
    }
}

void AddShortController::addRightButton() {
    // textChanged calls this for every edit, so a button already in the bar is kept instead of
    // being replaced at each keystroke.
    if (rightBarItem()) {
        return;
    }
    auto* button = new QPushButton(QStringLiteral("保存"));
    button->setObjectName(QStringLiteral("btnSave"));
    button->setFixedSize(45, 27);
    button->setFont(Theme::font(16));
    button->setStyleSheet(QStringLiteral("QPushButton{background:white;color:black;}"));
    UIViewExpand::showLayer(button);
    connect(button, &QPushButton::clicked, this, &AddShortController::save);
    setRightBarItem(button);
}

void AddShortController::removeRightButton() {
    setRightBarItem(nullptr);
}

void AddShortController::reloadPicker() {
    shortGroups_ = list_->groups();
    // Keeps the index inside the new list: with three groups left, 3 becomes 0. With no groups it
    // is 0 as well, which save and chooseGroup still refuse because 0 is not below the size.
    if (selectGroup_ >= int(shortGroups_.size())) {
        selectGroup_ = 0;
    }
    QPointer<AddShortController> self(this);
    dispatch::runOnMain([self] {
        if (!self) {
            return;
        }
        const QString wanted = self->lastAddGroup_;
        // Cleared so that the name steers one reload only and a later one does not jump back to
        // it.
        self->lastAddGroup_.clear();
        if (!wanted.isEmpty()) {
            // Turns the name into an index: with groups "A" and "B" and "B" wanted, i stops at 1,
            // selectGroup_ becomes 1 and the label reads "B". If two groups share the name, the
            // first wins.
            for (size_t i = 0; i < self->shortGroups_.size(); ++i) {
                if (self->shortGroups_[i].name.value_or(QString()) == wanted) {
                    self->chooseGroup(int(i));
                    break;
                }
            }
        } else if (!self->shortGroups_.empty()) {
            self->btnGroup->setText(self->shortGroups_.front().name.value_or(QString()));
        }
        // A first group may have just arrived for a text typed earlier, in which case the save
        // button has to appear now.
        self->textChanged();
    });
}

void AddShortController::chooseGroup(int index) {
    // The index can come from a picker opened before the groups were reloaded, so it is checked
    // against the present list; one out of range leaves the selection alone.
    if (index < 0 || index >= int(shortGroups_.size())) {
        return;
    }
    selectGroup_ = index;
    btnGroup->setText(shortGroups_[size_t(index)].name.value_or(QString()));
}

void AddShortController::tapGroup() {
    QStringList names;
    // A group without a name still adds an empty entry. Skipping it would shift the entries after
    // it, and the picker's index would then point at the wrong group in shortGroups_.
    for (const ShortReplyGroupDB& group : shortGroups_) {
        names.append(group.name.value_or(QString()));
    }
    QPointer<AddShortController> self(this);
    picker_ = PickerSheet::strings(QStringLiteral("选择分组"), names, selectGroup_, [self](int index) {
        if (self) {
            self->chooseGroup(index);
        }
    });
    picker_->show(window());
}

// Returns the text to show for a name that cannot be used, or an empty string for one that can.
// The checks run from empty to too long to already taken, and the first that fails decides the
// text.
QString AddShortController::groupNameRefusal(const QString& name,
                                             const std::vector<ShortReplyGroupDB>& groups) {
    if (NSString_Extensions::isEmptyString(name)) {
        return QStringLiteral("请输入分组名称");
    }
    // A name of exactly kMaxGroupNameLength passes. size() counts UTF-16 units, so an emoji
    // outside the basic plane counts as two.
    if (name.size() > kMaxGroupNameLength) {
        return QStringLiteral("分组名不能超过20");
    }
    for (const ShortReplyGroupDB& group : groups) {
        // The match is exact and case-sensitive: "Sales" and "sales" are two groups.
        if (group.name.value_or(QString()) == name) {
            return QStringLiteral("分组已存在");
        }
    }
    return QString();
}

void AddShortController::tapAddGroup() {
    Log::info(QStringLiteral("短语-加组"));
    FullScreenInputView* dialog = FullScreenInputView::sharedFullScreenInputView();
    QPointer<AddShortController> self(this);
    dialog->showInputWithTitle(
        QStringLiteral("添加分组"), QStringLiteral("保存"), QString(),
        [self, dialog] {
            const QString name = dialog->inputText->toPlainText();
            if (self) {
                self->addGroupNameToSer(name);
            }
        },
        [self, dialog](const QString& name, bool* accept) {
            // Compares with the groups held when the name is checked, not those from when the
            // dialog opened. If the screen is gone there is no refusal, and the save callback
            // above then adds nothing.
            const QString refusal = self ? groupNameRefusal(name, self->shortGroups_) : QString();
            // An accepted name leaves *accept as the dialog set it; only a refusal writes to it.
            if (refusal.isEmpty()) {
                return;
            }
            *accept = false;
            if (refusal == QStringLiteral("分组已存在")) {
                dispatch::runOnMain([dialog, refusal] { dialog->showAlertText(refusal, {}); });
            } else {
                dialog->showAlertText(refusal, {});
            }
        },
        {});
}

void AddShortController::addGroupNameToSer(const QString& name) {
    QPointer<AddShortController> self(this);
    list_->addGroup(name, [self, name](bool stored) {
        // The name is set before the reload so that the new group becomes the selected one. If
        // storing fails, the groups and the selection stay as they were.
        if (self && stored) {
            self->lastAddGroup_ = name;
            self->reloadPicker();
        }
    });
}

void AddShortController::save() {
    // Also covers an empty list, where no index is valid, so the access below stays in range.
    if (selectGroup_ < 0 || selectGroup_ >= int(shortGroups_.size())) {
        Log::info(QStringLiteral("error: no quick-reply group to add the phrase to"));
        return;
    }
    QPointer<AddShortController> self(this);
    list_->addPhrase(textInput->toPlainText(), shortGroups_[size_t(selectGroup_)], [self](bool stored) {
        // After a failure the screen stays open with its text and group, so the agent can save
        // again.
        if (!stored) {
            return;
        }
        // After the reply's own work: the screen goes once the answer is handled.
        dispatch::runOnMain([self] {
            // Checked here, inside the block, because the screen may have been closed between the
            // answer and this step.
            if (self && self->navigationController()) {
                self->navigationController()->popViewControllerAnimated(true);
            }
        });
    });
}
