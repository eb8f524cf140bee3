#include "WalkFixture.h"

#include "app/MainTabController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "presenter/conversations/ConversationList.h"
#include "view/AppShell.h"
#include "viewController/Chat/ChatViewController.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QWheelEvent>
#include <QWindow>

namespace walk {

void WalkFixture::SetUp() {
    ScreenFixture::SetUp();
    // The teaching overlays have been seen: the person meets the screens themselves.
    for (const char* seen : {"teachChat", "teachWork", "teachContact"}) {
        UserDefaults::standardUserDefaults().setBool(QString::fromLatin1(seen), true);
    }
    person_ = std::make_unique<Person>(window());
}

void WalkFixture::TearDown() {
    // A step that failed half-way may leave a presented screen (a picker, a page) over the tab bar.
    QList<QPointer<ViewController>> presenters;
    for (ViewController* screen : window()->findChildren<ViewController*>()) {
        if (screen->presentedViewController()) {
            presenters << screen;
        }
    }
    for (const QPointer<ViewController>& screen : presenters) {
        if (screen && screen->presentedViewController()) {
            screen->dismissViewControllerAnimated(false);
        }
    }
    if (NavigationController* nav =
            AppShell::shared() ? AppShell::shared()->getCurrentNavController() : nullptr) {
        nav->popToRootViewControllerAnimated(false);
    }
    advance(1000);
    ScreenFixture::TearDown();
}

Person& WalkFixture::person() {
    return *person_;
}

void WalkFixture::settle(qint64 ms) {
    advance(0);
    advanceUntil([] { return false; }, ms, 50);
}

void WalkFixture::picture(const QString& name) {
    EXPECT_FALSE(screenshot(QStringLiteral("walk_%1.png").arg(name)).isEmpty());
}

::testing::AssertionResult WalkFixture::customerWrites(const QString& text) {
    customer.write(nextMid_++, QStringLiteral("text"), {{"content", text}, {"style", ""}});
    if (!waitUntil([&] { return person().see(text) != nullptr || agentStore() == nullptr; }, 15000)) {
        return ::testing::AssertionFailure()
               << "the conversation list does not show \"" << text.toStdString() << "\"";
    }
    return ::testing::AssertionSuccess();
}

QList<std::pair<QString, QString>> WalkFixture::sentToCustomer() const {
    QList<std::pair<QString, QString>> sent;
    for (const QJsonObject& line : platform().messageServer.received(QStringLiteral("chat_message"))) {
        const QJsonObject to = line.value(QStringLiteral("to")).toObject();
        if (to.value(QStringLiteral("pin")).toString().compare(customer.pin(), Qt::CaseInsensitive) != 0) {
            continue;
        }
        const QJsonObject body = line.value(QStringLiteral("body")).toObject();
        const QJsonValue content = body.value(QStringLiteral("content"));
        sent.append(std::pair{body.value(QStringLiteral("type")).toString(),
                              content.isString()
                                  ? content.toString()
                                  : QString::fromUtf8(QJsonDocument(content.toObject()).toJson())});
    }
    return sent;
}

bool WalkFixture::platformGot(const QString& bodyType, const QString& part) const {
    for (const auto& [type, content] : sentToCustomer()) {
        if (type == bodyType && content.contains(part)) {
            return true;
        }
    }
    return false;
}

ChatViewController* WalkFixture::shownChat() const {
    auto* chat = qobject_cast<ChatViewController*>(topScreen());
    return chat && chat->isAppeared() ? chat : nullptr;
}

ChatViewController* WalkFixture::openChatShowing(const QString& text) {
    EXPECT_TRUE(tapTab(QStringLiteral("消息")));
    // The person finds the row before he aims at it: a press sooner after the rows moved opens the
    // row that showed there before.
    settle(ConversationList::kAimMs);
    QWidget* row = person().see(text);
    EXPECT_TRUE(row) << "no row shows " << text.toStdString();
    EXPECT_TRUE(person().tap(row)) << person().unreachable({row}).join(QLatin1Char('\n')).toStdString();
    if (!advanceUntil([&] { return shownChat() != nullptr; })) {
        ADD_FAILURE() << "the chat did not open";
        return nullptr;
    }
    drain();
    settle(300);
    return shownChat();
}

::testing::AssertionResult WalkFixture::tapTab(const QString& title) {
    return tapAndSettle(title);
}

::testing::AssertionResult WalkFixture::tapAndSettle(const QString& text) {
    return tapAndSettle(scrolledTo(text), QStringLiteral("\"%1\"").arg(text));
}

::testing::AssertionResult WalkFixture::tapAndSettle(QWidget* widget, const QString& what) {
    if (!widget) {
        return ::testing::AssertionFailure() << what.toStdString() << " does not show";
    }
    const QStringList faults = person().unreachable({widget});
    if (!faults.isEmpty()) {
        return ::testing::AssertionFailure()
               << what.toStdString() << ": " << faults.join(u'\n').toStdString();
    }
    person().tap(widget);
    drain();
    settle();
    return ::testing::AssertionSuccess();
}

void WalkFixture::wheel(const QPoint& at, int notches) {
    // The mouse wheel turned over the point. Qt hands a real wheel to the widget under the pointer and
    // up its parents until one takes it; a wheel a test makes reaches only the widget it is sent to, so
    // the walk up the parents is done here, from the widget the window's hit-testing picks.
    const QPoint global = window()->mapToGlobal(at);
    for (QWidget* widget = person().widgetAt(at); widget; widget = widget->parentWidget()) {
        QWheelEvent event(QPointF(widget->mapFrom(window(), at)), QPointF(global), QPoint(),
                          QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        if (QCoreApplication::sendEvent(widget, &event) && event.isAccepted()) {
            break;
        }
        if (widget->isWindow() || widget->testAttribute(Qt::WA_NoMousePropagation)) {
            break;
        }
    }
    drain();
}

QWidget* WalkFixture::scrolledTo(const QString& text) {
    const QPoint middle(window()->width() / 2, window()->height() / 2);
    auto reachable = [&]() -> QWidget* {
        QWidget* shown = person().see(text);
        return shown && person().unreachable({shown}).isEmpty() ? shown : nullptr;
    };
    if (QWidget* shown = reachable()) {
        return shown;
    }
    // From the top of the list down, a few rows at a time.
    wheel(middle, 40);
    for (int turn = 0; turn < 12; ++turn) {
        if (QWidget* shown = reachable()) {
            return shown;
        }
        wheel(middle, -2);
        settle(100);
    }
    return person().see(text);
}

::testing::AssertionResult WalkFixture::goBack() {
    return tapAndSettle(QStringLiteral("〈 返回"));
}

::testing::AssertionResult WalkFixture::canUse(const QList<QWidget*>& controls, const QString& name) {
    picture(name);
    QStringList faults = person().unreachable(controls);
    faults << person().cutLabels();
    if (!faults.isEmpty()) {
        return ::testing::AssertionFailure() << name.toStdString() << ":\n"
                                             << faults.join(u'\n').toStdString();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult WalkFixture::openSetting(const QString& row) {
    if (auto result = tapTab(QStringLiteral("设置")); !result) {
        return result;
    }
    return tapAndSettle(scrolledTo(row), row);
}

QCheckBox* WalkFixture::switchBeside(const QString& rowText) {
    for (QWidget* w = person().see(rowText); w; w = w->parentWidget()) {
        if (auto* box = w->findChild<QCheckBox*>()) {
            return box->isVisible() ? box : nullptr;
        }
    }
    return nullptr;
}

} // namespace walk
