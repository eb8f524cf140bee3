// The chat screen as the agent meets it: opened on a stored conversation of
// the whole local platform, offscreen, with real rows, taps and pulls.
#include "ScreenFixture.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "LogicManager/AppShell.h"
#include "LogicManager/ChatLogic.h"
#include "LogicManager/LogicManager.h"
#include "LogicManager/SystemSetting.h"
#include "SimulatorMedia.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/store/Store.h"
#include "platform/ui/FaceTextLabel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "view/MessageTableView.h"
#include "viewController/Chat/ChatCardCells.h"
#include "viewController/Chat/ChatImageCell.h"
#include "viewController/Chat/ChatLinkOpener.h"
#include "viewController/Chat/ChatPhotoBrowser.h"
#include "viewController/Chat/ChatQwLinkContentCell.h"
#include "viewController/Chat/ChatTextCell.h"
#include "viewController/Chat/ChatViewController.h"
#include "viewController/Chat/ChatVoiceCell.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

class ChatScreenTest : public testsupport::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // The teaching overlay has its own test; the others see the chat itself.
        UserDefaults::standardUserDefaults().setBool(QStringLiteral("teachChat"), true);
        SystemSetting::sharedSystemSetting().setGetRemoteMsg(true);
    }
    void TearDown() override {
        // Leaving the chat destroys it: the draft is saved and the pin cleared.
        if (NavigationController* nav = AppShell::shared()->getCurrentNavController()) {
            nav->popToRootViewControllerAnimated(false);
        }
        advance(1000);
        ScreenFixture::TearDown();
    }

    QString customerKey() const { return LogicManager::getAppPin(customer.pin(), customer.app()); }
    std::optional<UserDB> customerRow() const {
        return agentStore()->main().findFirst(&UserDB::pin, customerKey());
    }
    std::vector<MessageDB> storedRows() const {
        auto user = customerRow();
        if (!user) {
            return {};
        }
        return agentStore()->main().fetch<MessageDB>(
            store::key(&MessageDB::showOwner) == store::Ref<UserDB>(user->id),
            {store::asc(&MessageDB::msgDate), store::asc(&MessageDB::msgIdLL),
             store::asc(&MessageDB::subMsgId)});
    }
    std::optional<LastMessageDB> session() const {
        auto user = customerRow();
        return user ? user->lastMessageRecord(agentStore()->main()) : std::nullopt;
    }
    // The customer writes these texts, and the store holds them.
    void writeTexts(qint64 firstMid, int count) {
        const size_t before = storedRows().size();
        for (int i = 0; i < count; ++i) {
            customer.write(firstMid + i, QStringLiteral("text"),
                           {{"content", QStringLiteral("消息%1").arg(firstMid + i)}, {"style", ""}});
        }
        ASSERT_TRUE(waitUntil([&] { return storedRows().size() == before + size_t(count); }));
    }
    // Opens the chat with the customer as the conversation list does.
    ChatViewController* openChat(int openType = 0) {
        auto user = customerRow();
        EXPECT_TRUE(user);
        if (!user) {
            return nullptr;
        }
        return openChatWith(*user, openType);
    }
    ChatViewController* openChatWith(const UserDB& user, int openType = 0) {
        ViewController* screen =
            Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("chatController"));
        auto* chat = dynamic_cast<ChatViewController*>(screen);
        EXPECT_TRUE(chat);
        if (!chat) {
            return nullptr;
        }
        dynamic_cast<ChatScreen*>(screen)->setUserModel(user);
        dynamic_cast<ChatScreen*>(screen)->setOpenType(openType);
        AppShell::shared()->currentNavPush(screen);
        EXPECT_TRUE(advanceUntil([&] { return topScreen() == screen && chat->isAppeared(); }));
        drain();
        return chat;
    }
    // The cell of the row showing the message, when it is in view.
    template <class Cell> Cell* cellFor(ChatViewController* chat, store::ObjectId message) const {
        const auto& rows = chat->rows();
        for (int i = 0; i < int(rows.size()); ++i) {
            if (rows[size_t(i)].id == message) {
                return dynamic_cast<Cell*>(chat->tableView()->cellForRowAtIndexPath({0, i}));
            }
        }
        return nullptr;
    }
    QStringList contents(ChatViewController* chat) const {
        QStringList texts;
        for (const MessageDB& m : chat->rows()) {
            texts << m.msgContent.value_or(QString());
        }
        return texts;
    }
    // Turns the mouse wheel up over the list, as a pull past its top does.
    static void wheelUp(QWidget* table, int notches) {
        for (int i = 0; i < notches; ++i) {
            const QPointF at(table->width() / 2.0, table->height() / 2.0);
            QWheelEvent wheel(at, table->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(table, &wheel);
        }
    }
};

TEST_F(ChatScreenTest, OpensAStoredConversationOnItsTenNewestRowsAndReadsIt) {
    writeTexts(1001, 12);
    ASSERT_TRUE(waitUntil([&] { return session() && session()->unReadCount == 12; }));
    const qsizetype receiptsBefore = platform().messageServer.received(QStringLiteral("msg_read_ack")).size();

    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == 10; }));
    QStringList expected;
    for (qint64 mid = 1003; mid <= 1012; ++mid) {
        expected << QStringLiteral("消息%1").arg(mid);
    }
    EXPECT_EQ(contents(chat), expected);
    EXPECT_EQ(LogicManager::sharedLogicManager().currentChatPin(), customerKey());

    // The newest row is in view at the bottom, as a received text row.
    auto* last = cellFor<ChatRecverTextCell>(chat, chat->rows().back().id);
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->isVisible());
    EXPECT_TRUE(last->textView()->toPlainText().contains(QStringLiteral("消息1012")));
    const QRect lastOnScreen(last->mapTo(chat, QPoint(0, 0)), last->size());
    EXPECT_LE(lastOnScreen.bottom(), chat->tableView()->geometry().bottom() + 1);

    // Opening read the conversation: unread count, every row, and one receipt for the last message.
    ASSERT_TRUE(waitUntil([&] { return session()->unReadCount == 0; }));
    ASSERT_TRUE(waitUntil([&] {
        const auto rows = storedRows();
        return std::all_of(rows.begin(), rows.end(), [](const MessageDB& m) { return m.readed == true; });
    }));
    ASSERT_TRUE(waitUntil([&] {
        return platform().messageServer.received(QStringLiteral("msg_read_ack")).size() > receiptsBefore;
    }));

    // The header: the customer's name and presence.
    EXPECT_EQ(chat->nameLabel()->text(), customerRow()->nick.value_or(QString()));
    EXPECT_FALSE(chat->onlineDeviceLabel()->text().isEmpty());
    EXPECT_FALSE(screenshot(QStringLiteral("chat-customer-texts.png")).isEmpty());

    // While the chat is open, the customer's new message counts as read at once.
    writeTexts(1013, 1);
    ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == 11; }));
    EXPECT_EQ(session()->unReadCount, 0);
}

} // namespace
