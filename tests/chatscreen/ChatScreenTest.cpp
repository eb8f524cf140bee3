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
        // The simulator's goods pages are on this host.
        UserDefaults::standardUserDefaults().setString(QStringLiteral("GoodsPageHost"),
                                                       QStringLiteral("item.shop.example"));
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
    // The simulator's picture and voice clip, served by the local platform once per program.
    static SimulatorMedia& media() {
        static SimulatorMedia instance;
        static const bool installed = [] {
            instance.install(platform().pictures, platform().storage, platform().services.baseUrl());
            return true;
        }();
        (void)installed;
        return instance;
    }
    void writeKind(qint64 mid, const QString& kind, const QString& text = QString()) {
        customer.setMedia(media().pictureUrl(), media().voiceUrl(), media().voiceSeconds());
        const auto [type, content] = customer.body(kind, text);
        customer.write(mid, type, content);
    }
    // The stored row with that server number (the message itself, not its card).
    std::optional<MessageDB> rowWithMid(qint64 mid) const {
        for (const MessageDB& m : storedRows()) {
            if (m.msgIdLL == mid && m.subMsgId.value_or(0) != 1) {
                return m;
            }
        }
        return std::nullopt;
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

TEST_F(ChatScreenTest, EveryKindTheCustomerWritesShowsInItsRow) {
    customer.write(2001, QStringLiteral("text"), {{"content", QStringLiteral("好的#E-微笑")}, {"style", ""}});
    writeKind(2002, QStringLiteral("picture"));
    writeKind(2003, QStringLiteral("voice"));
    writeKind(2004, QStringLiteral("goods"));
    writeKind(2005, QStringLiteral("order"));
    writeKind(2006, QStringLiteral("picture"));
    // Pictures and clips download as they arrive (the second picture, at an address
    // already downloading, waits for a tap); the order brings its card row.
    ASSERT_TRUE(advanceUntil(
        [&] {
            const auto pic = rowWithMid(2002);
            const auto voice = rowWithMid(2003);
            return storedRows().size() == 7 && pic && pic->getPictureStatus() == 0 && voice &&
                   voice->getVoiceStatus() == 0 && voice->filePath && !voice->filePath->isEmpty();
        },
        20000, 100));

    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == 7; }));
    QStringList kinds;
    for (int i = 0; i < int(chat->rows().size()); ++i) {
        chat->tableView()->scrollToRowAtIndexPath({0, i}, TableView::ScrollPosition::Bottom);
        TableViewCell* cell = chat->tableView()->cellForRowAtIndexPath({0, i});
        kinds << (cell ? cell->reuseIdentifier() : QStringLiteral("none"));
    }
    EXPECT_TRUE(kinds.contains(QStringLiteral("ChatRecverTextCell"))) << kinds.join(' ').toStdString();
    EXPECT_EQ(kinds.count(QStringLiteral("ChatRecverTextCell")), 2) << kinds.join(' ').toStdString();
    EXPECT_EQ(kinds.count(QStringLiteral("ChatRecverImageCell")), 2) << kinds.join(' ').toStdString();
    EXPECT_TRUE(kinds.contains(QStringLiteral("ChatRecverVoiceCell"))) << kinds.join(' ').toStdString();
    EXPECT_TRUE(kinds.contains(QStringLiteral("ChatRecverQwLinkContentCell")))
        << kinds.join(' ').toStdString();
    EXPECT_TRUE(kinds.contains(QStringLiteral("ChatOrderDetailTableViewCell")))
        << kinds.join(' ').toStdString();

    // The face text draws its face as a picture.
    auto* face = cellFor<ChatRecverTextCell>(chat, rowWithMid(2001)->id);
    ASSERT_TRUE(face);
    EXPECT_TRUE(face->textView()->document()->toHtml().contains(QStringLiteral("<img")))
        << face->textView()->document()->toHtml().toStdString();
    // The order card shows its number.
    chat->scollTableviewToBottom(false);
    drain();
    ChatOrderDetailTableViewCell* order = nullptr;
    for (TableViewCell* cell : chat->tableView()->visibleCells()) {
        order = order ? order : dynamic_cast<ChatOrderDetailTableViewCell*>(cell);
    }
    ASSERT_TRUE(order);
    EXPECT_EQ(order->orderNoLabel()->text(), QStringLiteral("20260105001"));
    EXPECT_EQ(order->height(), 96);
    EXPECT_FALSE(screenshot(QStringLiteral("chat-every-kind.png")).isEmpty());

    // The later picture opens the browser at itself.
    const store::ObjectId secondPicture = rowWithMid(2006)->id;
    chat->tableView()->scrollToRowAtIndexPath({0, int(chat->rows().size()) - 1},
                                              TableView::ScrollPosition::Bottom);
    drain();
    auto* picture = cellFor<ChatRecverImageCell>(chat, secondPicture);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(picture->clickToDownloadLabel());
    EXPECT_TRUE(picture->clickToDownloadLabel()->isVisible());
    // A tap downloads it; the row follows the store to the picture.
    QTest::mouseClick(picture->contentImageView(), Qt::LeftButton);
    ASSERT_TRUE(advanceUntil([&] { return rowWithMid(2006)->getPictureStatus() == 0; }, 20000, 100));
    drain();
    picture = cellFor<ChatRecverImageCell>(chat, secondPicture);
    ASSERT_TRUE(picture);
    EXPECT_FALSE(picture->clickToDownloadLabel()->isVisible());
    EXPECT_FALSE(picture->contentImageView()->image().isNull());
    QTest::mouseClick(picture->contentImageView(), Qt::LeftButton);
    ASSERT_TRUE(advanceUntil([&] { return chat->presentedViewController() != nullptr; }));
    auto* browser = qobject_cast<ChatPhotoBrowser*>(chat->presentedViewController());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->numberOfPhotos(), 2);
    EXPECT_EQ(browser->currentIndex(), 1);
    EXPECT_FALSE(browser->photoView()->image().isNull());
    advance(1000);
    EXPECT_FALSE(screenshot(QStringLiteral("chat-photo-browser.png")).isEmpty());
    // Saving writes the picture into the camera roll.
    QTemporaryDir roll;
    ChatPhotoBrowser::setCameraRollDir(roll.path());
    EXPECT_TRUE(browser->savePhoto());
    EXPECT_EQ(QDir(roll.path()).entryList(QDir::Files).size(), 1);
    ChatPhotoBrowser::setCameraRollDir(QString());
    chat->dismissViewControllerAnimated(false);
    advance(1000);

    // Tapping the clip plays it: decoded once, heard, one receipt naming the customer.
    const store::ObjectId voiceRow = rowWithMid(2003)->id;
    const qsizetype receiptsBefore = platform().messageServer.received(QStringLiteral("msg_read_ack")).size();
    int voiceIndex = 0;
    for (int i = 0; i < int(chat->rows().size()); ++i) {
        voiceIndex = chat->rows()[size_t(i)].id == voiceRow ? i : voiceIndex;
    }
    chat->tableView()->scrollToRowAtIndexPath({0, voiceIndex}, TableView::ScrollPosition::Bottom);
    drain();
    auto* voice = cellFor<ChatRecverVoiceCell>(chat, voiceRow);
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->durationLabel()->text(), QStringLiteral("%1\"").arg(media().voiceSeconds()));
    QTest::mouseClick(voice->bubbleImageView(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        const auto row = agentStore()->main().get<MessageDB>(voiceRow);
        return row->readed == true && row->filePath.value_or(QString()).endsWith(QStringLiteral(".wav"));
    }));
    ASSERT_TRUE(waitUntil([&] {
        return platform().messageServer.received(QStringLiteral("msg_read_ack")).size() == receiptsBefore + 1;
    }));
    const QJsonObject receipt = platform().messageServer.received(QStringLiteral("msg_read_ack")).last();
    EXPECT_TRUE(QJsonDocument(receipt).toJson().contains(customer.pin().toUtf8()));
    // A second of playback steps the loudspeaker; the dot has gone.
    advance(1000);
    ASSERT_TRUE(waitUntil([&] {
        auto* cell = cellFor<ChatRecverVoiceCell>(chat, voiceRow);
        return cell && cell->playFrame() == 2 && !cell->unreadImageView()->isVisible();
    }));
}

} // namespace
