#include "viewController/Chat/ChatViewController.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/MessageExtendInfoDB.h"
#include "DBModel/MessageTipDB.h"
#include "DBModel/PluginDB.h"
#include "DBModel/UserStore.h"
#include "LogicManager/AppShell.h"
#include "LogicManager/ChatLogic.h"
#include "LogicManager/ChatLogicSync.h"
#include "LogicManager/LogicManager.h"
#include "LogicManager/SystemSetting.h"
#include "LogicManager/UserDefaulManager.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "UI_Extensions/QWShopAcitonSheet.h"
#include "Utility/FaceHelper.h"
#include "Utility/UIColor_Extensions.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/log/LogLevel.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"
#include "protocol/ContactBodies.h"
#include "protocol/MessageModel.h"
#include "protocol/SessionBodies.h"
#include "protocol/TransferBodies.h"
#include "request/HttpGoodsRequests.h"
#include "view/InputBar.h"
#include "view/MessageTableView.h"
#include "view/PluginScreen.h"
#include "view/WebScreen.h"
#include "viewController/Chat/ChatCardCells.h"
#include "viewController/Chat/ChatImageCell.h"
#include "viewController/Chat/ChatLinkOpener.h"
#include "viewController/Chat/ChatQwLinkContentCell.h"
#include "viewController/Chat/ChatTextCell.h"
#include "viewController/Chat/ChatVoiceCell.h"
#include "viewController/Contacts/MateListController.h"
#include "viewController/Profile/CustomerInfo.h"
#include "viewController/intro/TeachController.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>

namespace {

const QString kTeachChat = QStringLiteral("teachChat");
// The bar's right items of a customer's chat ("拉黑" and the user-info button), and the room the title
// leaves on each side when they show.
constexpr int kUserActionsWidth = 84;
constexpr int kTitleInsetWithActions = 2 * (kUserActionsWidth + 12);
constexpr int kTitleInset = 110;

std::vector<store::Sort> oldestFirst() {
    return {store::asc(&MessageDB::msgDate), store::asc(&MessageDB::msgIdLL),
            store::asc(&MessageDB::subMsgId)};
}

store::Predicate idIn(const std::vector<qint64>& ids) {
    std::string marks;
    std::vector<store::Value> values;
    for (qint64 id : ids) {
        marks += marks.empty() ? "?" : ",?";
        values.emplace_back(id);
    }
    return store::Predicate("id IN (" + marks + ")", std::move(values));
}

std::vector<store::Sort> newestFirst() {
    return {store::desc(&MessageDB::msgDate), store::desc(&MessageDB::msgIdLL),
            store::desc(&MessageDB::subMsgId)};
}

// The look of the chat screen's menus (the user menu and the plugins), with the items' colour.
PopupMenu::Look chatMenuLook() {
    return {UIColor_Extensions::colorWithHexString(QStringLiteral("#313131")),
            UIColor_Extensions::colorWithHexString(QStringLiteral("#1b1b1b")), 80, 36, 14};
}

QColor chatMenuItemColor() {
    return UIColor_Extensions::colorWithHexString(QStringLiteral("#b3b3b3"));
}

} // namespace

ChatViewController::ChatViewController() {
    setHidesBottomBarWhenPushed(true);
}

ChatViewController::~ChatViewController() {
    if (store_ && presenceToken_ != 0) {
        store_->removeObserver(presenceToken_);
    }
    if (store_ && heightsToken_ != 0) {
        store_->removeObserver(heightsToken_);
    }
    resultsController_.reset();
    // A stale pin would mark the partner's later messages read unseen: always cleared.
    LogicManager::sharedLogicManager().setCurrentChatPin(QString());
    saveDraft();
}

void ChatViewController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("chatController"),
                               [] { return new ChatViewController(); });
}

void ChatViewController::setUserModel(const UserDB& user) {
    userModel_ = user;
}

void ChatViewController::setOpenType(int type) {
    openType_ = type;
}

const UserDB* ChatViewController::userModel() const {
    return userModel_ ? &*userModel_ : nullptr;
}

// ---------------------------------------------------------------- transfer

void ChatViewController::traslate() {
    Log::info(QStringLiteral("转接"));
    inputBar_->restState();
    auto* picker = qobject_cast<MateListController*>(
        Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("MateListController")));
    if (!picker || !userModel_ || !navigationController()) {
        delete picker;
        return;
    }
    picker->setHidesBottomBarWhenPushed(true);
    picker->setTraslateUser(*userModel_);
    picker->setDelegate(this);
    navigationController()->pushViewController(picker, true);
}

void ChatViewController::selectUser(const UserDB& user) {
    const QString pin = user.rawPin.value_or(QString());
    Log::info(QStringLiteral("转接的pin:%1").arg(pin));
    QPointer<ChatViewController> self(this);
    FullScreenInputView::sharedFullScreenInputView()->showInputWithTitle(
        QStringLiteral("转接原因"), QStringLiteral("确认"), QString(),
        [self, pin] {
            const QString reason = self ? self->transferReason() : QString();
            dispatch::runOnMain([self, pin, reason] {
                if (self) {
                    self->transferToWaiter(pin, reason);
                }
            });
        },
        nullptr, nullptr);
}

void ChatViewController::selectGroup(qint64 groupId) {
    Log::info(QStringLiteral("转接的Group:%1").arg(groupId));
    QPointer<ChatViewController> self(this);
    FullScreenInputView::sharedFullScreenInputView()->showInputWithTitle(
        QStringLiteral("转接原因"), QStringLiteral("确认"), QString(),
        [self, groupId] {
            if (self) {
                self->transferToGroup(groupId, self->transferReason());
            }
        },
        nullptr, [] {});
}

QString ChatViewController::transferReason() {
    inputBar_->restState();
    const QString reason = FullScreenInputView::sharedFullScreenInputView()->inputText->toPlainText();
    Log::info(QStringLiteral("转接原因:%1").arg(reason));
    return reason.trimmed().isEmpty() ? QString() : reason;
}

void ChatViewController::transferToWaiter(const QString& pin, const QString& reason) {
    if (!userModel_) {
        return;
    }
    CDQWProgressHUD::showHUD();
    QPointer<ChatViewController> self(this);
    ChatLogicSync::chatTranserMate(userModel_->rawPin.value_or(QString()),
                                   userModel_->appID.value_or(QString()), pin, reason,
                                   [self](const std::shared_ptr<MessageModel>& reply) {
                                       CDQWProgressHUD::hideHUD();
                                       if (self) {
                                           self->dealTransferResult(reply);
                                       }
                                   });
}

void ChatViewController::transferToGroup(qint64 groupId, const QString& reason) {
    if (!userModel_) {
        return;
    }
    CDQWProgressHUD::showHUD();
    QPointer<ChatViewController> self(this);
    ChatLogicSync::chatTranserGroup(userModel_->rawPin.value_or(QString()),
                                    userModel_->appID.value_or(QString()), groupId, reason,
                                    [self](const std::shared_ptr<MessageModel>& reply) {
                                        CDQWProgressHUD::hideHUD();
                                        if (self) {
                                            self->dealTransferResult(reply);
                                        }
                                    });
}

void ChatViewController::dealTransferResult(const std::shared_ptr<MessageModel>& reply) {
    const auto result = reply ? reply->body<ChatTransferResult>() : nullptr;
    const auto failure = reply ? reply->body<FailureSubMsgModel>() : nullptr;
    if (result && result->code.toInteger() == 1) {
        if (userModel_) {
            ChatLogic::shared()->createTranferOutMessage(
                QStringLiteral("您将客户%1成功转给其他同事!").arg(result->customer), *userModel_,
                reply->datetime, reply->mid);
        }
        return;
    }
    // A refusal says why in its own text; one without text still says that it failed.
    QString text = result ? result->msg : failure ? failure->msg : QString();
    if (text.isEmpty()) {
        text = QStringLiteral("转接失败");
    }
    CDQWProgressHUD::showAutoDissmissHUDByText(text);
}

// ---------------------------------------------------------------- loading

void ChatViewController::viewDidLoad() {
    store_ = UserStore::current();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, UIColor_Extensions::colorWithHexString(QStringLiteral("#EEEEEE")));
    setPalette(palette);

    tableView_ = new MessageTableView(this);
    tableView_->setObjectName(QStringLiteral("chatTable"));
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    tableView_->setAllowsSelection(false);
    tableView_->setScrollHandler([this](double y) { scrollViewDidScroll(y); });
    // The header's views exist before the presence that fills them is followed.
    buildHeader();
    followPresence();
    buildUserActions();
    editModelEnable_ = false;

    inputBar_ = new InputBar(this);
    inputBar_->setChatVC(this);
    tableView_->setTapHandler([this] { inputBar_->restState(); });

    registerCell();
    tableView_->setBackgroundColor(UIColor_Extensions::colorWithHexString(QStringLiteral("#EEEEEE")));
    layoutViews();
    initFetchresultsAll();
    showMsgInLimit(ChatRules::kPageRows);
    tableView_->reloadData();

    QPointer<ChatViewController> self(this);
    dispatch::runOnMain([self] {
        if (self) {
            self->deferredSetUp();
        }
    });

    if (!UserDefaults::standardUserDefaults().boolForKey(kTeachChat)) {
        // The overlay can be missing (its screen not registered): the chat opens without it.
        if (TeachController* teach = TeachController::showTeachVC(kTeachChat, kTeachChat)) {
            teach->setParent(this);
            teach->setGeometry(rect());
            teach->show();
            teach->raise();
        }
    }
}

void ChatViewController::deferredSetUp() {
    if (userModel_ && userModel_->isMate()) {
        setRightBarItem(nullptr);
    }
    scollTableviewToBottom(false);
    QPointer<ChatViewController> self(this);
    inputBar_->setBlock([self](float top) {
        if (self) {
            self->inputBarMoved(top);
        }
    });
    inputBar_->setAnimateCompleteBlock(nullptr);
    if (openType_) {
        auto* back = new QPushButton();
        back->setObjectName(QStringLiteral("chatBackButton"));
        back->setFixedSize(30, 30);
        back->setFlat(true);
        back->setIcon(QIcon(QPixmap::fromImage(Bundle::imageNamed(QStringLiteral("back_arrow_white")))));
        back->setStyleSheet(QStringLiteral("border:none;background:transparent;"));
        connect(back, &QPushButton::clicked, this, [this] { customNavBarLeftButtonItemAction(); });
        setLeftBarItem(back);
    }
    updateReadMessageState();
    firstFetchRemoteMsg();
    QString name;
    if (userModel_) {
        name = userModel_->nick.value_or(QString());
        restoreDraft();
        LogicManager::sharedLogicManager().setCurrentChatPin(userModel_->pin.value_or(QString()));
    }
    // The pull's refresh header: 25 points above the first row while loading.
    headerView_ = new QWidget(this);
    headerView_->setObjectName(QStringLiteral("refreshHeader"));
    headerView_->setFixedHeight(25);
    activity_ = new ActivityIndicatorView(ActivityIndicatorView::Style::Gray, headerView_);
    activity_->setGeometry(width() / 2 - 7, 5, 15, 15);
    headerView_->hide();
    setnameText(name);
    showPluginButton();
    if (userModel_) {
        LogicManager::sharedLogicManager().status_one(*userModel_);
        LogicManager::sharedLogicManager().getUserInfo(userModel_->rawPin.value_or(QString()),
                                                       userModel_->appID.value_or(QString()));
    }
}

void ChatViewController::registerCell() {
    tableView_->registerCell(QStringLiteral("ChatRecverTextCell"), [] { return new ChatRecverTextCell(); });
    tableView_->registerCell(QStringLiteral("ChatSenderTextCell"), [] { return new ChatSenderTextCell(); });
    tableView_->registerCell(QStringLiteral("ChatRecverImageCell"), [] { return new ChatRecverImageCell(); });
    tableView_->registerCell(QStringLiteral("ChatSenderImageCell"), [] { return new ChatSenderImageCell(); });
    tableView_->registerCell(QStringLiteral("ChatRecverVoiceCell"), [] { return new ChatRecverVoiceCell(); });
    tableView_->registerCell(QStringLiteral("ChatRecverQwLinkContentCell"),
                             [] { return new ChatRecverQwLinkContentCell(); });
    tableView_->registerCell(QStringLiteral("ChatSenderQwLinkContentCell"),
                             [] { return new ChatSenderQwLinkContentCell(); });
    tableView_->registerCell(QStringLiteral("ChatTransferMsgTipTableViewCell"),
                             [] { return new ChatTransferMsgTipTableViewCell(); });
    tableView_->registerCell(QStringLiteral("ChatOrderDetailTableViewCell"),
                             [] { return new ChatOrderDetailTableViewCell(); });
    tableView_->registerCell(QStringLiteral("ChatRecommandGoodsTableViewCell"),
                             [] { return new ChatRecommandGoodsTableViewCell(); });
}

void ChatViewController::viewDidAppear(bool animated) {
    QWBaseController::viewDidAppear(animated);
    inputBar_->addKeyboardMonitor();
}

QTextEdit* ChatViewController::textInput() const {
    return inputBar_ ? inputBar_->textInput : nullptr;
}

void ChatViewController::viewDidDisappear(bool animated) {
    QWBaseController::viewDidDisappear(animated);
    ChatLogic::shared()->stopVoice();
    inputBar_->removeKeyboardMonitor();
}

void ChatViewController::resizeEvent(QResizeEvent* event) {
    QWBaseController::resizeEvent(event);
    layoutViews();
}

void ChatViewController::layoutViews() {
    if (!tableView_) {
        return;
    }
    const int top = inputBarTop_ >= 0 ? int(inputBarTop_) : height() - kInputBarHeight;
    inputBar_->move(0, top);
    inputBar_->raise();
    if (pluginBtn_) {
        pluginBtn_->move(width() - kPluginSide, top - kPluginAboveBar);
    }
    // The list runs down to the bar; its bottom inset keeps its last row above a raised bar.
    tableView_->setGeometry(0, 0, width(), height() - kInputBarHeight - bottomInset_);
    for (QObject* child : children()) {
        if (auto* teach = qobject_cast<TeachController*>(child)) {
            // Over the bar too: the overlay points at the bar's buttons.
            teach->setGeometry(rect());
            teach->raise();
        }
    }
}

void ChatViewController::inputBarMoved(double y) {
    // The bar reports its place after every tap that puts it away, moved or not; only a move shows the
    // newest message, so a tap on a card, a link or empty space leaves the list where the agent read it.
    const double was = inputBarTop_ >= 0 ? inputBarTop_ : double(height() - kInputBarHeight);
    inputBarTop_ = y;
    // The list's bottom inset is what the bar covers beyond its own strip.
    bottomInset_ = std::max(0, int(height() - y) - kInputBarHeight);
    layoutViews();
    if (int(was) != int(y)) {
        scollTableviewToBottom(false);
    }
}

void ChatViewController::resetInputBar() {
    inputBar_->restState();
}

// ---------------------------------------------------------------- header

void ChatViewController::buildHeader() {
    // Centred in the bar, the title must end before a customer's right items begin.
    const int inset = userModel_ && !userModel_->isMate() ? kTitleInsetWithActions : kTitleInset;
    const int titleWidth = std::max(0, int(ChatBaseCellTableViewCell::screenWidth()) - inset);
    titleView_ = new QWidget();
    titleView_->setObjectName(QStringLiteral("chatTitleView"));
    titleView_->setFixedSize(titleWidth, 44);
    // It reaches over the bar's buttons at its ends: taps go through to them.
    titleView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    onlineStatusImage_ = new QLabel(titleView_);
    onlineStatusImage_->setObjectName(QStringLiteral("onlineStatusImage"));
    nameLabel_ = new QLabel(titleView_);
    nameLabel_->setObjectName(QStringLiteral("nameLabel"));
    QFont font = nameLabel_->font();
    font.setPixelSize(16);
    nameLabel_->setFont(font);
    nameLabel_->setStyleSheet(QStringLiteral("color:white;"));
    onlineDeviceLabel_ = new QLabel(titleView_);
    onlineDeviceLabel_->setObjectName(QStringLiteral("onlineDeviceLabel"));
    QFont small = onlineDeviceLabel_->font();
    small.setPixelSize(11);
    onlineDeviceLabel_->setFont(small);
    onlineDeviceLabel_->setStyleSheet(QStringLiteral("color:#E0E6F5;"));
    onlineDeviceLabel_->setAlignment(Qt::AlignCenter);
    onlineDeviceLabel_->setGeometry(0, 26, titleWidth, 16);
    setTitleView(titleView_);
}

void ChatViewController::setnameText(const QString& text) {
    const double T = titleView_->width();
    const ChatRules::HeaderLayout layout =
        ChatRules::headerLayout(QFontMetrics(nameLabel_->font()).horizontalAdvance(text), T);
    onlineStatusImage_->setGeometry(int(layout.statusLeft), 9, 10, 10);
    nameLabel_->setGeometry(int(layout.nameLeft), 2, int(layout.nameWidth), 22);
    nameLabel_->setText(
        QFontMetrics(nameLabel_->font()).elidedText(text, Qt::ElideRight, int(layout.nameWidth)));
}

void ChatViewController::followPresence() {
    const auto store = UserStore::current();
    if (!store || !userModel_) {
        return;
    }
    // The handler runs once now and again whenever the partner's presence changes.
    presenceToken_ = store->addObserver([this](const store::StoreChanges& changes) {
        if (!userModel_ || !store_ ||
            !changes.contains(UserDB::entityName, userModel_->id, store::StoreChanges::Kind::Updated)) {
            return;
        }
        if (auto fresh = store_->main().get<UserDB>(userModel_->id)) {
            const bool changed = fresh->presence != userModel_->presence;
            userModel_ = std::move(*fresh);
            if (changed) {
                initUserStatus();
            }
        }
    });
    initUserStatus();
}

void ChatViewController::initUserStatus() {
    if (!userModel_) {
        return;
    }
    const qint64 presence = userModel_->presence.value_or(0);
    if (userModel_->isMate()) {
        updateMateStatus(presence);
    } else {
        updateClientStatus(userModel_->ct.value_or(QString()), presence);
    }
}

void ChatViewController::updateMateStatus(qint64 presence) {
    onlineStatusImage_->setPixmap(QPixmap::fromImage(LogicManager::getStatusImg(int(presence)))
                                      .scaled(10, 10, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    if (const auto text = ChatRules::mateStatusText(presence)) {
        onlineDeviceLabel_->setText(*text);
    }
}

void ChatViewController::updateClientStatus(const QString& ct, qint64 presence) {
    onlineStatusImage_->setPixmap(QPixmap::fromImage(LogicManager::getStatusImg(int(presence)))
                                      .scaled(10, 10, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    onlineDeviceLabel_->setText(ChatRules::clientStatusLabel(ChatRules::clientStatusText(presence), ct));
    if (!store_ || userModel_->id == 0 || shownPresence_ == presence) {
        shownPresence_ = presence;
        return;
    }
    shownPresence_ = presence;
    // The conversation list refreshes the partner's row with the presence shown here.
    const store::ObjectId userId = userModel_->id;
    const bool saved = store_->write([userId, presence](store::WriteContext& context) {
        auto user = context.get<UserDB>(userId);
        if (!user) {
            return;
        }
        if (user->presence != presence) {
            context.set(*user, &UserDB::presence, std::optional<qint64>(presence));
        }
        if (auto session = user->lastMessageRecord(context)) {
            session->updateUI(context);
        }
    });
    if (!saved) {
        Log::info(QStringLiteral("chat: the partner's presence could not be saved"));
    }
}

// ---------------------------------------------------------------- leaving

void ChatViewController::customNavBarLeftButtonItemAction() {
    if (!openType_) {
        if (NavigationController* nav = navigationController()) {
            nav->popViewControllerAnimated(true);
        }
        return;
    }
    auto* alert = new AlertView(QStringLiteral("提示"), QStringLiteral("是否留在Pelmo"));
    alert->setObjectName(QStringLiteral("leaveAlert"));
    alert->addButton(QStringLiteral("Talvo"));
    alert->addButton(QStringLiteral("留在Pelmo"));
    QPointer<ChatViewController> self(this);
    alert->setClickHandler([self](int index) {
        if (self) {
            self->alertViewClickedButtonAtIndex(index);
        }
    });
    alert->show();
}

void ChatViewController::alertViewClickedButtonAtIndex(int index) {
    openType_ = 0;
    if (index != 0) {
        return;
    }
    if (!ChatLinkOpener::openApp(UserDefaulManager::getWorkbenchAppUrl())) {
        auto* prompt = new AlertView(QStringLiteral("提示"), QStringLiteral("请下载安装Talvoapp"));
        prompt->setObjectName(QStringLiteral("installPrompt"));
        prompt->addButton(QStringLiteral("取消"));
        prompt->addButton(QStringLiteral("确定"));
        prompt->show();
    }
}

// ---------------------------------------------------------------- draft

void ChatViewController::restoreDraft() {
    if (!store_ || !userModel_) {
        return;
    }
    const auto session = userModel_->lastMessageRecord(store_->main());
    if (!session || !session->isDraft.value_or(false)) {
        return;
    }
    const auto doc =
        FaceHelper::sharedFaceHelper().coverMsgToAttr(session->draftContent.value_or(QString()), 20);
    QTextCursor cursor(textInput()->document());
    cursor.select(QTextCursor::Document);
    cursor.insertFragment(QTextDocumentFragment(doc.get()));
}

void ChatViewController::saveDraft() {
    // Saved whenever the store is open, signed in or not, so that a draft written offline survives.
    if (!store_ || !userModel_ || userModel_->id == 0 || !textInput()) {
        return;
    }
    const QString text = FaceHelper::sharedFaceHelper().getSendStrWithEmotionAttStr(*textInput()->document());
    if (!text.isEmpty()) {
        Log::info(QStringLiteral("保存草稿:%1").arg(text));
    }
    const store::ObjectId userId = userModel_->id;
    const bool saved = store_->write([userId, text](store::WriteContext& context) {
        auto user = context.get<UserDB>(userId);
        if (!user) {
            return;
        }
        auto session = user->lastMessageRecord(context);
        if (!session) {
            LastMessageDB fresh;
            fresh.relationUser = store::Ref<UserDB>(userId);
            fresh.unReadCount = 0;
            context.insert(fresh);
            session = std::move(fresh);
        }
        session->isDraft = !text.isEmpty();
        session->draftContent = text;
        context.update(*session);
    });
    if (!saved) {
        // The text leaves with the screen: the agent is told that it was not kept.
        LogLevel::error(QStringLiteral("chat: the draft could not be saved"));
        CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("保存失败"));
    }
}

// ---------------------------------------------------------------- message list

void ChatViewController::initMsg() {
    if (!store_ || !userModel_) {
        return;
    }
    const store::Ref<UserDB> owner(userModel_->id);
    const bool saved = store_->write([owner](store::WriteContext& context) {
        context.updateWhere<MessageDB>(MessageDB::inWindow(owner),
                                       {store::assign(&MessageDB::showMsg, std::optional<bool>(false))});
    });
    if (!saved) {
        Log::info(QStringLiteral("chat: the conversation's window could not be emptied"));
    }
}

void ChatViewController::initFetchresultsAll() {
    if (!store_ || !userModel_) {
        return;
    }
    initMsg();
    followHeights();
    const store::Ref<UserDB> owner(userModel_->id);
    store::Fetch<MessageDB> request{MessageDB::inWindow(owner) && store::key(&MessageDB::msgReady) == true,
                                    oldestFirst(), 0, std::nullopt};
    resultsController_ = std::make_unique<store::LiveResults<MessageDB>>(store_, std::move(request));
    resultsController_->setOnChange([this](const store::ResultChanges& changes) {
        forgetHeights(changes);
        listChanged(changes);
    });
}

const std::vector<MessageDB>& ChatViewController::rows() const {
    static const std::vector<MessageDB> none;
    return resultsController_ ? resultsController_->objects() : none;
}

void ChatViewController::showMsgInLimit(int n) {
    if (!store_ || !userModel_) {
        return;
    }
    const store::Ref<UserDB> owner(userModel_->id);
    const auto older = store_->main().fetch<MessageDB>(store::key(&MessageDB::showOwner) == owner &&
                                                           store::key(&MessageDB::showMsg) == false,
                                                       newestFirst(), n);
    if (older.empty()) {
        return;
    }
    std::vector<qint64> ids;
    for (const auto& row : older) {
        ids.push_back(row.id);
    }
    const bool saved = store_->write([&ids](store::WriteContext& context) {
        context.updateWhere<MessageDB>(idIn(ids),
                                       {store::assign(&MessageDB::showMsg, std::optional<bool>(true))});
    });
    if (!saved) {
        Log::info(QStringLiteral("chat: older rows could not be shown"));
    }
}

void ChatViewController::listChanged(const store::ResultChanges& changes) {
    Log::info(QStringLiteral("msg count:%1").arg(rows().size()));
    showChanges(changes);
    if (LogicManager::sharedLogicManager().isMySendMsg()) {
        LogicManager::sharedLogicManager().setIsMySendMsg(false);
        QPointer<ChatViewController> self(this);
        dispatch::runOnMain([self] {
            if (self) {
                self->scollTableviewToBottom(true);
            }
        });
    }
}

void ChatViewController::scollTableviewToBottom(bool) {
    Log::info(QStringLiteral("scrollbotton:%1").arg(rows().size()));
    if (rows().empty()) {
        return;
    }
    tableView_->scrollToRowAtIndexPath({0, int(rows().size()) - 1}, TableView::ScrollPosition::Bottom);
}

bool ChatViewController::timeLineAt(int row) const {
    const auto& list = rows();
    const MessageDB& m = list[size_t(row)];
    return ChatRules::showsTimeLine(row, m.isTransferTip.value_or(false), m.msgDate.value_or(QDateTime()),
                                    row > 0 ? list[size_t(row - 1)].msgDate.value_or(QDateTime())
                                            : QDateTime());
}

ChatRules::CellKind ChatViewController::kindOf(const MessageDB& m) const {
    ChatRules::MessageFacts facts;
    facts.transferTip = m.isTransferTip.value_or(false);
    facts.picture = m.isPicture.value_or(false);
    facts.voice = m.isVoice.value_or(false);
    if (store_) {
        facts.sentByMe = m.sendByMyself(store_->main());
        if (const auto card = m.extendInfo(store_->main())) {
            facts.hasExtendInfo = true;
            facts.chatInfo = card->isChatInfo.value_or(false);
            facts.order = card->msgOrder.value_or(QString());
        }
    }
    return ChatRules::cellKind(facts);
}

int ChatViewController::numberOfRowsInSection(TableView*, int) {
    return int(rows().size());
}

int ChatViewController::heightForRowAtIndexPath(TableView*, const IndexPath& indexPath) {
    if (!store_) {
        return 0;
    }
    const MessageDB& m = rows()[size_t(indexPath.row)];
    auto known = rowHeights_.constFind(m.id);
    if (known == rowHeights_.cend()) {
        known = rowHeights_.insert(m.id, measureRow(m));
    }
    return known->height + (known->withTimeLine && timeLineAt(indexPath.row) ? 40 : 0);
}

// ---------------------------------------------------------------- row heights
// The table asks every row's height at each reload, and each change of the list
// reloads it: measured anew, a long window would cost its text layout and card and
// tip look-ups per incoming message. A row is measured again when the list reports
// it changed or moved, and every row when a tip or a card changes.

ChatViewController::RowHeight ChatViewController::measureRow(const MessageDB& m) const {
    if (m.isTransferTip.value_or(false)) {
        return {int(m.getTipsSize(store_->main()).height()), false};
    }
    if (const auto card = m.extendInfo(store_->main()); card && card->isChatInfo.value_or(false)) {
        return {96, false};
    }
    return {m.getHeight(store_->main(), editModelEnable_), true};
}

void ChatViewController::followHeights() {
    rowHeights_.clear();
    if (heightsToken_ != 0) {
        return;
    }
    // Added before the live list's own observer, so the heights are forgotten before it reloads.
    heightsToken_ = store_->addObserver([this](const store::StoreChanges& changes) {
        if (changes.touches(MessageTipDB::entityName) || changes.touches(MessageExtendInfoDB::entityName)) {
            rowHeights_.clear();
            rowsStale_ = true;
        }
        if (changes.touches(UserDB::entityName) && sendersChanged(changes)) {
            rowsStale_ = true;
        }
    });
}

namespace {
QString lookOf(const std::optional<UserDB>& user) {
    return user ? user->headImg.value_or(QString()) + QLatin1Char('\n') + user->nick.value_or(QString())
                : QString();
}
} // namespace

void ChatViewController::rememberSender(store::ObjectId user) {
    if (!senderLooks_.contains(user)) {
        senderLooks_.insert(user, lookOf(store_->main().get<UserDB>(user)));
    }
}

bool ChatViewController::sendersChanged(const store::StoreChanges& changes) {
    bool changed = false;
    for (const auto& change : changes.changes) {
        if (change.table != UserDB::entityName || !senderLooks_.contains(change.id)) {
            continue;
        }
        const QString look = lookOf(store_->main().get<UserDB>(change.id));
        if (look != senderLooks_.value(change.id)) {
            senderLooks_.insert(change.id, look);
            changed = true;
        }
    }
    return changed;
}

void ChatViewController::forgetHeights(const store::ResultChanges& changes) {
    const auto& list = rows();
    for (int row : changes.updated) {
        rowHeights_.remove(list[size_t(row)].id);
    }
    for (const auto& [from, to] : changes.moved) {
        rowHeights_.remove(list[size_t(to)].id);
    }
    for (int row : changes.inserted) {
        rowHeights_.remove(list[size_t(row)].id);
    }
    if (!changes.deleted.empty()) {
        // A row that left the window may change unseen before it comes back.
        QHash<store::ObjectId, RowHeight> kept;
        for (const MessageDB& m : list) {
            if (const auto known = rowHeights_.constFind(m.id); known != rowHeights_.cend()) {
                kept.insert(m.id, *known);
            }
        }
        rowHeights_ = std::move(kept);
    }
}

void ChatViewController::showChanges(const store::ResultChanges& changes) {
    if (rowsStale_) {
        rowsStale_ = false;
        tableView_->reloadKeepingPlace();
        return;
    }
    const int count = int(rows().size());
    const int shown = tableView_->numberOfRowsInSection(0);
    const bool sameRows = changes.inserted.empty() && changes.deleted.empty() && changes.moved.empty();
    if (sameRows && count == shown) {
        // A row's time line follows the row above it, so the row below a changed one is asked too.
        QList<IndexPath> paths;
        for (int row : changes.updated) {
            for (int r : {row, row + 1}) {
                if (r < count && (paths.isEmpty() || paths.last().row < r)) {
                    paths.append({0, r});
                }
            }
        }
        tableView_->reloadRowsKeepingPlace(paths);
        return;
    }
    const bool appended = changes.deleted.empty() && changes.moved.empty() && changes.updated.empty() &&
                          !changes.inserted.empty() && changes.inserted.front() == shown &&
                          count == shown + int(changes.inserted.size());
    if (appended) {
        QList<IndexPath> paths;
        for (int row : changes.inserted) {
            paths.append({0, row});
        }
        tableView_->insertRowsKeepingPlace(paths);
        return;
    }
    tableView_->reloadKeepingPlace();
}

TableViewCell* ChatViewController::cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) {
    MessageDB m = rows()[size_t(indexPath.row)];
    if (!m.readed.value_or(false) && !m.isVoice.value_or(false)) {
        // Shown rows count as read; voice clips only once heard.
        toMarkRead_.push_back(m.id);
        if (toMarkRead_.size() == 1) {
            QPointer<ChatViewController> self(this);
            dispatch::runOnMain([self] {
                if (self) {
                    self->markShownRead();
                }
            });
        }
    }
    rememberSender(m.sender.id);
    const ChatRules::CellKind kind = kindOf(m);
    auto* cell = static_cast<ChatBaseCellTableViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(ChatRules::cellIdentifier(kind)));
    if (!cell) {
        return nullptr;
    }
    if (kind != ChatRules::CellKind::TransferTip) {
        cell->setDelegate(this);
    }
    cell->configWithModel(m, timeLineAt(indexPath.row), editModelEnable_);
    return cell;
}

void ChatViewController::markShownRead() {
    if (!store_ || toMarkRead_.empty()) {
        return;
    }
    std::vector<qint64> ids(toMarkRead_.begin(), toMarkRead_.end());
    toMarkRead_.clear();
    const bool saved = store_->write([&ids](store::WriteContext& context) {
        context.updateWhere<MessageDB>(idIn(ids),
                                       {store::assign(&MessageDB::readed, std::optional<bool>(true))});
    });
    if (!saved) {
        Log::info(QStringLiteral("chat: shown rows could not be marked read"));
    }
}

void ChatViewController::updateReadMessageState() {
    if (!store_ || !userModel_) {
        return;
    }
    const store::ObjectId userId = userModel_->id;
    std::optional<std::tuple<qint64, QString, QString>> receipt;
    const bool saved = store_->write([userId, &receipt](store::WriteContext& context) {
        auto user = context.get<UserDB>(userId);
        if (!user) {
            return;
        }
        auto session = user->lastMessageRecord(context);
        if (!session) {
            return;
        }
        const auto last = context.get(user->lastMessage);
        context.set(*user, &UserDB::lastReadMsgIDLL, last ? last->msgIdLL : std::optional<qint64>());
        if (session->unReadCount.value_or(0) > 0) {
            session->unReadCount = 0;
            context.update(*session);
            session->updateUI(context);
            receipt = std::make_tuple(last ? last->msgIdLL.value_or(0) : 0, user->rawPin.value_or(QString()),
                                      user->appID.value_or(QString()));
        }
        if (last) {
            context.updateWhere<MessageDB>(store::key(&MessageDB::showOwner) == store::Ref<UserDB>(userId) &&
                                               store::key(&MessageDB::readed) == false &&
                                               store::key(&MessageDB::msgIdLL) <= last->msgIdLL.value_or(0),
                                           {store::assign(&MessageDB::readed, std::optional<bool>(true))});
        }
    });
    if (!saved) {
        Log::info(QStringLiteral("chat: the conversation could not be marked read"));
        return;
    }
    if (receipt) {
        ChatLogic::shared()->readMsg(std::get<0>(*receipt), std::get<1>(*receipt), std::get<2>(*receipt));
        if (AppShell* shell = AppShell::shared()) {
            shell->resetBadgeNumber();
        }
    }
}

QList<ChatCellPic> ChatViewController::chatPicArray() {
    // Built anew at each call, so that pictures that arrived since are in it.
    QList<ChatCellPic> pictures;
    for (const MessageDB& m : rows()) {
        if (!m.isPicture.value_or(false)) {
            continue;
        }
        ChatCellPic pic;
        if (m.getPictureStatus() == 0) {
            pic.image = m.getImage();
        } else {
            pic.url = m.mediaUrl.value_or(QString());
        }
        pic.mid = m.msgIdLL.value_or(0);
        pic.messageRow = m.id;
        pictures << pic;
    }
    return pictures;
}

bool ChatViewController::shouldRequestLinkInfo(store::ObjectId messageRow) {
    if (linkInfoAsked_.contains(messageRow)) {
        return false;
    }
    linkInfoAsked_.insert(messageRow);
    return true;
}

// ---------------------------------------------------------------- user actions

void ChatViewController::buildUserActions() {
    auto* items = new QWidget();
    items->setObjectName(QStringLiteral("chatUserActions"));
    items->setFixedSize(kUserActionsWidth, 44);
    blackButton_ = new QPushButton(QStringLiteral("拉黑"), items);
    blackButton_->setObjectName(QStringLiteral("blackButton"));
    blackButton_->setGeometry(0, 7, 44, 30);
    blackButton_->setFont(Theme::font(15, true));
    blackButton_->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:white;}"
                                               "QPushButton:pressed{color:#B3FFFFFF;}"));
    connect(blackButton_, &QPushButton::clicked, this, [this] { addBlack(); });
    userInfoButton_ = new QPushButton(items);
    userInfoButton_->setObjectName(QStringLiteral("userInfoButton"));
    userInfoButton_->setGeometry(48, 7, 36, 30);
    userInfoButton_->setIcon(QPixmap::fromImage(Bundle::imageNamed(QStringLiteral("nav_userinfo"))));
    userInfoButton_->setIconSize(QSize(26, 26));
    userInfoButton_->setStyleSheet(QStringLiteral("border:none;background:transparent;"));
    connect(userInfoButton_, &QPushButton::clicked, this, [this] { tapUserInfo(userInfoButton_); });
    // A colleague's chat loses them in the deferred set-up.
    setRightBarItem(items);
}

QPushButton* ChatViewController::userInfoButton() const {
    return userInfoButton_;
}

QPushButton* ChatViewController::blackButton() const {
    return blackButton_;
}

void ChatViewController::tapUserInfo(QWidget* control) {
    Log::info(QStringLiteral("more Function"));
    inputBar_->restState();
    auto* menu = new PopupMenu({{QStringLiteral("复制用户名"), QImage(), chatMenuItemColor()}});
    menu->setObjectName(QStringLiteral("userInfoMenu"));
    menu->setLook(chatMenuLook());
    QPointer<ChatViewController> self(this);
    menu->setSelectHandler([self](int) {
        if (self) {
            self->copyUserName();
        }
    });
    // The control's frame with its top at 38 points, counted as the phone does from the top of
    // the screen (its views reach under the bar): the menu opens just below the bar.
    Window* window = Window::of(this);
    QRect frame(control && window ? control->mapTo(window, QPoint(0, 0)) : QPoint(0, 0),
                control ? control->size() : QSize());
    frame.moveTop(38);
    menu->showFrom(window, frame);
}

void ChatViewController::copyUserName() {
    Log::info(QStringLiteral("复制用户名"));
    const QString pin = userModel_ ? userModel_->rawPin.value_or(QString()) : QString();
    LogicManager::copyToPaste(pin);
    // Nothing was copied for an empty pin: saying so would mislead.
    if (!pin.isEmpty()) {
        CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("复制成功"));
    }
}

void ChatViewController::tapInfoView(const UserDB& user) {
    if (user.pin && *user.pin == LogicManager::sharedLogicManager().currentAppPin()) {
        return;
    }
    NavigationController* nav = navigationController();
    auto* profile = dynamic_cast<CustomerInfo*>(
        Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("showCustomInfo")));
    if (!nav || !profile) {
        Log::info(
            QStringLiteral("error: the profile of %1 cannot be opened").arg(user.pin.value_or(QString())));
        delete profile;
        return;
    }
    profile->setFromTalk(true);
    profile->setUserModel(user);
    nav->pushViewController(profile, true);
}

void ChatViewController::addBlack() {
    Log::info(QStringLiteral("加入黑名单"));
    if (!userModel_) {
        return;
    }
    QPointer<ChatViewController> self(this);
    QWShopAcitonSheet::showWithTitle(
        QStringLiteral("确认要讲此用户加到黑名单"), QStringLiteral("取消"), QStringLiteral("确认"),
        [self] {
            if (self && self->userModel_) {
                self->addUserToBlackAction(*self->userModel_);
            }
        },
        this);
}

void ChatViewController::addUserToBlackAction(const UserDB& user) {
    if (!userModel_) {
        return;
    }
    // The reply needs nothing of the screen: the user is marked even when the chat is gone by then.
    const store::ObjectId userId = user.id;
    ChatLogicSync::addBlackUser(*userModel_, [userId](const std::shared_ptr<MessageModel>& reply) {
        if (reply && reply->body<PushIntoBlacklistModel>()) {
            const auto store = UserStore::current();
            const bool saved = store && store->write([userId](store::WriteContext& context) {
                if (auto user = context.get<UserDB>(userId)) {
                    context.set(*user, &UserDB::isBlack, std::optional<bool>(true));
                }
            });
            if (!saved) {
                Log::info(QStringLiteral("error: the blacklisted user %1 was not marked").arg(userId));
            }
            CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("添加成功"));
        } else if (const auto failure = reply ? reply->body<FailureSubMsgModel>() : nullptr) {
            CDQWProgressHUD::showAutoDissmissHUDByText(failure->msg);
        } else {
            CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("添加失败"));
        }
    });
}

// ---------------------------------------------------------------- remote history

void ChatViewController::scrollViewDidScroll(double offsetY) {
    if (pull_.scrolled(offsetY, isRefresh_)) {
        refreshViewControlEventValueChanged();
    }
}

void ChatViewController::refreshViewControlEventValueChanged() {
    if (!headerView_) {
        return;
    }
    activity_->startAnimating();
    isRefresh_ = true;
    headerView_->show();
    if (!headerInstalled_) {
        // The table owns its header from now on; it stays, hidden between loads.
        tableView_->setTableHeaderView(headerView_);
        headerInstalled_ = true;
    }
    if (SystemSetting::sharedSystemSetting().getRemoteMsg()) {
        if (rows().empty()) {
            firstFetchRemoteMsg();
        } else {
            continueFetchRemoteMsg();
        }
        return;
    }
    if (rows().empty()) {
        showMsgInLimit(ChatRules::kPageRows);
        endRefresh();
        scollTableviewToBottom(false);
        return;
    }
    QPointer<ChatViewController> self(this);
    dispatch::runOnMainAfter(500, [self] {
        if (self) {
            self->showMsgInLimit(ChatRules::kPageRows);
            self->endRefresh();
        }
    });
}

void ChatViewController::endRefresh() {
    if (activity_) {
        activity_->stopAnimating();
    }
    isRefresh_ = false;
    if (headerView_) {
        headerView_->hide();
    }
    tableView_->reloadKeepingPlace();
}

QString ChatViewController::getExistMid(std::optional<qint64> base) const {
    if (!store_ || !userModel_) {
        return QString();
    }
    const store::Ref<UserDB> owner(userModel_->id);
    const store::Predicate where =
        store::key(&MessageDB::showOwner) == owner &&
        (base ? store::key(&MessageDB::msgIdLL) < *base : store::key(&MessageDB::msgIdLL) == qint64(0));
    std::vector<qint64> mids;
    for (const auto& row : store_->main().fetch<MessageDB>(where, newestFirst(), ChatRules::kPageRows)) {
        mids.push_back(row.msgIdLL.value_or(0));
    }
    return ChatRules::existMidText(base, mids);
}

void ChatViewController::addRemoteMessage(const QJsonObject& item) {
    ChatLogic::shared()->dealRemoteMsg(item, false, userModel_ ? userModel_->rawPin : std::nullopt);
}

void ChatViewController::firstFetchRemoteMsg() {
    if (!userModel_) {
        return;
    }
    QPointer<ChatViewController> self(this);
    HttpGetRemoteMessages::requestWithCustomer(
        userModel_->rawPin.value_or(QString()), 0, getExistMid(std::nullopt),
        [self](const QJsonValue& reply) {
            if (!self) {
                return;
            }
            self->endRefresh();
            const QJsonArray items = reply.toArray();
            if (items.isEmpty()) {
                return;
            }
            self->initMsg();
            for (const QJsonValue& item : items) {
                self->addRemoteMessage(item.toObject());
            }
            self->showMsgInLimit(ChatRules::kPageRows);
            dispatch::runOnMain([self] {
                if (self) {
                    self->scollTableviewToBottom(false);
                }
            });
        },
        [self](const std::optional<RequestError>&) {
            if (self) {
                self->endRefresh();
            }
        });
}

void ChatViewController::continueFetchRemoteMsg() {
    const auto& list = rows();
    for (const MessageDB& m : list) {
        Log::info(QStringLiteral("msgid:%1  showOwner.pin:%2")
                      .arg(m.msgIdLL.value_or(0))
                      .arg(userModel_ ? userModel_->pin.value_or(QString()) : QString()));
    }
    if (list.empty() || !userModel_) {
        return;
    }
    // The base is the oldest shown row that has a server number; rows still
    // waiting for theirs say nothing about where the history stands.
    qint64 base = 0;
    for (const MessageDB& m : list) {
        if (m.msgIdLL.value_or(0) != 0) {
            base = *m.msgIdLL;
            break;
        }
    }
    QPointer<ChatViewController> self(this);
    HttpGetRemoteMessages::requestWithCustomer(
        userModel_->rawPin.value_or(QString()), base, getExistMid(base),
        [self](const QJsonValue& reply) {
            if (!self) {
                return;
            }
            for (const QJsonValue& item : reply.toArray()) {
                self->addRemoteMessage(item.toObject());
            }
            self->showMsgInLimit(ChatRules::kPageRows);
            self->endRefresh();
        },
        [self](const std::optional<RequestError>&) {
            if (self) {
                self->showMsgInLimit(ChatRules::kPageRows);
                self->endRefresh();
            }
        });
}

// ---------------------------------------------------------------- chat plugins

namespace {

// The chat position of the plugins.
constexpr qint64 kChatPosition = 2;
constexpr qint64 kBuiltInCategory = 1;
constexpr qint64 kAppCategory = 2;
constexpr qint64 kDataCategory = 6;

struct ChatBuiltIn {
    const char* startArgs;
    void (InputBar::*action)();
};
constexpr ChatBuiltIn kChatBuiltIns[] = {
    {"customerOrder", &InputBar::tapOrder},
    {"customerRemark", &InputBar::tapComment},
    {"recommendProduct", &InputBar::tapGoods},
    {"customerVisit", &InputBar::tapVisit},
};

// The partner's card with the newest card date whose field holds a value.
std::optional<MessageExtendInfoDB> newestCard(store::Context& context,
                                              std::optional<QString> MessageExtendInfoDB::*field,
                                              const QString& partnerPin) {
    return context.first<MessageExtendInfoDB>(
        store::key(field).isNotEmpty() &&
            store::key(&MessageExtendInfoDB::owerMsg, &MessageDB::showOwner, &UserDB::pin) == partnerPin,
        {store::desc(&MessageExtendInfoDB::msgDate)});
}

} // namespace

void ChatViewController::showPluginButton() {
    if (!pluginBtn_) {
        pluginBtn_ = new QPushButton(this);
        pluginBtn_->setObjectName(QStringLiteral("pluginBtn"));
        pluginBtn_->resize(kPluginSide, kPluginSide);
        pluginBtn_->setFlat(true);
        // A tap must not take the focus from the text field: that would drop the keyboard before the tap
        // counts.
        pluginBtn_->setFocusPolicy(Qt::NoFocus);
        pluginBtn_->setStyleSheet(QStringLiteral("border:none;background:transparent;"));
        pluginBtn_->setIcon(QIcon(QPixmap::fromImage(Bundle::imageNamed(QStringLiteral("pluginTalk")))));
        pluginBtn_->setIconSize(QSize(kPluginSide, kPluginSide));
        auto* alpha = new QGraphicsOpacityEffect(pluginBtn_);
        alpha->setOpacity(0.65);
        pluginBtn_->setGraphicsEffect(alpha);
        connect(pluginBtn_, &QPushButton::clicked, this, [this] { tapPluginBtn(); });
    }
    pluginBtn_->show();
    pluginBtn_->raise();
    // Places it, and keeps a teaching overlay above it.
    layoutViews();
}

void ChatViewController::tapPluginBtn() {
    // With the bar lifted the button is above its resting place, and the menu waits for the bar to go down.
    const int restY = height() - kInputBarHeight - kPluginAboveBar;
    const bool resting = !pluginBtn_ || pluginBtn_->y() == restY;
    inputBar_->restState();
    if (!store_) {
        return;
    }
    const std::vector<PluginDB> plugins = store_->main().fetch<PluginDB>(
        store::key(&PluginDB::position_id) == kChatPosition && store::key(&PluginDB::load) == true,
        {store::asc(&PluginDB::sort)});
    QList<PopupMenu::Item> items;
    std::vector<std::optional<qint64>> ids;
    for (const PluginDB& plugin : plugins) {
        items.append({plugin.name.value_or(QString()), QImage(), chatMenuItemColor()});
        ids.push_back(plugin.pluginId.value_or(0));
    }
    if (items.isEmpty()) {
        items.append({QStringLiteral("添加插件"), QImage(), chatMenuItemColor()});
        ids.push_back(std::nullopt);
    }
    const QRect anchor(width() - kPluginSide, restY, kPluginSide, kPluginSide);
    QPointer<ChatViewController> self(this);
    auto show = [self, items, ids, anchor] {
        if (!self) {
            return;
        }
        auto* menu = new PopupMenu(items);
        menu->setObjectName(QStringLiteral("pluginMenu"));
        menu->setLook(chatMenuLook());
        menu->setSelectHandler([self, ids](int index) {
            if (self && index >= 0 && size_t(index) < ids.size()) {
                self->tapPluginItem(ids[size_t(index)]);
            }
        });
        menu->showAbove(self, anchor);
    };
    if (resting) {
        show();
    } else {
        dispatch::runOnMainAfter(300, show);
    }
}

void ChatViewController::tapPluginItem(std::optional<qint64> pluginId) {
    if (!pluginId) {
        NavigationController* nav = navigationController();
        ViewController* screen = Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("PluginVC"));
        auto* manager = dynamic_cast<PluginScreen*>(screen);
        if (!nav || !manager) {
            Log::info(QStringLiteral("chat: no plugin manager to open"));
            delete screen;
            return;
        }
        manager->setPosition_id(int(kChatPosition));
        screen->setTitle(QStringLiteral("聊天插件"));
        nav->pushViewController(screen, true);
        return;
    }
    const std::optional<PluginDB> plugin =
        store_ ? store_->main().findFirst(&PluginDB::pluginId, *pluginId) : std::nullopt;
    const std::optional<qint64> position = plugin ? plugin->position_id : std::nullopt;
    const std::optional<qint64> category = plugin ? plugin->category_id : std::nullopt;
    if (position != kChatPosition && category != kAppCategory) {
        Log::info(QStringLiteral("Plugin not in talk:p-%1,c-%2")
                      .arg(position ? QString::number(*position) : QStringLiteral("(null)"),
                           category ? QString::number(*category) : QStringLiteral("(null)")));
        return;
    }
    tapPlugin(*plugin);
}

void ChatViewController::tapPlugin(const PluginDB& plugin) {
    const qint64 category = plugin.category_id.value_or(0);
    if (category == kBuiltInCategory) {
        tapSdkPlugin(plugin.start_args.value_or(QString()));
    } else if (category == kAppCategory || category == kDataCategory) {
        Log::info(QStringLiteral("talk plugin error category:%1").arg(category));
    } else {
        OpenWebPlugin(plugin);
    }
}

void ChatViewController::tapSdkPlugin(const QString& startArgs) {
    for (const ChatBuiltIn& builtIn : kChatBuiltIns) {
        if (startArgs == QLatin1String(builtIn.startArgs)) {
            (inputBar_->*builtIn.action)();
            return;
        }
    }
    Log::info(QStringLiteral("error plugin talk param:%1").arg(startArgs));
}

void ChatViewController::OpenWebPlugin(const PluginDB& plugin) {
    if (!store_ || !userModel_) {
        return;
    }
    const QString partnerPin = userModel_->pin.value_or(QString());
    std::vector<std::pair<QString, QString>> parameters;
    for (const QString& name : plugin.start_args.value_or(QString()).split(u',')) {
        if (name == u"cpin") {
            parameters.emplace_back(name, userModel_->rawPin.value_or(QString()));
        } else if (name == u"skuId") {
            if (const auto card = newestCard(store_->main(), &MessageExtendInfoDB::msgPId, partnerPin)) {
                parameters.emplace_back(name, card->msgPId.value_or(QString()));
            }
        } else if (name == u"orderId") {
            if (const auto card = newestCard(store_->main(), &MessageExtendInfoDB::msgOrder, partnerPin)) {
                parameters.emplace_back(name, card->msgOrder.value_or(QString()));
            }
        }
    }
    const QString address = ChatRules::pluginAddress(plugin.request_url.value_or(QString()), parameters);
    const std::optional<QString> jump = LogicManager::sharedLogicManager().getPluginUrl(address);
    NavigationController* nav = navigationController();
    if (!jump || !nav) {
        Log::info(
            QStringLiteral("chat: no web host to open the plugin %1").arg(plugin.name.value_or(QString())));
        return;
    }
    ViewController* screen = Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("WebController"));
    auto* web = dynamic_cast<WebScreen*>(screen);
    if (!web) {
        Log::info(QStringLiteral("chat: no web page to open the plugin in"));
        delete screen;
        return;
    }
    web->setUrl(*jump);
    nav->pushViewController(screen, true);
}
