#include "viewController/quickreply/AddShortController.h"

#include "DBModel/ShopDB.h"
#include "DBModel/ShortReplyDB.h"
#include "DBModel/UserStore.h"
#include "ExternalLib/Obx/Class/ToolKits.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "UI_Extensions/UIViewExpand.h"
#include "Utility/NSDictionary_Extend.h"
#include "Utility/NSString_Extensions.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PickerSheet.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "request/HttpReplyRequests.h"
#include "view/inputShortReplyView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Marks the shop as one whose agent has quick replies.
void markShopHasShortReply() {
    auto store = UserStore::current();
    if (!store || !store->write([](store::WriteContext& w) {
            ShopDB shop = w.firstOrCreate<ShopDB>();
            w.set(shop, &ShopDB::hasShortReply, std::optional<bool>(true));
        })) {
        Log::info(QStringLiteral("error: the shop's quick-reply mark not saved"));
    }
}

} // namespace

AddShortController::AddShortController(QWidget* parent) : QWBaseController(parent) {
    setHidesBottomBarWhenPushed(true);
    textInput = new QPlainTextEdit(this);
    textInput->setObjectName(QStringLiteral("textInput"));
    textInput->setFont(Theme::font(15));
    textInput->setPlaceholderText(QStringLiteral("请输入快捷短语"));
    textInput->installEventFilter(this);
    btnGroup = new QPushButton(this);
    btnGroup->setObjectName(QStringLiteral("btnGroup"));
    btnGroup->setFont(Theme::font(15));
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

    if (auto store = UserStore::current()) {
        if (auto group = store->main().first<ShortReplyGroupDB>(
                store::key(&ShortReplyGroupDB::defaultInsert) == true)) {
            lastAddGroup_ = group->name.value_or(QString());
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
            return true;
        }
    }
    return QWBaseController::eventFilter(watched, event);
}

void AddShortController::textChanged() {
    if (!textInput->toPlainText().isEmpty() && !shortGroups_.empty()) {
        addRightButton();
    } else {
        removeRightButton();
    }
}

void AddShortController::addRightButton() {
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
    shortGroups_.clear();
    if (auto store = UserStore::current()) {
        shortGroups_ = store->main().fetch<ShortReplyGroupDB>({}, {store::asc(&ShortReplyGroupDB::groupID)});
    }
    if (selectGroup_ >= int(shortGroups_.size())) {
        selectGroup_ = 0;
    }
    QPointer<AddShortController> self(this);
    dispatch::runOnMain([self] {
        if (!self) {
            return;
        }
        const QString wanted = self->lastAddGroup_;
        self->lastAddGroup_.clear();
        if (!wanted.isEmpty()) {
            for (size_t i = 0; i < self->shortGroups_.size(); ++i) {
                if (self->shortGroups_[i].name.value_or(QString()) == wanted) {
                    self->chooseGroup(int(i));
                    break;
                }
            }
        } else if (!self->shortGroups_.empty()) {
            self->btnGroup->setText(self->shortGroups_.front().name.value_or(QString()));
        }
        self->textChanged();
    });
}

void AddShortController::chooseGroup(int index) {
    if (index < 0 || index >= int(shortGroups_.size())) {
        return;
    }
    selectGroup_ = index;
    btnGroup->setText(shortGroups_[size_t(index)].name.value_or(QString()));
}

void AddShortController::tapGroup() {
    QStringList names;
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

QString AddShortController::groupNameRefusal(const QString& name,
                                             const std::vector<ShortReplyGroupDB>& groups) {
    if (NSString_Extensions::isEmptyString(name)) {
        return QStringLiteral("请输入分组名称");
    }
    if (name.size() > kMaxGroupNameLength) {
        return QStringLiteral("分组名不能超过20");
    }
    for (const ShortReplyGroupDB& group : groups) {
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
            const QString refusal = self ? groupNameRefusal(name, self->shortGroups_) : QString();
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
    CDQWProgressHUD::showHUDWithText(QStringLiteral("添加中"));
    QPointer<AddShortController> self(this);
    HttpAddReplysGroup::requestWithGroupName(
        name,
        [self, name](const QJsonValue& reply) {
            CDQWProgressHUD::hideHUD();
            const QJsonObject body = getDicElementForKey(reply.toObject(), QStringLiteral("body"));
            ShortReplyGroupDB group;
            group.name = name;
            group.groupID = getIntegerElementForKey(body, QStringLiteral("groupid"));
            group.tmpId = ToolKits::guid();
            auto store = UserStore::current();
            if (!store || !store->write([&](store::WriteContext& w) { w.insert(group); })) {
                Log::info(QStringLiteral("error: the new quick-reply group not saved"));
                CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("添加失败"));
                return;
            }
            QPointer<inputShortReplyView> panel = self ? self->inputShortView_ : nullptr;
            dispatch::runOnMain([panel] {
                CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("添加成功"));
                if (panel) {
                    panel->reloadShortsData();
                }
                markShopHasShortReply();
            });
            if (self) {
                self->lastAddGroup_ = name;
                self->reloadPicker();
            }
        },
        [](const std::optional<RequestError>&) {
            CDQWProgressHUD::hideHUD();
            CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("添加失败"));
        });
}

void AddShortController::save() {
    const QString text = textInput->toPlainText();
    if (text.size() > kMaxPhraseLength) {
        CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("快捷短语长度不能超过700字"));
        return;
    }
    if (selectGroup_ < 0 || selectGroup_ >= int(shortGroups_.size())) {
        Log::info(QStringLiteral("error: no quick-reply group to add the phrase to"));
        return;
    }
    CDQWProgressHUD::showHUDWithText(QStringLiteral("保存中"));
    const ShortReplyGroupDB group = shortGroups_[size_t(selectGroup_)];
    QPointer<AddShortController> self(this);
    HttpAddReply::requestWithText(
        text, group.groupID.value_or(0),
        [self, group, text](const QJsonValue& reply) {
            CDQWProgressHUD::hideHUD();
            const QJsonObject body = getDicElementForKey(reply.toObject(), QStringLiteral("body"));
            auto store = UserStore::current();
            const bool saved = store && store->write([&](store::WriteContext& w) {
                w.updateWhere<ShortReplyGroupDB>(
                    store::key(&ShortReplyGroupDB::defaultInsert) == true,
                    {store::assign(&ShortReplyGroupDB::defaultInsert, std::optional<bool>(false))});
                ShortReplyGroupDB chosen = group;
                w.set(chosen, &ShortReplyGroupDB::defaultInsert, std::optional<bool>(true));
                ShortReplyDB phrase;
                phrase.text = text;
                phrase.ownerGroup = store::Ref<ShortReplyGroupDB>(group.id);
                phrase.orderId = getIntegerElementForKey(body, QStringLiteral("order"));
                phrase.phaseId = getIntegerElementForKey(body, QStringLiteral("phaseid"));
                w.insert(phrase);
            });
            if (!saved) {
                Log::info(QStringLiteral("error: the new quick-reply phrase not saved"));
                CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("保存失败"));
                return;
            }
            const QString groupName = group.name.value_or(QString());
            dispatch::runOnMain([self, groupName] {
                CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("保存成功"));
                if (self && self->inputShortView_) {
                    self->inputShortView_->reloadShortsData(groupName);
                }
                markShopHasShortReply();
                if (self && self->navigationController()) {
                    self->navigationController()->popViewControllerAnimated(true);
                }
            });
        },
        [](const std::optional<RequestError>&) {
            CDQWProgressHUD::hideHUD();
            CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("保存失败"));
        });
}
