// The chat screen's actions on the partner and the conversation: the transfer to a
// colleague or a group, the user menu and the blacklist, and the chat plugins.
#include "viewController/Chat/ChatViewController.h"

#include "DBModel/PluginDB.h"
#include "Facade/LogicManager.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "UI_Extensions/QWShopAcitonSheet.h"
#include "Utility/UIColor_Extensions.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"
#include "presenter/chat/ChatActions.h"
#include "view/InputBar.h"
#include "view/PluginScreen.h"
#include "view/WebScreen.h"
#include "viewController/Contacts/MateListController.h"
#include "viewController/Profile/CustomerInfo.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

namespace {

// The look of the chat screen's menus (the user menu and the plugins), with the items' colour.
PopupMenu::Look chatMenuLook() {
    return {UIColor_Extensions::colorWithHexString(QStringLiteral("#313131")),
            UIColor_Extensions::colorWithHexString(QStringLiteral("#1b1b1b")), 80, 36, 14};
}

QColor chatMenuItemColor() {
    return UIColor_Extensions::colorWithHexString(QStringLiteral("#b3b3b3"));
}

} // namespace

// ---------------------------------------------------------------- transfer

void ChatViewController::traslate() {
    Log::info(QStringLiteral("转接"));
    inputBar_->restState();
    auto* picker = qobject_cast<MateListController*>(
        Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("MateListController")));
    // Everything the transfer needs is checked together before anything is pushed: the picker, the
    // partner it is about and the navigation controller that will show it.
    if (!picker || !userModel_ || !navigationController()) {
        delete picker;
        return;
    }
    picker->setHidesBottomBarWhenPushed(true);
    // The partner is handed over and the chat named as delegate before the push, so the picker has
    // both by the time it comes on screen.
    picker->setTraslateUser(*userModel_);
    picker->setDelegate(this);
    navigationController()->pushViewController(picker, true);
}

// Asks for a reason and, once the input is confirmed, hands the transfer to the actions. The pin
// is copied into the callback, so nothing depends on the user object after this call returns. A
// user without a pin gives an empty string, which is passed on as it is.
void ChatViewController::selectUser(const UserDB& user) {
    const QString pin = user.rawPin.value_or(QString());
    Log::info(QStringLiteral("转接的pin:%1").arg(pin));
    if (!inputDialog_) {
        return;
    }
    // The chat may be destroyed while the input is open. The QPointer then reads as null and the
    // confirmation does nothing.
    QPointer<ChatViewController> self(this);
    inputDialog_->showInputWithTitle(
        QStringLiteral("转接原因"), QStringLiteral("确认"), QString(),
        [self, pin] {
            // The reason is read here, on confirmation, and carried by value into the block below.
            // What the input holds by the time that block runs no longer matters; only the chat
            // and its actions have to be tested again.
            const QString reason = self ? self->transferReason() : QString();
            dispatch::runOnMain([self, pin, reason] {
                if (self && self->actions_) {
                    self->actions_->transferToWaiter(pin, reason);
                }
            });
        },
        nullptr, nullptr);
}

// Works like selectUser with a group id in place of the pin, except that the transfer is asked for
// directly in the callback and not through the main queue.
void ChatViewController::selectGroup(qint64 groupId) {
    Log::info(QStringLiteral("转接的Group:%1").arg(groupId));
    if (!inputDialog_) {
        return;
    }
    QPointer<ChatViewController> self(this);
    inputDialog_->showInputWithTitle(
        QStringLiteral("转接原因"), QStringLiteral("确认"), QString(),
        [self, groupId] {
            if (self && self->actions_) {
                self->actions_->transferToGroup(groupId, self->transferReason());
            }
        },
        nullptr, [] {});
}

// Reads the reason from the input, and also puts the input bar back to rest and writes to the log,
// so call it once for each confirmed transfer. A reason of blanks only comes back as an empty
// string. The trimming serves that test alone: " busy " is returned with its blanks.
QString ChatViewController::transferReason() {
    inputBar_->restState();
    const QString reason = inputDialog_ ? inputDialog_->inputText->toPlainText() : QString();
    Log::info(QStringLiteral("转接原因:%1").arg(reason));
    return reason.trimmed().isEmpty() ? QString() : reason;
}

// ---------------------------------------------------------------- user actions

void ChatViewController::buildUserActions() {
    // Both buttons are children of this one widget, which becomes the right bar item as a whole.
    // The members only point at the buttons; their parent deletes them.
    auto* items = new QWidget();
    items->setObjectName(QStringLiteral("chatUserActions"));
    items->setFixedSize(kUserActionsWidth, 44);
    blackButton_ = new QPushButton(QStringLiteral("拉黑"), items);
    blackButton_->setObjectName(QStringLiteral("blackButton"));
    // Both buttons are 30 high and start at 7, which centres them in the height of 44 (7 + 30 +
    // 7). This one ends at 44 and the next starts at 48, a gap of 4, and ends at 84.
    blackButton_->setGeometry(0, 7, 44, 30);
    blackButton_->setFont(Theme::font(15, true));
    // Qt reads eight digits as alpha first: #B3FFFFFF is white at 179 of 255, about 70 percent, so
    // the text dims while pressed.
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
    // The index is ignored because the menu has a single item. A second item would need a switch
    // on it here.
    menu->setSelectHandler([self](int) {
        if (self) {
            self->copyUserName();
        }
    });
    // The control's frame with its top at 38 points, counted as the phone does from the top of
    // the screen (its views reach under the bar): the menu opens just below the bar.
    Window* window = Window::of(this);
    // Only the top is replaced below. A 36 by 30 control found at (300, 7) in the window gives a
    // frame at (300, 38) of the same size. Without a control the frame has no size and its left is
    // 0.
    QRect frame(control && window ? control->mapTo(window, QPoint(0, 0)) : QPoint(0, 0),
                control ? control->size() : QSize());
    frame.moveTop(38);
    menu->showFrom(window, frame);
}

void ChatViewController::copyUserName() {
    Log::info(QStringLiteral("复制用户名"));
    // A missing partner and a partner without a pin both end as an empty string here, so one test
    // below covers the two cases.
    const QString pin = userModel_ ? userModel_->rawPin.value_or(QString()) : QString();
    LogicManager::copyToPaste(pin);
    // Nothing was copied for an empty pin: saying so would mislead.
    if (!pin.isEmpty()) {
        CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("复制成功"));
    }
}

void ChatViewController::tapInfoView(const UserDB& user) {
    // The agent's own account has no profile to open from the chat. A user without a pin does not
    // count as the agent and goes on to the profile.
    if (user.pin && *user.pin == logic_.currentAppPin()) {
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

// Asks first and acts only on the confirming button. The partner is tested here but not passed on:
// addUserToBlack takes no argument.
void ChatViewController::addBlack() {
    Log::info(QStringLiteral("加入黑名单"));
    if (!userModel_) {
        return;
    }
    QPointer<ChatViewController> self(this);
    QWShopAcitonSheet::showWithTitle(
        QStringLiteral("确认要讲此用户加到黑名单"), QStringLiteral("取消"), QStringLiteral("确认"),
        [self] {
            if (self && self->actions_) {
                self->actions_->addUserToBlack();
            }
        },
        this);
}

// ---------------------------------------------------------------- chat plugins

namespace {

// A button that shows only its icon, faded. An opacity effect on the button drew it again, off screen, for
// every paint of the rows under it.
class FadedIconButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // Takes the place of the button's whole painting, so no frame, background, or pressed or focus
    // look is drawn, whatever the style says.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(0.65);
        // The rectangle starts at the origin with the icon's size and is then moved to the
        // button's centre, so the icon stays centred even when the button is larger.
        QRect place(QPoint(), iconSize());
        place.moveCenter(rect().center());
        icon().paint(&painter, place);
    }
};

// Ties a plugin's start argument to the input bar method that carries it out. A further built-in
// needs only a row in the table below, as tapSdkPlugin walks it.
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

} // namespace

void ChatViewController::showPluginButton() {
    // The button is made and connected on the first call only. Connecting on each call would make
    // one tap run tapPluginBtn several times.
    if (!pluginBtn_) {
        pluginBtn_ = new FadedIconButton(this);
        pluginBtn_->setObjectName(QStringLiteral("pluginBtn"));
        pluginBtn_->resize(kPluginSide, kPluginSide);
        // A tap must not take the focus from the text field: that would drop the keyboard before the tap
        // counts.
        pluginBtn_->setFocusPolicy(Qt::NoFocus);
        pluginBtn_->setIcon(QIcon(QPixmap::fromImage(Bundle::imageNamed(QStringLiteral("pluginTalk")))));
        pluginBtn_->setIconSize(QSize(kPluginSide, kPluginSide));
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
    // This has to be read before restState, which can move the bar and the button with it. A
    // missing button counts as resting.
    const bool resting = !pluginBtn_ || pluginBtn_->y() == restY;
    inputBar_->restState();
    if (!actions_) {
        return;
    }
    const std::vector<PluginDB> plugins = actions_->chatPlugins();
    QList<PopupMenu::Item> items;
    // Runs parallel to items: the entry at an index is the plugin id of the menu item at the same
    // index, so the two lists must grow together.
    std::vector<std::optional<qint64>> ids;
    for (const PluginDB& plugin : plugins) {
        items.append({plugin.name.value_or(QString()), QImage(), chatMenuItemColor()});
        // A plugin without an id gets 0 and not an empty entry, since an empty entry means the
        // item that adds plugins.
        ids.push_back(plugin.pluginId.value_or(0));
    }
    if (items.isEmpty()) {
        // With no plugins the menu offers a single item without an id, which tapPluginItem takes
        // as the request to open the plugin manager.
        items.append({QStringLiteral("添加插件"), QImage(), chatMenuItemColor()});
        ids.push_back(std::nullopt);
    }
    // The anchor is the button's resting place at the right edge, not where it is now, because a
    // lifted bar will be down again when the menu opens.
    const QRect anchor(width() - kPluginSide, restY, kPluginSide, kPluginSide);
    QPointer<ChatViewController> self(this);
    // Everything is captured by value, since the block may run after this method has returned. The
    // chat is tested again for the same reason.
    auto show = [self, items, ids, anchor] {
        if (!self) {
            return;
        }
        auto* menu = new PopupMenu(items);
        menu->setObjectName(QStringLiteral("pluginMenu"));
        menu->setLook(chatMenuLook());
        menu->setSelectHandler([self, ids](int index) {
            // The negative case is tested before the cast, which would turn -1 into a huge number.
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
        // The cast result is kept apart from the screen itself, so that a screen of another type
        // can still be deleted below.
        auto* manager = dynamic_cast<PluginScreen*>(screen);
        if (!nav || !manager) {
            Log::info(QStringLiteral("chat: no plugin manager to open"));
            delete screen;
            return;
        }
        manager->setPosition_id(int(PluginDB::kChatPosition));
        screen->setTitle(QStringLiteral("聊天插件"));
        nav->pushViewController(screen, true);
        return;
    }
    // The plugin is looked up again by id at the tap, so one that has gone since the menu opened
    // comes back empty.
    const std::optional<PluginDB> plugin = actions_ ? actions_->plugin(*pluginId) : std::nullopt;
    const std::optional<qint64> position = plugin ? plugin->position_id : std::nullopt;
    const std::optional<qint64> category = plugin ? plugin->category_id : std::nullopt;
    // An empty optional equals no value, so a plugin that was not found fails both comparisons and
    // stops here. That is what allows the dereference at the end.
    if (position != PluginDB::kChatPosition && category != PluginDB::kAppCategory) {
        Log::info(QStringLiteral("Plugin not in talk:p-%1,c-%2")
                      .arg(position ? QString::number(*position) : QStringLiteral("(null)"),
                           category ? QString::number(*category) : QStringLiteral("(null)")));
        return;
    }
    tapPlugin(*plugin);
}

// Chooses by category how a plugin is opened. The web page is the remaining case: a category that
// is neither built-in, app nor data ends there.
void ChatViewController::tapPlugin(const PluginDB& plugin) {
    const qint64 category = plugin.category_id.value_or(0);
    if (category == PluginDB::kBuiltInCategory) {
        tapSdkPlugin(plugin.start_args.value_or(QString()));
    } else if (category == PluginDB::kAppCategory || category == PluginDB::kDataCategory) {
        Log::info(QStringLiteral("talk plugin error category:%1").arg(category));
    } else {
        OpenWebPlugin(plugin);
    }
}

void ChatViewController::tapSdkPlugin(const QString& startArgs) {
    for (const ChatBuiltIn& builtIn : kChatBuiltIns) {
        // The match is exact, including upper and lower case: "customerorder" finds nothing and
        // only reaches the log line below.
        if (startArgs == QLatin1String(builtIn.startArgs)) {
            (inputBar_->*builtIn.action)();
            return;
        }
    }
    Log::info(QStringLiteral("error plugin talk param:%1").arg(startArgs));
}

void ChatViewController::OpenWebPlugin(const PluginDB& plugin) {
    if (!actions_) {
        return;
    }
    const QString address = actions_->webPluginAddress(plugin);
    // The address is made in two steps: the actions build it from the plugin, then the logic turns
    // it into the one to load. An empty result stops the opening before a screen is created.
    const std::optional<QString> jump = logic_.getPluginUrl(address);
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
        // The screen was never pushed, so it is still this method's to delete.
        delete screen;
        return;
    }
    web->setUrl(*jump);
    nav->pushViewController(screen, true);
}
