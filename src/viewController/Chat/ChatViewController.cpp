/*
 * Runs the chat screen for one partner, turning its presenters' signals into changes of the table
 * and the header. The opener sets the partner first; viewDidLoad then builds presenters, table,
 * header, input bar and rows in that order, and queues deferredSetUp for the rest. From then on
 * changes come in through the signals connected in followConversation. A pull goes from
 * scrollViewDidScroll to loadOlder and comes back through historyEnded to endRefresh. Navigation
 * callbacks and the window's events meet in updateShown, which tells the conversation whether it
 * can be seen. Without a session, store or partner there is no conversation, and the methods that
 * need one do nothing.
 */
#include "viewController/Chat/ChatViewController.h"
#include "Facade/CurrentSession.h"
#include "LogicManager/Session.h"

#include "DBModel/MessageDB.h"
#include "DBModel/PluginDB.h"
#include "DBModel/UserStore.h"
#include "Facade/LogicManager.h"
#include "LogicManager/ChatMedia.h"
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
#include "presenter/chat/ChatActions.h"
#include "presenter/chat/ChatConversation.h"
#include "view/AppShell.h"
#include "view/InputBar.h"
#include "view/MessageTableView.h"
#include "view/PluginScreen.h"
#include "view/PresenceImage.h"
#include "view/PresenterNotices.h"
#include "view/WebScreen.h"
#include "viewController/Chat/ChatLinkOpener.h"
#include "viewController/Chat/ChatMessageList.h"
#include "viewController/Contacts/MateListController.h"
#include "viewController/Profile/CustomerInfo.h"
#include "viewController/intro/TeachController.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include <algorithm>

namespace {

// Names the overlay and is also the key of the stored flag that keeps it from showing.
const QString kTeachChat = QStringLiteral("teachChat");
// The room the title leaves on each side when a customer's bar items show, and otherwise.
constexpr int kTitleInsetWithActions = 2 * (ChatViewController::kUserActionsWidth + 12);
constexpr int kTitleInset = 110;

} // namespace

ChatViewController::ChatViewController()
    : session_(CurrentSession::current()), logic_(LogicManager::sharedLogicManager()),
      faces_(FaceHelper::sharedFaceHelper()), shell_(AppShell::shared()),
      inputDialog_(FullScreenInputView::sharedFullScreenInputView()) {
    setHidesBottomBarWhenPushed(true);
}

// The draft is saved in the destructor's body because the conversation and the input bar are child
// objects: they are still alive here and go later, with the base class.
ChatViewController::~ChatViewController() {
    // The table outlives this part of the screen: it asks the list nothing more.
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
    // A chat left showing would have the partner's later messages read unseen.
    if (conversation_) {
        conversation_->setShown(false);
    }
    saveDraft();
}

void ChatViewController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("chatController"),
                               [] { return new ChatViewController(); });
}

// Has to come before viewDidLoad, which builds the conversation and the actions from this value
// and does not build them again.
void ChatViewController::setUserModel(const UserDB& user) {
    userModel_ = user;
}

// Non-zero gives the screen its own back button in deferredSetUp and makes leaving ask first; 0
// leaves by a plain pop.
void ChatViewController::setOpenType(int type) {
    openType_ = type;
}

// Points into userModel_ itself, so what the caller sees changes when partnerChanged stores a new
// value. It must not be kept longer than the screen.
const UserDB* ChatViewController::userModel() const {
    return userModel_ ? &*userModel_ : nullptr;
}

// ---------------------------------------------------------------- loading

void ChatViewController::viewDidLoad() {
    // Both presenters are made here or neither is. Later code relies on that: followConversation
    // tests conversation_ alone and then connects to actions_ as well.
    if (session_ && session_->store() && userModel_) {
        conversation_ = new ChatConversation(session_, *userModel_, this);
        // What the agent asked of the server is told also once the chat is gone: released as it goes.
        actions_.reset(new ChatActions(session_, *userModel_));
        showPresenterNotices(*conversation_, this);
        showPresenterNotices(*actions_, this);
    }
    // A child widget does not paint its palette's window colour by itself; without this the colour
    // set below would not show.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, UIColor_Extensions::colorWithHexString(QStringLiteral("#EEEEEE")));
    setPalette(palette);

    tableView_ = new MessageTableView(this);
    tableView_->setObjectName(QStringLiteral("chatTable"));
    tableView_->setAllowsSelection(false);
    tableView_->setScrollHandler([this](double y) { scrollViewDidScroll(y); });
    // The header's views exist before the presence that fills them is followed.
    buildHeader();
    // Connected before the first fetch below, so that signals raised by it already find their
    // slots.
    followConversation();
    buildUserActions();

    // actions_ is null when there is no session or partner, and the bar is handed that null as it
    // is.
    inputBar_ = new InputBar(session_, logic_, faces_, shell_, inputDialog_, actions_.get(), this);
    connect(inputBar_, &InputBar::transferTapped, this, [this] { traslate(); });
    tableView_->setTapHandler([this] { inputBar_->restState(); });

    // The rows speak to the presenters; what they ask of the screen is its own.
    list_ = std::make_unique<ChatMessageList>(tableView_, ChatCellPresenters{actions_.get(), conversation_},
                                              faces_, shell_, [this](ChatBaseCellTableViewCell* cell) {
                                                  connect(cell, &ChatBaseCellTableViewCell::headTapped, this,
                                                          [this](const UserDB& user) { tapInfoView(user); });
                                                  connect(cell, &ChatBaseCellTableViewCell::photosOpening,
                                                          this, [this] { inputBar_->restState(); });
                                              });
    tableView_->setBackgroundColor(UIColor_Extensions::colorWithHexString(QStringLiteral("#EEEEEE")));
    layoutViews();
    if (conversation_) {
        // The fetch comes first, then the window is widened by one page, and the table is reloaded
        // last so that it draws those rows.
        conversation_->initFetchresultsAll();
    }
    showMsgInLimit(ChatRules::kPageRows);
    tableView_->reloadData();

    // The rest of the set-up is queued, and the screen may be closed before its turn comes. The
    // QPointer is null by then, so the queued call does nothing.
    QPointer<ChatViewController> self(this);
    dispatch::runOnMain([self] {
        if (self) {
            self->deferredSetUp();
        }
    });

    // The overlay shows as long as the stored flag is false; this method reads the flag but does
    // not set it.
    if (!UserDefaults::standardUserDefaults().boolForKey(kTeachChat)) {
        // The overlay can be missing (its screen not registered): the chat opens without it.
        if (TeachController* teach = TeachController::showTeachVC(kTeachChat, kTeachChat)) {
            // Its words name what the bar's more button opens (pictures, goods). The overlay is the
            // screen's child: it goes with the screen.
            teach->setMark([this]() -> QWidget* { return inputBar_ ? inputBar_->btnMore : nullptr; });
            teach->setParent(this);
            teach->setGeometry(rect());
            // setParent hides a widget, so show() has to come after it.
            teach->show();
            teach->raise();
        }
    }
}

// Second half of the set-up, run once from the queue. It creates headerView_, and other methods
// take a non-null headerView_ as the sign that this has run: pulls are ignored and renames leave
// the title alone until then.
void ChatViewController::deferredSetUp() {
    if (userModel_ && userModel_->isMate()) {
        setRightBarItem(nullptr);
    }
    scollTableviewToBottom(false);
    QPointer<ChatViewController> self(this);
    // From here on the bar's moves reach the layout. The block may be called after the screen has
    // gone, hence the guarded pointer.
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
    if (conversation_) {
        // Needs the slots of followConversation in place, since historyEnded is what leads to
        // endRefresh and the scroll to the end.
        conversation_->firstFetchRemoteMsg();
    }
    QString name;
    if (userModel_) {
        name = userModel_->nick.value_or(QString());
        restoreDraft();
    }
    // The pull's refresh header: 25 points above the first row while loading.
    headerView_ = new QWidget(this);
    headerView_->setObjectName(QStringLiteral("refreshHeader"));
    headerView_->setFixedHeight(25);
    activity_ = new ActivityIndicatorView(ActivityIndicatorView::Style::Gray, headerView_);
    // Centres the 15-point spinner in the 25-point header: 5 above, 15, 5 below. At a width of 320
    // it starts at 153. The place is worked out once, from the width at this moment.
    activity_->setGeometry(width() / 2 - 7, 5, 15, 15);
    headerView_->hide();
    setnameText(name);
    showPluginButton();
    if (userModel_) {
        logic_.status_one(*userModel_);
        logic_.getUserInfo(userModel_->rawPin.value_or(QString()), userModel_->appID.value_or(QString()));
    }
}

void ChatViewController::viewWillAppear(bool animated) {
    QWBaseController::viewWillAppear(animated);
    onTop_ = true;
    // Minimise and restore are events of the top-level window and do not reach this widget, so the
    // window itself is watched. If the screen has moved to another window since it last appeared,
    // the filter moves along.
    if (watchedWindow_ != window()) {
        if (watchedWindow_) {
            watchedWindow_->removeEventFilter(this);
        }
        watchedWindow_ = window();
        watchedWindow_->installEventFilter(this);
    }
    // Reads onTop_, which therefore has to be set first; the same holds in viewWillDisappear.
    updateShown();
}

void ChatViewController::viewDidAppear(bool animated) {
    QWBaseController::viewDidAppear(animated);
    // Paired with removeKeyboardMonitor in viewDidDisappear, so a covered chat does not follow the
    // keyboard.
    inputBar_->addKeyboardMonitor();
}

void ChatViewController::viewWillDisappear(bool animated) {
    QWBaseController::viewWillDisappear(animated);
    onTop_ = false;
    updateShown();
}

// The window's events are observed and not consumed: the result is the base class's own.
bool ChatViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_) {
        switch (event->type()) {
        case QEvent::WindowStateChange:
        case QEvent::Show:
        case QEvent::Hide:
            windowStateChanged();
            break;
        default:
            break;
        }
    }
    return QWBaseController::eventFilter(watched, event);
}

void ChatViewController::windowStateChanged() {
    if (!conversation_ || !conversation_->isShown()) {
        // Back: once the application's own return to the foreground has run, which may put the
        // gesture lock in the chat's place.
        QPointer<ChatViewController> self(this);
        dispatch::runOnMain([self] {
            if (self) {
                self->updateShown();
            }
        });
        return;
    }
    // Going out of sight is reported at once, without the queue used for coming back, so that a
    // message arriving right after is not taken as read.
    updateShown();
}

// The one place that derives visibility: on top of the navigation, window visible and not
// minimised. Call it after a change to any of these; calling it too often does no harm.
void ChatViewController::updateShown() {
    if (!conversation_) {
        return;
    }
    const QWidget* top = window();
    const bool shown = onTop_ && top->isVisible() && !top->isMinimized();
    // One restore can bring several window events. Stopping here when nothing changed means
    // setShown and the badge reset run once per real change.
    if (shown == conversation_->isShown()) {
        return;
    }
    conversation_->setShown(shown);
    if (shown) {
        if (shell_) {
            shell_->resetBadgeNumber();
        }
    }
}

// Null until viewDidLoad has made the bar. saveDraft checks for that, since a screen can be
// destroyed without ever having loaded.
QTextEdit* ChatViewController::textInput() const {
    return inputBar_ ? inputBar_->textInput : nullptr;
}

void ChatViewController::viewDidDisappear(bool animated) {
    QWBaseController::viewDidDisappear(animated);
    if (session_) {
        // A voice message would otherwise go on playing after its chat has left the screen.
        session_->media().stopVoice();
    }
    inputBar_->removeKeyboardMonitor();
}

void ChatViewController::resizeEvent(QResizeEvent* event) {
    QWBaseController::resizeEvent(event);
    layoutViews();
}

// Places everything from the bar's rise, so it can be called again after any change of size or
// rise. Before viewDidLoad has made the table it does nothing.
void ChatViewController::layoutViews() {
    if (!tableView_) {
        return;
    }
    // At height 600 with the bar at rest (rise 44) the bar's top is 556, the plugin button's 476
    // and the list 556 high. With a rise of 300 these become 300, 220 and 300. The list's height
    // is also capped at the height less 44, so it stays out of the bar's strip at a smaller rise,
    // and does not fall below 0 on a very low screen.
    const int top = height() - inputBarRise_;
    inputBar_->move(0, top);
    inputBar_->raise();
    if (pluginBtn_) {
        pluginBtn_->move(width() - kPluginSide, top - kPluginAboveBar);
    }
    // The list runs down to the bar, raised or not.
    tableView_->setGeometry(0, 0, width(), std::max(0, std::min(top, height() - kInputBarHeight)));
    // No member holds the overlay, so it is looked up among the children; once it is gone the loop
    // finds nothing to place.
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
    const int was = inputBarRise_;
    // At height 600, y = 340 is kept as a rise of 260; if the height then becomes 620, layoutViews
    // puts the bar's top at 360.
    inputBarRise_ = height() - int(y);
    layoutViews();
    // Scrolls after layoutViews because the last row has to end at the list's new bottom edge.
    if (inputBarRise_ != was) {
        scollTableviewToBottom(false);
    }
}

// ---------------------------------------------------------------- header

void ChatViewController::buildHeader() {
    // Centred in the bar, the title must end before a customer's right items begin.
    const int inset = userModel_ && !userModel_->isMate() ? kTitleInsetWithActions : kTitleInset;
    // On a screen 375 wide a customer's title gets 375 - 2 * (84 + 12) = 183, any other 375 - 110
    // = 265. A screen narrower than the inset gives 0 and not a negative width.
    const int titleWidth = std::max(0, int(ChatBaseCellTableViewCell::screenWidth()) - inset);
    titleView_ = new QWidget();
    titleView_->setObjectName(QStringLiteral("chatTitleView"));
    titleView_->setFixedSize(titleWidth, 44);
    // It reaches over the bar's buttons at its ends: taps go through to them.
    titleView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    onlineStatusImage_ = new QLabel(titleView_);
    onlineStatusImage_->setObjectName(QStringLiteral("onlineStatusImage"));
    // The partner's name and client type are his own texts: shown as written, never as markup.
    nameLabel_ = new QLabel(titleView_);
    nameLabel_->setObjectName(QStringLiteral("nameLabel"));
    nameLabel_->setTextFormat(Qt::PlainText);
    QFont font = nameLabel_->font();
    font.setPixelSize(16);
    nameLabel_->setFont(font);
    nameLabel_->setStyleSheet(QStringLiteral("color:white;"));
    onlineDeviceLabel_ = new QLabel(titleView_);
    onlineDeviceLabel_->setObjectName(QStringLiteral("onlineDeviceLabel"));
    onlineDeviceLabel_->setTextFormat(Qt::PlainText);
    QFont small = onlineDeviceLabel_->font();
    small.setPixelSize(11);
    onlineDeviceLabel_->setFont(small);
    onlineDeviceLabel_->setStyleSheet(QStringLiteral("color:#E0E6F5;"));
    onlineDeviceLabel_->setAlignment(Qt::AlignCenter);
    // The device line takes 26 to 42 of the title's 44 points, below the name, which setnameText
    // puts at 2 to 24.
    onlineDeviceLabel_->setGeometry(0, 26, titleWidth, 16);
    setTitleView(titleView_);
}

// Needs buildHeader to have run, since the title view's width is the room to share out.
// headerLayout turns the text's full width into places for the dot and the name.
void ChatViewController::setnameText(const QString& text) {
    const double T = titleView_->width();
    const ChatRules::HeaderLayout layout =
        ChatRules::headerLayout(QFontMetrics(nameLabel_->font()).horizontalAdvance(text), T);
    onlineStatusImage_->setGeometry(int(layout.statusLeft), 9, 10, 10);
    nameLabel_->setGeometry(int(layout.nameLeft), 2, int(layout.nameWidth), 22);
    // Cut with the same font metrics that measured it, so a name too long for its width ends in an
    // ellipsis.
    nameLabel_->setText(
        QFontMetrics(nameLabel_->font()).elidedText(text, Qt::ElideRight, int(layout.nameWidth)));
}

// Called once, from viewDidLoad; a second call would connect each slot twice.
void ChatViewController::followConversation() {
    if (!conversation_) {
        return;
    }
    connect(conversation_, &ChatConversation::partnerChanged, this, [this] { partnerChanged(); });
    // The agent's own message: the list ends on it once it shows.
    connect(actions_.get(), &ChatActions::sendStarted, this, [this](store::ObjectId messageRow) {
        // The row may be in the list already or arrive later. The call below covers the first
        // case, rowsDidChange the second. A newer send replaces one still waited for.
        ownSend_ = messageRow;
        scrollToOwnSend();
    });
    connect(conversation_, &ChatConversation::reloaded, this, [this](const QList<int>& rowsNow) {
        // rowsNow is indexed by a row's number and holds the number it has now: with {2, 3}, row 1
        // becomes 3, while row 2 lies past the end and gives -1. The function refers to the
        // signal's argument, so it must not be kept beyond this call.
        tableView_->reloadKeepingPlace(
            [&rowsNow](int row) { return row < rowsNow.size() ? rowsNow[row] : -1; });
        rowsDidChange();
    });
    // The conversation counts rows; the table has them all in its one section.
    const auto pathsOf = [](const QList<int>& rows) {
        QList<IndexPath> paths;
        for (const int row : rows) {
            paths.append({0, row});
        }
        return paths;
    };
    // pathsOf is captured by copy because these slots run long after this method has returned.
    connect(conversation_, &ChatConversation::rowsChanged, this, [this, pathsOf](const QList<int>& rows) {
        tableView_->reloadRowsKeepingPlace(pathsOf(rows));
        rowsDidChange();
    });
    connect(conversation_, &ChatConversation::appended, this, [this, pathsOf](const QList<int>& rows) {
        tableView_->insertRowsKeepingPlace(pathsOf(rows));
        rowsDidChange();
    });
    connect(conversation_, &ChatConversation::historyEnded, this, [this](bool scrollToBottom) {
        // Ends the refresh, with its reload, before the scroll is queued, so the scroll works on
        // the reloaded table.
        endRefresh();
        if (scrollToBottom) {
            QPointer<ChatViewController> self(this);
            dispatch::runOnMain([self] {
                if (self) {
                    self->scollTableviewToBottom(false);
                }
            });
        }
    });
    // Fills the header from the partner the opener gave, without waiting for a first change.
    initUserStatus();
}

void ChatViewController::partnerChanged() {
    if (!userModel_ || !conversation_) {
        return;
    }
    // Both comparisons must come before userModel_ is overwritten below. The values are optional,
    // so going from no presence to 0 counts as a change although both show the same.
    const bool presenceChanged = conversation_->partner().presence != userModel_->presence;
    const bool renamed = conversation_->partner().nick != userModel_->nick;
    userModel_ = conversation_->partner();
    if (presenceChanged) {
        initUserStatus();
    }
    // A card reply names the partner anew: the title follows once the set-up has named it.
    if (renamed && headerView_) {
        setnameText(userModel_->nick.value_or(QString()));
    }
}

void ChatViewController::initUserStatus() {
    if (!userModel_) {
        return;
    }
    // An unknown presence is shown as 0.
    const qint64 presence = userModel_->presence.value_or(0);
    if (userModel_->isMate()) {
        updateMateStatus(presence);
    } else {
        updateClientStatus(userModel_->ct.value_or(QString()), presence);
    }
}

void ChatViewController::updateMateStatus(qint64 presence) {
    onlineStatusImage_->setPixmap(QPixmap::fromImage(presenceImage(int(presence)))
                                      .scaled(10, 10, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // A presence without a text of its own leaves the label as it was.
    if (const auto text = ChatRules::mateStatusText(presence)) {
        onlineDeviceLabel_->setText(*text);
    }
}

void ChatViewController::updateClientStatus(const QString& ct, qint64 presence) {
    onlineStatusImage_->setPixmap(QPixmap::fromImage(presenceImage(int(presence)))
                                      .scaled(10, 10, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    onlineDeviceLabel_->setText(ChatRules::clientStatusLabel(ChatRules::clientStatusText(presence), ct));
    // shownPresence_ starts empty and so differs from any number: the first presence shown with a
    // conversation is saved, and a repeat of it stops here. Without a conversation the value is
    // just remembered.
    if (!conversation_ || shownPresence_ == presence) {
        shownPresence_ = presence;
        return;
    }
    // Recorded before the save: should saving bring a partnerChanged back here, the value is found
    // equal and is not saved again.
    shownPresence_ = presence;
    // The conversation list refreshes the partner's row with the presence shown here.
    conversation_->savePresence(presence);
}

// ---------------------------------------------------------------- leaving

void ChatViewController::customNavBarLeftButtonItemAction() {
    // Opened from inside the application: back simply pops, or does nothing without a navigation
    // controller.
    if (!openType_) {
        if (NavigationController* nav = navigationController()) {
            nav->popViewControllerAnimated(true);
        }
        return;
    }
    auto* alert = new AlertView(QStringLiteral("提示"), QStringLiteral("是否留在Pelmo"));
    alert->setObjectName(QStringLiteral("leaveAlert"));
    // The order of the buttons matters: alertViewClickedButtonAtIndex takes index 0, this one, as
    // leaving and any other as staying.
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
    // Cleared whatever the answer, so the question is asked once and the next tap on back pops the
    // screen.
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
    // With no conversation or no stored draft the input is left untouched.
    const std::optional<QString> draft = conversation_ ? conversation_->draft() : std::nullopt;
    if (!draft) {
        return;
    }
    const auto doc = faces_.coverMsgToAttr(*draft, 20);
    QTextCursor cursor(textInput()->document());
    // Selecting the whole document first makes the insert replace its content instead of adding to
    // it. The fragment holds its own copy, so the converted document may go at the end of this
    // method.
    cursor.select(QTextCursor::Document);
    cursor.insertFragment(QTextDocumentFragment(doc.get()));
}

void ChatViewController::saveDraft() {
    if (!conversation_ || !textInput()) {
        return;
    }
    // The reverse of restoreDraft: the faces in the document become text again. An empty input is
    // passed on too, so the conversation learns that the text was cleared.
    const QString text = faces_.getSendStrWithEmotionAttStr(*textInput()->document());
    if (!conversation_->saveDraft(text)) {
        // The text leaves with the screen: the agent is told that it was not kept.
        LogLevel::error(QStringLiteral("chat: the draft could not be saved"));
        CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("保存失败"));
    }
}

// ---------------------------------------------------------------- message list

const std::deque<MessageDB>& ChatViewController::rows() const {
    // A static empty list lets the method return a reference that stays valid when there is no
    // conversation; rowValues does the same.
    static const std::deque<MessageDB> none;
    return conversation_ ? conversation_->messages() : none;
}

const std::deque<ChatRow>& ChatViewController::rowValues() const {
    static const std::deque<ChatRow> none;
    return conversation_ ? conversation_->rows() : none;
}

void ChatViewController::showMsgInLimit(int n) {
    if (conversation_) {
        conversation_->showMsgInLimit(n);
    }
}

// Runs after the table has taken in a reload, a change or an append, so a row just added can be
// scrolled to.
void ChatViewController::rowsDidChange() {
    Log::info(QStringLiteral("msg count:%1").arg(rows().size()));
    scrollToOwnSend();
}

void ChatViewController::scrollToOwnSend() {
    if (!ownSend_) {
        return;
    }
    const auto& values = rowValues();
    const store::ObjectId sent = *ownSend_;
    // Until the sent row is among the rows, ownSend_ stays set and the next change of the rows
    // looks again.
    if (std::any_of(values.begin(), values.end(), [sent](const ChatRow& row) { return row.id() == sent; })) {
        // Forgotten as soon as it is found, so later changes of the rows do not pull the agent
        // back to the end for the same send.
        ownSend_.reset();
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
    // An empty list would give row -1 below; with three rows the target is row 2 of section 0.
    if (rowValues().empty()) {
        return;
    }
    tableView_->scrollToRowAtIndexPath({0, int(rowValues().size()) - 1}, TableView::ScrollPosition::Bottom);
}

// ---------------------------------------------------------------- remote history

void ChatViewController::scrollViewDidScroll(double offsetY) {
    // The detector is also told whether a load is running, and its answer alone starts one.
    if (pull_.scrolled(offsetY, isRefresh_)) {
        refreshViewControlEventValueChanged();
    }
}

// Does nothing before deferredSetUp has made the header. The spinner is made along with it, so it
// needs no test of its own.
void ChatViewController::refreshViewControlEventValueChanged() {
    if (!headerView_) {
        return;
    }
    activity_->startAnimating();
    // Set before loadOlder: if the load ended at once, endRefresh would clear the flag, and
    // setting it afterwards would leave it on.
    isRefresh_ = true;
    headerView_->show();
    if (!headerInstalled_) {
        // The table owns its header from now on; it stays, hidden between loads.
        tableView_->setTableHeaderView(headerView_);
        headerInstalled_ = true;
    }
    if (conversation_) {
        conversation_->loadOlder();
    }
}

// Runs at each historyEnded, whether or not a pull began it, and so possibly before the header and
// spinner exist; hence the two tests.
void ChatViewController::endRefresh() {
    if (activity_) {
        activity_->stopAnimating();
    }
    isRefresh_ = false;
    if (headerView_) {
        headerView_->hide();
    }
    // Reloads once the header is hidden, keeping the agent's place in the list.
    tableView_->reloadKeepingPlace();
}
