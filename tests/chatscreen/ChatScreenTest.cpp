// The chat screen as the agent meets it: opened on a stored conversation of
// the whole local platform, offscreen, with real rows, taps and pulls.
#include "PictureFolder.h"
#include "ScreenFixture.h"
#include "UrlCatcher.h"

#include "CustomerSimulator.h"
#include "DemoContacts.h"
#include "MessageServer.h"
#include "ObjectStorage.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/MessageExtendInfoDB.h"
#include "DBModel/MessageTipDB.h"
#include "DBModel/UserDB.h"
#include "ExternalLib/ZPImagePIcker/ZPAssetCollectionViewController.h"
#include "Facade/ChatLogic.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "LogicManager/SystemSetting.h"
#include "SimulatorMedia.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Clock.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/store/Store.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/DocumentLabel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "presenter/chat/ChatConversation.h"
#include "view/AppShell.h"
#include "view/InputBar.h"
#include "view/MessageTableView.h"
#include "view/inputMoreView.h"
#include "viewController/Chat/ChatBaseCellTableViewCell.h"
#include "viewController/Chat/ChatCardCells.h"
#include "viewController/Chat/ChatImageCell.h"
#include "viewController/Chat/ChatLinkOpener.h"
#include "viewController/Chat/ChatPhotoBrowser.h"
#include "viewController/Chat/ChatQwLinkContentCell.h"
#include "viewController/Chat/ChatTextCell.h"
#include "viewController/Chat/ChatViewController.h"
#include "viewController/Chat/ChatVoiceCell.h"
#include "viewController/intro/TeachController.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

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
        CurrentSession::current()->settings().setGetRemoteMsg(true);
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
        dynamic_cast<ChatToOpen*>(screen)->setUserModel(user);
        dynamic_cast<ChatToOpen*>(screen)->setOpenType(openType);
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
    // Whether the platform's HTTP services were asked with that value of the query item.
    static bool lookedUp(const QString& item, const QString& value) {
        for (const auto& request : platform().services.received()) {
            if (request.query.queryItemValue(item) == value) {
                return true;
            }
        }
        return false;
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
    // The agent's own rows with this text, oldest first.
    std::vector<MessageDB> sentRows(const QString& text) const {
        std::vector<MessageDB> rows;
        for (const MessageDB& m : storedRows()) {
            if (m.msgContent == text && m.sendByMyself(agentStore()->main())) {
                rows.push_back(m);
            }
        }
        return rows;
    }
    qsizetype linesWithText(const QString& text) const {
        qsizetype count = 0;
        for (const QJsonObject& line : platform().messageServer.received(QStringLiteral("chat_message"))) {
            count += QJsonDocument(line).toJson(QJsonDocument::Compact).contains(text.toUtf8()) ? 1 : 0;
        }
        return count;
    }
    // Types the text into the input bar and sends it with Return.
    void typeAndSend(ChatViewController* chat, const QString& text) {
        typeText(chat->textInput(), text);
        Person::keyInto(chat->textInput(), Qt::Key_Return);
        drain();
    }
    // Drags the list down by the distance from near its top, as a finger pulls it past its top.
    static void pullDown(TableView* table, int distance) {
        QWidget* viewport = table->viewport();
        const QPoint start(viewport->width() - 3, 20);
        Person::pressOn(viewport, start);
        for (int step = 1; step <= 4; ++step) {
            Person::moveOver(viewport, start + QPoint(0, distance * step / 4));
        }
    }
    // Lifts the finger where the pull of that distance left it.
    static void release(TableView* table, int distance) {
        QWidget* viewport = table->viewport();
        Person::releaseOver(viewport, QPoint(viewport->width() - 3, 20 + distance));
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
    // The screen reads its rows again once it is told of that save, and may hand their cells to other
    // rows then: what follows waits for the rows it shows to be read.
    ASSERT_TRUE(waitUntil([&] {
        const auto& rows = chat->rows();
        return std::all_of(rows.begin(), rows.end(), [](const MessageDB& m) { return m.readed == true; });
    }));

    // The header: the customer's name and presence.
    EXPECT_EQ(chat->nameLabel()->text(), customerRow()->nick.value_or(QString()));
    EXPECT_FALSE(chat->onlineDeviceLabel()->text().isEmpty());
    EXPECT_FALSE(screenshot(QStringLiteral("chat-customer-texts.png")).isEmpty());

    // A long press on the text in the bubble offers "复制", which copies the text. The reading above
    // reloaded the rows and may have handed the cell found before to another row: the newest row's cell
    // is found again where it shows now.
    last = cellFor<ChatRecverTextCell>(chat, chat->rows().back().id);
    ASSERT_TRUE(last);
    Person::pressOn(last->textView(), last->textView()->rect().center());
    advance(ChatBaseCellTableViewCell::kLongPressMs + 100);
    Person::releaseOver(last->textView(), last->textView()->rect().center());
    ASSERT_TRUE(last->copyMenu());
    auto* copy = findButton(QStringLiteral("复制"));
    ASSERT_TRUE(copy);
    click(copy);
    advance(500);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("消息1012"));

    // While the chat is open, the customer's new message counts as read at once.
    writeTexts(1013, 1);
    ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == 11; }));
    EXPECT_EQ(session()->unReadCount, 0);
}

// A long press is for the row pressed. When the rows are read again meanwhile (here the customer is
// renamed) the list hands their cells out anew, the pressed row's cell to another row: the copy is still
// of the row pressed, whether its menu was open by then or the press still held.
TEST_F(ChatScreenTest, ACopyIsOfTheRowPressedWhenTheRowsAreReadAgainMeanwhile) {
    writeTexts(1201, 12);
    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(waitUntil([&] {
        const auto& rows = chat->rows();
        return rows.size() == 10 &&
               std::all_of(rows.begin(), rows.end(), [](const MessageDB& m) { return m.readed == true; });
    }));
    int renames = 0;
    const auto renameCustomer = [&] {
        const QString nick = QStringLiteral("改名%1").arg(++renames);
        const store::ObjectId id = customerRow()->id;
        ASSERT_TRUE(agentStore()->write([&](store::WriteContext& w) {
            if (auto user = w.get<UserDB>(id)) {
                user->nick = nick;
                w.update(*user);
            }
        }));
        ASSERT_TRUE(waitUntil([&] { return chat->rowValues().back().senderName == nick; }));
    };
    struct Case {
        const char* name;
        bool menuOpen; // the menu is open when the rows are read again; else the press is still held
    };
    for (const Case& c : {Case{"menu open", true}, Case{"press held", false}}) {
        SCOPED_TRACE(c.name);
        QGuiApplication::clipboard()->clear();
        auto* last = cellFor<ChatRecverTextCell>(chat, chat->rows().back().id);
        ASSERT_TRUE(last);
        ASSERT_TRUE(last->textView()->toPlainText().contains(QStringLiteral("消息1212")));
        // Where the finger stays, on the list.
        QWidget* list = chat->tableView()->viewport();
        const QPoint at = last->textView()->mapTo(list, last->textView()->rect().center());
        ASSERT_TRUE(Person::pressOn(list, at));
        if (c.menuOpen) {
            advance(ChatBaseCellTableViewCell::kLongPressMs + 100);
            Person::releaseOver(list, at);
            ASSERT_TRUE(findButton(QStringLiteral("复制")));
            renameCustomer();
        } else {
            renameCustomer();
            advance(ChatBaseCellTableViewCell::kLongPressMs + 100);
            Person::releaseOver(list, at);
        }
        ASSERT_NE(cellFor<ChatRecverTextCell>(chat, chat->rows().back().id), last)
            << "the rows read again left the pressed row its cell: nothing here tells the rows apart";
        if (QAbstractButton* copy = findButton(QStringLiteral("复制"))) {
            click(copy);
            advance(500);
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("消息1212"));
        }
        // The press on the row where it shows now copies it.
        last = cellFor<ChatRecverTextCell>(chat, chat->rows().back().id);
        ASSERT_TRUE(last);
        Person::pressOn(last->textView(), last->textView()->rect().center());
        advance(ChatBaseCellTableViewCell::kLongPressMs + 100);
        Person::releaseOver(last->textView(), last->textView()->rect().center());
        QAbstractButton* copy = findButton(QStringLiteral("复制"));
        ASSERT_TRUE(copy);
        click(copy);
        advance(500);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("消息1212"));
    }
}

// Only a chat the agent can see reads what comes in: in a minimised window, or under the customer's
// profile, the customer's message stays unread with no receipt; shown again, the chat reads it as
// on opening, with one receipt.
TEST_F(ChatScreenTest, AChatOutOfSightLeavesNewMessagesUnreadUntilItShowsAgain) {
    writeTexts(1101, 1);
    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(waitUntil([&] { return session() && session()->unReadCount == 0; }));
    const auto receipts = [] { return platform().messageServer.received(QStringLiteral("msg_read_ack")); };
    const auto customersHead = [&]() -> QWidget* {
        const auto& rows = chat->rows();
        for (int i = int(rows.size()) - 1; i >= 0; --i) {
            if (!rows[size_t(i)].sendByMyself(agentStore()->main())) {
                auto* cell = dynamic_cast<ChatBaseCellTableViewCell*>(
                    chat->tableView()->cellForRowAtIndexPath({0, i}));
                return cell ? static_cast<QWidget*>(cell->headImage()) : nullptr;
            }
        }
        return nullptr;
    };
    struct Case {
        const char* name;
        std::function<void()> away;
        std::function<void()> back;
    };
    const Case cases[] = {
        {"window minimised",
         [] {
             window()->showMinimized();
             ASSERT_TRUE(waitUntil([] { return window()->isMinimized(); }));
         },
         [] {
             window()->showNormal();
             ASSERT_TRUE(waitUntil([] { return !window()->isMinimized(); }));
         }},
        {"profile pushed over the chat",
         [&] {
             ASSERT_TRUE(click(customersHead()));
             ASSERT_TRUE(advanceUntil([&] { return topScreen() != chat && topScreen()->isAppeared(); }));
         },
         [&] {
             ASSERT_TRUE(click(chat->navigationController()->backButton()));
             ASSERT_TRUE(advanceUntil([&] { return topScreen() == chat && chat->isAppeared(); }));
         }},
    };
    qint64 mid = 1102;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drain();
        const qsizetype before = receipts().size();
        c.away();
        writeTexts(mid, 1);
        ASSERT_TRUE(waitUntil([&] { return session()->unReadCount == 1; }));
        drain();
        EXPECT_EQ(rowWithMid(mid)->readed, false);
        EXPECT_EQ(receipts().size(), before);

        c.back();
        ASSERT_TRUE(
            waitUntil([&] { return session()->unReadCount == 0 && rowWithMid(mid)->readed == true; }));
        ASSERT_TRUE(waitUntil([&] { return receipts().size() == before + 1; }));
        drain();
        EXPECT_EQ(receipts().size(), before + 1);
        const QJsonArray items = receipts().last().value(QStringLiteral("body")).toArray();
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0].toObject().value(QStringLiteral("mid")).toInteger(), mid);
        EXPECT_EQ(items[0].toObject().value(QStringLiteral("sender")).toString(), customer.pin());
        // Seen again, the chat reads what comes at once.
        writeTexts(mid + 1, 1);
        ASSERT_TRUE(waitUntil([&] { return rowWithMid(mid + 1).has_value(); }));
        drain();
        EXPECT_EQ(session()->unReadCount, 0);
        mid += 2;
    }
    screenshot(QStringLiteral("chat-read-after-showing-again.png"));
}

TEST_F(ChatScreenTest, MessagesComingFasterThanTheListPaintsEachShowBeforeTheListMovesPastThem) {
    // Many more than a screen holds, each way they reach the open chat at once.
    struct Case {
        const char* name;
        std::function<void(qint64 firstMid, int count)> write;
    };
    const Case cases[] = {
        {"the customer's lines, in a few saves",
         [&](qint64 firstMid, int count) { writeTexts(firstMid, count); }},
        // As when the rows shown are marked read while more come: the list is told of both in one round.
        {"one save that also changes the row shown last",
         [&](qint64 firstMid, int count) {
             const auto user = customerRow();
             ASSERT_TRUE(user);
             const MessageDB last = storedRows().back();
             bool saved = false;
             // Off the main thread, as the app's saves are: the chat is told in a round of its own.
             std::thread saving([&] {
                 saved = agentStore()->write([&](store::WriteContext& w) {
                     MessageDB changed = last;
                     changed.msgContent = last.msgContent.value_or(QString()) + QStringLiteral("（改）");
                     w.update(changed);
                     const QDateTime now = QDateTime::currentDateTime();
                     for (int i = 0; i < count; ++i) {
                         MessageDB m;
                         m.msgIdLL = firstMid + i;
                         m.msgTmpId = QStringLiteral("tmp-%1").arg(firstMid + i);
                         m.msgContent = QStringLiteral("消息%1").arg(firstMid + i);
                         m.msgDate = now.addMSecs(i);
                         m.readed = true;
                         m.showMsg = true;
                         m.msgReady = true;
                         m.sender = store::refTo(*user);
                         m.showOwner = store::refTo(*user);
                         w.insert(m);
                     }
                 });
             });
             saving.join();
             ASSERT_TRUE(saved);
         }},
    };
    qint64 mid = 5001;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeTexts(mid, 3);
        ChatViewController* chat = openChat();
        ASSERT_TRUE(chat);
        ASSERT_TRUE(
            waitUntil([&] { return !chat->rows().empty() && chat->rows().back().msgIdLL == mid + 2; }));
        drain();
        std::set<qint64> painted;
        chat->tableView()->setRowPaintHook([&](int row) {
            const auto& rows = chat->rows();
            if (row >= 0 && size_t(row) < rows.size()) {
                painted.insert(rows[size_t(row)].msgIdLL.value_or(0));
            }
        });
        const qint64 first = mid + 3;
        c.write(first, 60);
        ASSERT_TRUE(waitUntil([&] { return chat->rows().back().msgIdLL == first + 59; }));
        drain();
        chat->tableView()->setRowPaintHook(nullptr);
        QStringList unseen;
        for (qint64 m = first; m < first + 60; ++m) {
            if (painted.count(m) == 0) {
                unseen << QString::number(m);
            }
        }
        EXPECT_TRUE(unseen.isEmpty()) << "never painted: " << unseen.join(' ').toStdString();
        // The list ends on the newest.
        auto* last = cellFor<ChatRecverTextCell>(chat, chat->rows().back().id);
        ASSERT_TRUE(last);
        EXPECT_EQ(Person::shownText(last->textView()), QStringLiteral("消息%1").arg(first + 59));
        const QRect lastOnScreen(last->mapTo(chat, QPoint(0, 0)), last->size());
        EXPECT_LE(lastOnScreen.bottom(), chat->tableView()->geometry().bottom() + 1);
        screenshot(QStringLiteral("chat-burst-%1.png").arg(&c - cases));
        AppShell::shared()->getCurrentNavController()->popToRootViewControllerAnimated(false);
        ASSERT_TRUE(advanceUntil([&] { return topScreen() != chat; }));
        mid = first + 60;
    }
}

TEST_F(ChatScreenTest, ScrolledUpTheRowsInViewStayPutAsMessagesComeAndAtTheNewestRowEachNewOneShows) {
    writeTexts(6001, 10);
    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == 10; }));
    drain();
    MessageTableView* list = chat->tableView();
    QScrollBar* bar = list->verticalScrollBar();
    const QRect listOnScreen = list->geometry();
    const auto onScreen = [&](const QWidget* cell) {
        return QRect(cell->mapTo(chat, QPoint(0, 0)), cell->size());
    };

    // At the newest row each new row shows as it comes.
    for (qint64 mid = 6011; mid <= 6020; ++mid) {
        writeTexts(mid, 1);
        ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == size_t(mid - 6000); }));
        drain();
        auto* last = cellFor<ChatRecverTextCell>(chat, chat->rows().back().id);
        ASSERT_TRUE(last) << mid;
        EXPECT_EQ(Person::shownText(last->textView()), QStringLiteral("消息%1").arg(mid));
        EXPECT_TRUE(listOnScreen.contains(onScreen(last))) << mid;
    }

    // The agent turns the wheel back to read, not as far as the top (which would load history).
    Person::wheelOver(list->viewport(), list->viewport()->rect().center(), 3);
    drain();
    ASSERT_GT(bar->value(), 0);
    ASSERT_LT(bar->value(), bar->maximum());
    std::map<store::ObjectId, int> read; // the rows in view and where each shows
    for (const IndexPath& at : list->indexPathsForVisibleRows()) {
        const store::ObjectId id = chat->rows()[size_t(at.row)].id;
        read[id] = onScreen(list->cellForRowAtIndexPath(at)).y();
    }
    ASSERT_GE(read.size(), 3u);
    EXPECT_FALSE(screenshot(QStringLiteral("chat-reading-back.png")).isEmpty());

    // Thirty messages come meanwhile: none of the rows read moves.
    writeTexts(6021, 30);
    ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == 50; }));
    drain();
    for (const auto& [id, y] : read) {
        auto* cell = cellFor<ChatBaseCellTableViewCell>(chat, id);
        ASSERT_TRUE(cell) << "row " << id << " left the view";
        EXPECT_EQ(onScreen(cell).y(), y) << "row " << id;
    }
    EXPECT_LT(bar->value(), bar->maximum());

    // Back at the newest row, the next message shows again.
    for (int turn = 0; turn < 100 && bar->value() < bar->maximum(); ++turn) {
        Person::wheelOver(list->viewport(), list->viewport()->rect().center(), -3);
    }
    drain();
    ASSERT_EQ(bar->value(), bar->maximum());
    writeTexts(6051, 1);
    ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == 51; }));
    drain();
    auto* last = cellFor<ChatRecverTextCell>(chat, chat->rows().back().id);
    ASSERT_TRUE(last);
    EXPECT_EQ(Person::shownText(last->textView()), QStringLiteral("消息6051"));
    EXPECT_TRUE(listOnScreen.contains(onScreen(last)));
}

TEST_F(ChatScreenTest, ScrolledUpTheAgentsOwnMessageBringsTheListToItsEndAndACustomersDoesNot) {
    writeTexts(7101, 10);
    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == 10; }));
    writeTexts(7111, 10);
    ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == 20; }));
    drain();
    MessageTableView* list = chat->tableView();
    QScrollBar* bar = list->verticalScrollBar();
    const auto readBack = [&] {
        Person::wheelOver(list->viewport(), list->viewport()->rect().center(), 3);
        drain();
        ASSERT_GT(bar->value(), 0);
        ASSERT_LT(bar->value(), bar->maximum());
    };

    // A customer's message leaves the agent reading where he was.
    readBack();
    writeTexts(7121, 1);
    ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == 21; }));
    drain();
    EXPECT_LT(bar->value(), bar->maximum());

    // His own message brings the list to its end.
    typeAndSend(chat, QStringLiteral("这就来"));
    ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == 22; }));
    drain();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(contents(chat).contains(QStringLiteral("这就来"))) << contents(chat).join(' ').toStdString();
    auto* last = cellFor<ChatBaseCellTableViewCell>(chat, chat->rows().back().id);
    ASSERT_TRUE(last);
    EXPECT_TRUE(list->geometry().contains(QRect(last->mapTo(chat, QPoint(0, 0)), last->size())));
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

    // A tap on the goods link opens its address in the browser.
    testsupport::UrlCatcher pages;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &pages, "open");
    const store::ObjectId linkRow = rowWithMid(2004)->id;
    for (int i = 0; i < int(chat->rows().size()); ++i) {
        if (chat->rows()[size_t(i)].id == linkRow) {
            chat->tableView()->scrollToRowAtIndexPath({0, i}, TableView::ScrollPosition::Bottom);
        }
    }
    drain();
    auto* link = cellFor<ChatRecverQwLinkContentCell>(chat, linkRow);
    ASSERT_TRUE(link);
    click(link->bubbleImageView());
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(pages.urls, QList<QUrl>{QUrl(QStringLiteral("https://item.shop.example/100001.html"))});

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
    click(picture->contentImageView());
    ASSERT_TRUE(advanceUntil([&] { return rowWithMid(2006)->getPictureStatus() == 0; }, 20000, 100));
    drain();
    picture = cellFor<ChatRecverImageCell>(chat, secondPicture);
    ASSERT_TRUE(picture);
    EXPECT_FALSE(picture->clickToDownloadLabel()->isVisible());
    EXPECT_FALSE(picture->contentImageView()->image().isNull());
    click(picture->contentImageView());
    ASSERT_TRUE(advanceUntil([&] { return chat->presentedViewController() != nullptr; }));
    auto* browser = qobject_cast<ChatPhotoBrowser*>(chat->presentedViewController());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->numberOfPhotos(), 2);
    EXPECT_EQ(browser->currentIndex(), 1);
    EXPECT_FALSE(browser->photoView()->image().isNull());
    advance(1000);
    EXPECT_FALSE(screenshot(QStringLiteral("chat-photo-browser.png")).isEmpty());
    // Saving writes the picture into the photo library's camera roll, where it shows first.
    QTemporaryDir roll;
    UserDefaults::standardUserDefaults().setString(PhotoLibrary::kRootKey, roll.path());
    EXPECT_TRUE(browser->savePhoto());
    EXPECT_EQ(QDir(roll.path()).entryList(QDir::Files).size(), 1);
    UserDefaults::standardUserDefaults().removeObjectForKey(PhotoLibrary::kRootKey);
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
    click(voice->bubbleImageView());
    ASSERT_TRUE(waitUntil([&] {
        const auto row = agentStore()->main().get<MessageDB>(voiceRow);
        return row->readed == true && row->filePath.value_or(QString()).endsWith(QStringLiteral(".wav"));
    }));
    // The clip as fetched and as decoded, and the picture, are the agent's alone.
    constexpr QFile::Permissions kModeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                             QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QString decoded = agentStore()->main().get<MessageDB>(voiceRow)->filePath.value_or(QString());
    const QString fetched = QFileInfo(decoded).dir().filePath(
        agentStore()->main().get<MessageDB>(voiceRow)->msgTmpId.value_or(QString()) + QStringLiteral(".spx"));
    for (const QString& path : {decoded, fetched, rowWithMid(2006)->filePath.value_or(QString())}) {
        ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_EQ(QFileInfo(path).permissions() & kModeBits, QFile::ReadOwner | QFile::WriteOwner)
            << path.toStdString();
    }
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

TEST_F(ChatScreenTest, AClipFetchedAgainPlaysOnlyIfTheAgentIsStillInTheChat) {
    writeKind(2101, QStringLiteral("voice"));
    ASSERT_TRUE(advanceUntil(
        [&] {
            const auto voice = rowWithMid(2101);
            return voice && voice->getVoiceStatus() == 0 && voice->filePath && !voice->filePath->isEmpty();
        },
        20000, 100));
    const store::ObjectId voiceRow = rowWithMid(2101)->id;
    const auto receipts = [] {
        return platform().messageServer.received(QStringLiteral("msg_read_ack")).size();
    };
    // The storage answers twenty seconds late on the clock, so the agent can leave before the clip is back
    // however many steps of the clock his leaving takes on a busy machine.
    platform().storage.setFault(ObjectStorage::Fault::Delay, 200, 20000);

    for (const bool leave : {true, false}) {
        SCOPED_TRACE(leave ? "left the chat" : "stayed in the chat");
        // The clip's file is gone (cleared by the system), so a tap fetches it again.
        ASSERT_TRUE(QFile::remove(*agentStore()->main().get<MessageDB>(voiceRow)->filePath));
        ChatViewController* chat = openChat();
        ASSERT_TRUE(chat);
        ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == 1; }));
        // Opening the chat reads the message; the receipt that says so is not the clip's.
        advance(1000);
        drain();
        const qsizetype receiptsBefore = receipts();
        auto* voice = cellFor<ChatRecverVoiceCell>(chat, voiceRow);
        ASSERT_TRUE(voice);
        const int requestsBefore = platform().storage.requestCount();
        click(voice->bubbleImageView());
        ASSERT_TRUE(waitUntil([&] { return chat->actions()->isDownloadingVoice(voiceRow); }));
        if (leave) {
            QAbstractButton* back = findButton(QStringLiteral("〈 返回"));
            ASSERT_TRUE(back);
            click(back);
            ASSERT_TRUE(advanceUntil([&] { return topScreen() != chat; }));
        }
        // The request reaches the storage and the clip comes back over the link in real time; in between,
        // the storage's twenty seconds pass on the clock.
        ASSERT_TRUE(waitUntil([&] { return platform().storage.requestCount() > requestsBefore; }));
        advance(20000);
        // The clip is back and stored either way.
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto row = agentStore()->main().get<MessageDB>(voiceRow);
                return row && row->filePath && QFileInfo::exists(*row->filePath);
            },
            30000));
        advance(1000);
        drain();
        const auto row = agentStore()->main().get<MessageDB>(voiceRow);
        if (leave) {
            // Nothing is heard and the customer is not told it was heard.
            EXPECT_FALSE(row->playVoiceSecond.has_value());
            EXPECT_NE(row->readed, true);
            EXPECT_EQ(receipts(), receiptsBefore);
        } else {
            EXPECT_TRUE(waitUntil([&] { return receipts() == receiptsBefore + 1; }));
            EXPECT_EQ(agentStore()->main().get<MessageDB>(voiceRow)->readed, true);
            AppShell::shared()->getCurrentNavController()->popToRootViewControllerAnimated(false);
            advance(1000);
        }
    }
    platform().storage.clearFault();
}

TEST_F(ChatScreenTest, AGoodsLinkBecomesItsCardAndACardReplyRenamesTheCustomerWithNothingElseWritten) {
    writeTexts(3001, 2);
    // The card the platform gives at opening names the customer anew, with a head picture.
    const QString avatar = media().pictureUrl();
    platform().messageServer.setHandler(
        QStringLiteral("get_card"),
        [avatar](MessageServerConnection& connection, const QJsonObject& request) {
            QJsonArray cards;
            for (const QJsonValue& asked : request.value(QStringLiteral("body")).toArray()) {
                cards.append(QJsonObject{{QStringLiteral("pin"), asked[QStringLiteral("pin")]},
                                         {QStringLiteral("app"), asked[QStringLiteral("app")]},
                                         {QStringLiteral("nickname"), QStringLiteral("老顾客")},
                                         {QStringLiteral("avatar"), avatar}});
            }
            connection.reply(request, QStringLiteral("get_card"), cards);
        });
    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    const store::ObjectId text = rowWithMid(3002)->id;
    // The title and the customer's rows on screen follow the card.
    EXPECT_TRUE(waitUntil([&] { return chat->nameLabel()->text() == QStringLiteral("老顾客"); }));
    EXPECT_TRUE(advanceUntil(
        [&] {
            auto* row = cellFor<ChatRecverTextCell>(chat, text);
            return row && row->headImage()->imageURL() == QUrl(avatar) &&
                   row->headImage()->image().size() ==
                       QSize(SimulatorMedia::kPictureWidth, SimulatorMedia::kPictureHeight);
        },
        10000, 100))
        << "the customer's row keeps the head it showed before his card came";
    DemoContacts::install(platform().messageServer);

    // The customer sends a goods link and nothing after it: its row turns into the card.
    const size_t before = storedRows().size();
    writeKind(3003, QStringLiteral("goods"));
    ChatRecverQwLinkContentCell* link = nullptr;
    EXPECT_TRUE(advanceUntil(
        [&] {
            const auto row = rowWithMid(3003);
            link = row ? cellFor<ChatRecverQwLinkContentCell>(chat, row->id) : nullptr;
            return link && link->linkNameLabel()->isVisible() &&
                   link->linkNameLabel()->text() == QStringLiteral("保温杯 500ml 不锈钢");
        },
        15000, 100))
        << "the goods link did not turn into its card";
    EXPECT_EQ(storedRows().size(), before + 1);
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->qwPriceCountLabel()->isVisible());
    EXPECT_FALSE(link->linkLabel()->isVisible());
    advance(500);
    EXPECT_FALSE(screenshot(QStringLiteral("chat-goods-card-and-renamed-customer.png")).isEmpty());
}

TEST_F(ChatScreenTest, ThePhotoBrowserShowsItsGridClosesOnADragAndSavesNoPictureThatFailedToDownload) {
    writeKind(4001, QStringLiteral("picture"));
    // The second picture's address is missing from the picture host: its download fails.
    customer.setMedia(media().pictureUrl() + QStringLiteral("-gone"), media().voiceUrl(),
                      media().voiceSeconds());
    const auto [type, content] = customer.body(QStringLiteral("picture"), QString());
    customer.write(4002, type, content);
    ASSERT_TRUE(advanceUntil(
        [&] {
            const auto good = rowWithMid(4001);
            const auto gone = rowWithMid(4002);
            return good && gone && good->getPictureStatus() == 0 && gone->getPictureStatus() == 3;
        },
        20000, 100));
    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == 2; }));
    chat->scollTableviewToBottom(false);
    drain();
    auto* picture = cellFor<ChatRecverImageCell>(chat, rowWithMid(4001)->id);
    ASSERT_TRUE(picture);
    click(picture->contentImageView());
    ASSERT_TRUE(advanceUntil([&] { return chat->presentedViewController() != nullptr; }));
    auto* browser = qobject_cast<ChatPhotoBrowser*>(chat->presentedViewController());
    ASSERT_TRUE(browser);
    advance(1000);
    ASSERT_EQ(browser->numberOfPhotos(), 2);
    EXPECT_EQ(browser->currentIndex(), 0);
    EXPECT_EQ(browser->indexLabel()->text(), QStringLiteral("1/2"));

    // A tap on the right half shows the picture that failed; saving it writes nothing and says so.
    click(browser, QPoint(browser->width() * 3 / 4, browser->height() / 2));
    EXPECT_EQ(browser->indexLabel()->text(), QStringLiteral("2/2"));
    advance(500);
    QTemporaryDir roll;
    UserDefaults::standardUserDefaults().setString(PhotoLibrary::kRootKey, roll.path());
    click(browser->saveButton());
    auto* sheet = find<ActionSheet>(QStringLiteral("photoSaveSheet"));
    ASSERT_TRUE(sheet);
    click(sheet->button(sheet->firstOtherButtonIndex()));
    EXPECT_TRUE(waitUntil([] { return shownHudTexts().contains(QStringLiteral("保存失败")); }));
    EXPECT_FALSE(shownHudTexts().contains(QStringLiteral("保存成功")));
    EXPECT_TRUE(QDir(roll.path()).entryList(QDir::Files).isEmpty());
    advance(3000);

    // The grid shows both pictures; a thumbnail opens its picture, which saves.
    click(browser->gridButton());
    ASSERT_TRUE(browser->isShowingGrid());
    ASSERT_TRUE(browser->thumbnailAt(0) && browser->thumbnailAt(1));
    EXPECT_FALSE(browser->thumbnailAt(0)->image().isNull());
    EXPECT_FALSE(screenshot(QStringLiteral("chat-photo-grid.png")).isEmpty());
    click(browser->thumbnailAt(0));
    EXPECT_FALSE(browser->isShowingGrid());
    EXPECT_EQ(browser->currentIndex(), 0);
    click(browser->saveButton());
    sheet = find<ActionSheet>(QStringLiteral("photoSaveSheet"));
    ASSERT_TRUE(sheet);
    click(sheet->button(sheet->firstOtherButtonIndex()));
    EXPECT_TRUE(waitUntil([] { return shownHudTexts().contains(QStringLiteral("保存成功")); }));
    EXPECT_EQ(QDir(roll.path()).entryList(QDir::Files).size(), 1);
    UserDefaults::standardUserDefaults().removeObjectForKey(PhotoLibrary::kRootKey);
    advance(3000);

    // "取消" leaves the grid; a drag down closes the browser.
    click(browser->gridButton());
    click(findButton(QStringLiteral("取消")));
    EXPECT_FALSE(browser->isShowingGrid());
    EXPECT_NE(chat->presentedViewController(), nullptr);
    const QPoint from(browser->width() / 2, browser->height() / 3);
    Person::pressOn(browser, from);
    for (int step = 1; step <= 4; ++step) {
        Person::moveOver(browser, from + QPoint(0, 30 * step));
    }
    Person::releaseOver(browser, from + QPoint(0, 120));
    EXPECT_TRUE(advanceUntil([&] { return chat->presentedViewController() == nullptr; }));
}

TEST_F(ChatScreenTest, TipsTransferNotesAndTransferredTextsShowWhatTheyCarryAndATipWithoutTextNoBox) {
    writeTexts(4501, 1);
    // Rows of the conversation as the chat logic stores them, beside the customer's text.
    const MessageDB base = *rowWithMid(4501);
    auto variant = [&](qint64 mid, const QString& text) {
        MessageDB m = base;
        m.id = 0;
        m.msgIdLL = mid;
        m.msgTmpId = QStringLiteral("tmp%1").arg(mid);
        m.msgContent = text;
        m.msgDate = base.msgDate->addSecs(mid - 4501);
        return m;
    };
    MessageDB tipped = variant(4502, QStringLiteral("带提示的话"));
    MessageDB emptyTip = variant(4503, QStringLiteral("提示没有字"));
    MessageDB note = variant(4504, QString());
    note.isTransferTip = true;
    MessageDB transferred = variant(4505, QStringLiteral("转来之前说的话"));
    transferred.isTransferMsg = 1;
    ASSERT_TRUE(agentStore()->write([&](store::WriteContext& w) {
        for (MessageDB* m : {&tipped, &emptyTip, &note, &transferred}) {
            w.insert(*m);
        }
        for (const auto& [row, text] :
             {std::pair{&tipped, QStringLiteral("对方已离开")}, std::pair{&emptyTip, QString()},
              std::pair{&note, QStringLiteral("会话已由同事转给您")}}) {
            MessageTipDB tip;
            tip.tipContent = text;
            tip.level = 1;
            row->addTipDB(w, tip);
        }
    }));
    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == 5; }));
    chat->scollTableviewToBottom(false);
    drain();

    auto* withTip = cellFor<ChatRecverTextCell>(chat, tipped.id);
    ASSERT_TRUE(withTip);
    EXPECT_TRUE(withTip->tipsView()->isVisible());
    EXPECT_TRUE(Person(window()).see(QStringLiteral("对方已离开")));
    auto* withoutText = cellFor<ChatRecverTextCell>(chat, emptyTip.id);
    ASSERT_TRUE(withoutText);
    EXPECT_FALSE(withoutText->tipsView()->isVisible()) << "an empty grey box stands under the text";
    // The tip without text is detached from its message.
    EXPECT_TRUE(waitUntil(
        [&] { return !agentStore()->main().get<MessageDB>(emptyTip.id)->showTip(agentStore()->main()); }));
    auto* noteRow = cellFor<ChatTransferMsgTipTableViewCell>(chat, note.id);
    ASSERT_TRUE(noteRow);
    EXPECT_EQ(noteRow->tipsLabel()->text(), QStringLiteral("会话已由同事转给您"));
    auto* named = cellFor<ChatRecverTextCell>(chat, transferred.id);
    ASSERT_TRUE(named && named->nameLabel());
    EXPECT_TRUE(named->nameLabel()->isVisible());
    EXPECT_EQ(named->nameLabel()->text(), customerRow()->nick.value_or(QString()));
    EXPECT_TRUE(Person(window()).cutLabels(chat->tableView()).isEmpty())
        << Person(window()).cutLabels(chat->tableView()).join(u' ').toStdString();
    EXPECT_FALSE(screenshot(QStringLiteral("chat-tips-and-transfer-notes.png")).isEmpty());
}

TEST_F(ChatScreenTest, SendingShowsTheSpinnerThenSentAndAWithheldAckOffersResendThatDeliversOnce) {
    writeTexts(3001, 1);
    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);

    customer.withholdAcks(true);
    const QString text = QStringLiteral("马上为您查询");
    typeAndSend(chat, text);
    ASSERT_TRUE(waitUntil([&] { return sentRows(text).size() == 1; }));
    const store::ObjectId row = sentRows(text).front().id;
    ASSERT_TRUE(waitUntil([&] {
        auto* cell = cellFor<ChatSenderTextCell>(chat, row);
        return cell && cell->sendState().indicatorView->isVisible() &&
               !cell->sendState().resendBtn->isVisible();
    }));
    EXPECT_FALSE(screenshot(QStringLiteral("chat-sending.png")).isEmpty());

    // Fifteen seconds without the ack: failed, with the resend button.
    ASSERT_TRUE(
        advanceUntil([&] { return agentStore()->main().get<MessageDB>(row)->sendState == 2; }, 20000, 500));
    drain();
    auto* failed = cellFor<ChatSenderTextCell>(chat, row);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->sendState().resendBtn->isVisible());
    EXPECT_FALSE(failed->sendState().indicatorView->isVisible());
    EXPECT_FALSE(screenshot(QStringLiteral("chat-failed.png")).isEmpty());

    customer.withholdAcks(false);
    const qsizetype linesBefore = linesWithText(text);
    click(failed->sendState().resendBtn);
    ASSERT_TRUE(waitUntil([&] { return agentStore()->main().get<MessageDB>(row)->sendState == 0; }));
    drain();
    EXPECT_EQ(linesWithText(text), linesBefore + 1);
    EXPECT_EQ(sentRows(text).size(), 1u);
    auto* sent = cellFor<ChatSenderTextCell>(chat, row);
    ASSERT_TRUE(sent);
    EXPECT_FALSE(sent->sendState().indicatorView->isVisible());
    EXPECT_FALSE(sent->sendState().resendBtn->isVisible());
}

TEST_F(ChatScreenTest, PullingDownStoresTheHistoryPageInOrderWithoutDuplicates) {
    writeTexts(4101, 3);
    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == 3 && !chat->isRefreshing(); }));

    // The history service answers ten older messages and one the store already holds.
    const QString earlier =
        Clock::instance().now().addSecs(-3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QJsonArray items;
    for (qint64 mid = 4091; mid <= 4100; ++mid) {
        QJsonObject item =
            customer.historyItem(mid, QStringLiteral("text"),
                                 {{"content", QStringLiteral("历史%1").arg(mid)}, {"style", ""}}, false);
        item.insert("datetime", earlier);
        items.append(item);
    }
    items.append(customer.historyItem(4101, QStringLiteral("text"),
                                      {{"content", QStringLiteral("消息4101")}, {"style", ""}}, false));
    platform().services.setReply(QStringLiteral("/log/queryLogs.do"),
                                 QJsonDocument(QJsonObject{{"code", "100"}, {"body", items}}).toJson());
    platform().services.clearReceived();

    chat->tableView()->verticalScrollBar()->setValue(0);
    pullDown(chat->tableView(), 80);
    EXPECT_TRUE(chat->isRefreshing());
    pullDown(chat->tableView(), 120); // further pulling during the load does nothing
    release(chat->tableView(), 120);
    ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == 13 && !chat->isRefreshing(); }));
    platform().services.clearReplies();

    // One following request, based on the oldest row shown (the opening's own request may come late).
    QStringList bases;
    for (const auto& request : platform().services.received(QStringLiteral("/log/queryLogs.do"))) {
        bases << request.query.queryItemValue(QStringLiteral("base"));
    }
    EXPECT_EQ(bases.count(QStringLiteral("4101")), 1) << bases.join(',').toStdString();
    QList<qint64> mids;
    for (const MessageDB& m : chat->rows()) {
        mids << m.msgIdLL.value_or(0);
    }
    QList<qint64> expected;
    for (qint64 mid = 4091; mid <= 4103; ++mid) {
        expected << mid;
    }
    EXPECT_EQ(mids, expected);
    EXPECT_EQ(storedRows().size(), 13u);
}

TEST_F(ChatScreenTest, WithRemoteHistoryOffAPullShowsTenStoredRowsAndTheRowsOnScreenStayPut) {
    CurrentSession::current()->settings().setGetRemoteMsg(false);
    writeTexts(4201, 25);
    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == 10; }));
    chat->tableView()->verticalScrollBar()->setValue(0);
    drain();
    pullDown(chat->tableView(), 69); // exactly at the threshold: nothing
    release(chat->tableView(), 69);
    advance(600);
    EXPECT_EQ(chat->rows().size(), 10u);
    EXPECT_FALSE(chat->isRefreshing());

    pullDown(chat->tableView(), 80);
    release(chat->tableView(), 80);
    ASSERT_TRUE(chat->isRefreshing());
    EXPECT_EQ(chat->rows().size(), 10u); // the stored rows come half a second later
    drain();
    // What the agent reads: the second row (the first one's time line goes to the new first row).
    const store::ObjectId readRow = chat->rows()[1].id;
    auto* cell = cellFor<ChatRecverTextCell>(chat, readRow);
    ASSERT_TRUE(cell);
    const int before = cell->mapTo(chat, QPoint(0, 0)).y();
    advance(600);
    ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == 20 && !chat->isRefreshing(); }));
    drain();
    cell = cellFor<ChatRecverTextCell>(chat, readRow);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->mapTo(chat, QPoint(0, 0)).y(), before);
    EXPECT_EQ(chat->rows().front().msgContent, QStringLiteral("消息4206"));
}

// The rows in view stay where they show while a page of older messages loads above them, a row at a
// time as the history service answers: when the rows fit the chat without scrolling as when the list
// scrolls, whether the agent pulls with a drag or with the wheel; the list then scrolls back to the
// oldest row.
struct OlderPageCase {
    const char* name;
    int rows; // shown before the pull: 3 fit the chat, 10 make it scroll
    bool wheel;
};

void PrintTo(const OlderPageCase& c, std::ostream* os) {
    *os << c.name;
}

class ChatOlderPageTest : public ChatScreenTest, public ::testing::WithParamInterface<OlderPageCase> {};

TEST_P(ChatOlderPageTest, TheRowsInViewStayPutWhileOlderMessagesLoadAboveThem) {
    const OlderPageCase c = GetParam();
    writeTexts(4301, c.rows);
    // The opening's own history request has had its (empty) answer before the older page is served: it is
    // held until the chat listens for its end, and let go. (The requests of earlier cases are on record too,
    // and a late answer to the opening scrolls the chat to its end.)
    platform().services.holdReplies(QStringLiteral("/log/queryLogs.do"), QString(), 1);
    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(waitUntil([] { return platform().services.heldReplies().count() == 1; }));
    QSignalSpy openingEnded(chat->conversation(), &ChatConversation::historyEnded);
    platform().services.heldReplies().releaseAll();
    ASSERT_TRUE(waitUntil([&] { return openingEnded.count() == 1; }));
    drain();
    ASSERT_EQ(chat->rows().size(), size_t(c.rows));
    MessageTableView* table = chat->tableView();
    QScrollBar* bar = table->verticalScrollBar();
    if (c.rows == 3) {
        ASSERT_EQ(bar->maximum(), 0) << "the three rows fit the view";
    } else {
        ASSERT_GT(bar->maximum(), 0) << "the list scrolls";
    }
    // Scrolled back to the oldest row shown.
    for (int notch = 0; notch < 50 && bar->value() > 0; ++notch) {
        Person::wheelOver(table->viewport(), table->viewport()->rect().center(), 1);
    }
    ASSERT_EQ(bar->value(), 0);

    const QString earlier =
        Clock::instance().now().addSecs(-3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QJsonArray items;
    for (qint64 mid = 4291; mid <= 4300; ++mid) {
        QJsonObject item =
            customer.historyItem(mid, QStringLiteral("text"),
                                 {{"content", QStringLiteral("历史%1").arg(mid)}, {"style", ""}}, false);
        item.insert("datetime", earlier);
        items.append(item);
    }
    platform().services.setReply(QStringLiteral("/log/queryLogs.do"),
                                 QJsonDocument(QJsonObject{{"code", "100"}, {"body", items}}).toJson());
    std::vector<store::ObjectId> before;
    for (const MessageDB& m : chat->rows()) {
        before.push_back(m.id);
    }
    QWidget* window = chat->window();
    const auto placeOf = [&](store::ObjectId id) -> std::optional<int> {
        auto* cell = cellFor<ChatRecverTextCell>(chat, id);
        if (!cell || !cell->isVisible()) {
            return std::nullopt;
        }
        return cell->mapTo(window, QPoint(0, 0)).y();
    };

    if (c.wheel) {
        Person::wheelOver(table->viewport(), table->viewport()->rect().center(), 2);
    } else {
        pullDown(table, 80);
        release(table, 80);
    }
    ASSERT_TRUE(chat->isRefreshing());
    EXPECT_FALSE(screenshot(QStringLiteral("chat-%1-loading-older.png").arg(c.name)).isEmpty());
    // Where the rows in view show, under the spinner, while the older ones load.
    std::vector<std::pair<store::ObjectId, int>> shown;
    for (const store::ObjectId id : before) {
        if (const std::optional<int> y = placeOf(id)) {
            shown.emplace_back(id, *y);
        }
    }
    ASSERT_GE(shown.size(), 3u);
    ASSERT_TRUE(
        waitUntil([&] { return chat->rows().size() == size_t(c.rows) + 10 && !chat->isRefreshing(); }));
    platform().services.clearReplies();
    drain();
    for (const auto& [id, y] : shown) {
        EXPECT_EQ(placeOf(id), y);
    }
    EXPECT_FALSE(screenshot(QStringLiteral("chat-%1-older-loaded.png").arg(c.name)).isEmpty());

    // Scrolling back shows the oldest row at the top.
    for (int notch = 0; notch < 50 && bar->value() > 0; ++notch) {
        Person::wheelOver(table->viewport(), table->viewport()->rect().center(), 1);
    }
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(chat->rows().front().msgContent, QStringLiteral("历史4291"));
    EXPECT_TRUE(placeOf(chat->rows().front().id));
}

INSTANTIATE_TEST_SUITE_P(FitOrScroll, ChatOlderPageTest,
                         ::testing::Values(OlderPageCase{"fit-drag", 3, false},
                                           OlderPageCase{"fit-wheel", 3, true},
                                           OlderPageCase{"scroll-drag", 10, false},
                                           OlderPageCase{"scroll-wheel", 10, true}),
                         [](const ::testing::TestParamInfo<OlderPageCase>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST_F(ChatScreenTest, ADraftWithFacesSurvivesLeavingWhileOfflineAndTheNextMessageCountsUnread) {
    writeTexts(4301, 1);
    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    const QString draft = QStringLiteral("稍等#E-微笑");
    typeText(chat->textInput(), draft);
    drain();

    LogicManager::sharedLogicManager().disconnect();
    AppShell::shared()->getCurrentNavController()->popToRootViewControllerAnimated(false);
    advance(1000);
    EXPECT_EQ(LogicManager::sharedLogicManager().currentChatPin(), QString());
    ASSERT_TRUE(session());
    EXPECT_EQ(session()->isDraft, true);
    EXPECT_EQ(session()->draftContent, draft);

    ASSERT_EQ(signIn(), QString());
    const qint64 unread = session()->unReadCount.value_or(0);
    writeTexts(4302, 1);
    ASSERT_TRUE(waitUntil([&] { return session()->unReadCount == unread + 1; }));

    // Back in the chat the draft shows with its face as a picture.
    chat = openChat();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(waitUntil([&] { return !chat->textInput()->toPlainText().isEmpty(); }));
    EXPECT_TRUE(chat->textInput()->toHtml().contains(QStringLiteral("<img")));
    EXPECT_FALSE(chat->textInput()->toPlainText().contains(QStringLiteral("#E-")));
}

TEST_F(ChatScreenTest, AColleaguesChatShowsHisPresenceAndFollowsIt) {
    UserDB mate;
    mate.pin = LogicManager::getAppPin(QStringLiteral("mate_chat_1"), QStringLiteral("vu.ruvozi"));
    mate.rawPin = QStringLiteral("mate_chat_1");
    mate.appID = QStringLiteral("vu.ruvozi");
    mate.nick = QStringLiteral("同事小王");
    mate.presence = 3;
    ASSERT_TRUE(agentStore()->write([&](store::WriteContext& context) { context.insert(mate); }));

    ChatViewController* chat = openChatWith(mate);
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->nameLabel()->text(), QStringLiteral("同事小王"));
    EXPECT_EQ(chat->onlineDeviceLabel()->text(), QStringLiteral("挂起"));
    EXPECT_EQ(chat->rightBarItem(), nullptr);
    EXPECT_FALSE(screenshot(QStringLiteral("chat-colleague-header.png")).isEmpty());

    // Presence 2 keeps the label; 1 shows online.
    ASSERT_TRUE(agentStore()->write([&](store::WriteContext& context) {
        context.set(mate, &UserDB::presence, std::optional<qint64>(2));
    }));
    drain();
    EXPECT_EQ(chat->onlineDeviceLabel()->text(), QStringLiteral("挂起"));
    ASSERT_TRUE(agentStore()->write([&](store::WriteContext& context) {
        context.set(mate, &UserDB::presence, std::optional<qint64>(1));
    }));
    ASSERT_TRUE(waitUntil([&] { return chat->onlineDeviceLabel()->text() == QStringLiteral("在线"); }));
}

TEST_F(ChatScreenTest, OpenedFromOutsideTheBackButtonAsksFirstAndTalvoNeedsItsApp) {
    writeTexts(4401, 1);
    ChatViewController* chat = openChat(1);
    ASSERT_TRUE(chat);
    auto* back = qobject_cast<QPushButton*>(chat->leftBarItem());
    ASSERT_TRUE(back);
    QStringList opened;
    ChatLinkOpener::setAppOpener([&](const QString& address) {
        opened << address;
        return false;
    });

    click(back);
    auto* alert = find<AlertView>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->messageLabel()->text(), QStringLiteral("是否留在Pelmo"));
    click(alert->button(0)); // "Talvo": no app to open it, so the install prompt
    advance(500);
    auto* prompt = find<AlertView>();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->messageLabel()->text(), QStringLiteral("请下载安装Talvoapp"));
    click(prompt->button(0));
    advance(500);
    EXPECT_EQ(topScreen(), chat);

    // After the first answer the back button pops at once.
    click(back);
    ASSERT_TRUE(advanceUntil([&] { return topScreen() != chat; }));
    ChatLinkOpener::setAppOpener(nullptr);
}

TEST_F(ChatScreenTest, RendersTheAgentsRowsSentSendingAndFailed) {
    writeTexts(4501, 1);
    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    const UserDB partner = *customerRow();
    QImage image(300, 600, QImage::Format_RGB32);
    image.fill(QColor(0x4A, 0x6C, 0xB9));

    // Without acknowledgements everything sent now fails after 15 s.
    customer.withholdAcks(true);
    typeAndSend(chat, QStringLiteral("失败的消息"));
    typeAndSend(chat, QStringLiteral("https://item.shop.example/100002.html"));
    ChatLogic::shared()->sendImageMessage(image, partner);
    ChatLogic::shared()->sendImageMessage(image, partner);
    ASSERT_TRUE(advanceUntil(
        [&] {
            int failed = 0;
            for (const MessageDB& m : storedRows()) {
                failed += m.sendByMyself(agentStore()->main()) && m.sendState == 2 ? 1 : 0;
            }
            return failed == 4;
        },
        40000, 500));
    // The second picture uploads again: its percentage as the chat logic stores it.
    std::optional<MessageDB> uploading;
    for (const MessageDB& m : storedRows()) {
        uploading = m.isPicture == true ? std::optional<MessageDB>(m) : uploading;
    }
    ASSERT_TRUE(uploading);
    ASSERT_TRUE(agentStore()->write([&](store::WriteContext& context) {
        uploading->sendState = 1;
        uploading->loadPercent = 37;
        context.update(*uploading);
    }));
    // Still unacknowledged: sending.
    typeAndSend(chat, QStringLiteral("发送中的消息"));
    typeAndSend(chat, QStringLiteral("https://item.shop.example/100003.html"));
    customer.withholdAcks(false);
    typeAndSend(chat, QStringLiteral("已发送的消息"));
    ASSERT_TRUE(waitUntil([&] {
        const auto sent = sentRows(QStringLiteral("已发送的消息"));
        return !sent.empty() && sent.front().sendState == 0;
    }));
    drain();

    chat->scollTableviewToBottom(false);
    drain();
    auto* percent = cellFor<ChatSenderImageCell>(chat, uploading->id);
    ASSERT_TRUE(percent);
    ASSERT_TRUE(percent->imageMaskView());
    EXPECT_TRUE(percent->imageMaskView()->isVisible());
    EXPECT_EQ(percent->sendingPercentageLabel()->text(), QStringLiteral("37%"));
    auto* sending = cellFor<ChatSenderTextCell>(chat, sentRows(QStringLiteral("发送中的消息")).front().id);
    ASSERT_TRUE(sending);
    EXPECT_TRUE(sending->sendState().indicatorView->isVisible());
    EXPECT_FALSE(screenshot(QStringLiteral("chat-send-states-bottom.png")).isEmpty());
    chat->tableView()->verticalScrollBar()->setValue(0);
    drain();
    EXPECT_FALSE(screenshot(QStringLiteral("chat-send-states-top.png")).isEmpty());
    auto* failed = cellFor<ChatSenderTextCell>(chat, sentRows(QStringLiteral("失败的消息")).front().id);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->sendState().resendBtn->isVisible());
}

TEST_F(ChatScreenTest, TwoPicturesSentTogetherBothFinishAndTheCustomerGetsEachOne) {
    PictureFolder photos;
    photos.picture("", QStringLiteral("red.jpg"), {480, 360}, 2, QColor(200, 60, 60));
    photos.picture("", QStringLiteral("green.jpg"), {360, 480}, 1, QColor(60, 160, 60));
    UserDefaults::standardUserDefaults().setString(PhotoLibrary::kRootKey, photos.root());
    writeTexts(4601, 1);
    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    const qsizetype linesBefore = platform().messageServer.received(QStringLiteral("chat_message")).size();

    // Both pictures picked in the picker and sent at once.
    InputBar* bar = chat->inputBar();
    click(bar->btnMore);
    click(inputMoreView::buttonOf(bar->moreView->picView));
    const auto grid = [&]() -> ZPAssetCollectionViewController* {
        auto* nav = qobject_cast<NavigationController*>(chat->presentedViewController());
        return nav ? dynamic_cast<ZPAssetCollectionViewController*>(nav->topViewController()) : nullptr;
    };
    ASSERT_TRUE(advanceUntil([&] { return grid() && grid()->assetViewAt(1) != nullptr; }));
    advance(500);
    click(grid()->assetViewAt(0));
    click(grid()->assetViewAt(1));
    EXPECT_EQ(Person::shownText(grid()->btnOK()), QStringLiteral("发送(2)"));
    click(grid()->btnOK());

    // Both rows finish: the picture alone, without the mask and its percentage.
    const auto pictures = [&] {
        std::vector<MessageDB> rows;
        for (const MessageDB& m : storedRows()) {
            if (m.isPicture == true && m.sendByMyself(agentStore()->main())) {
                rows.push_back(m);
            }
        }
        return rows;
    };
    ASSERT_TRUE(advanceUntil(
        [&] {
            const auto rows = pictures();
            return rows.size() == 2 && rows[0].sendState == 0 && rows[1].sendState == 0;
        },
        20000));
    drain();
    for (const MessageDB& m : pictures()) {
        auto* cell = cellFor<ChatSenderImageCell>(chat, m.id);
        ASSERT_TRUE(cell) << "picture row " << m.id << " not in view";
        EXPECT_FALSE(cell->imageMaskView() && cell->imageMaskView()->isVisible())
            << "picture row " << m.id << " still shows "
            << Person::shownText(cell->sendingPercentageLabel()).toStdString();
        EXPECT_FALSE(cell->resendBtn()->isVisible());
    }
    EXPECT_FALSE(screenshot(QStringLiteral("chat-two-pictures-sent.png")).isEmpty());

    // The customer got two addresses, each serving the picture its row sent.
    QStringList addresses;
    for (const QJsonObject& line :
         platform().messageServer.received(QStringLiteral("chat_message")).mid(linesBefore)) {
        const QJsonObject body = line.value("body").toObject();
        if (body.value("type").toString() == u"image") {
            addresses << body.value("url").toString();
        }
    }
    ASSERT_EQ(addresses.size(), 2);
    EXPECT_NE(addresses[0].toStdString(), addresses[1].toStdString());
    QNetworkAccessManager net;
    QList<QByteArray> served;
    for (const MessageDB& m : pictures()) {
        EXPECT_TRUE(addresses.contains(m.mediaUrl.value_or(QString()))) << m.mediaUrl->toStdString();
        QFile sent(m.filePath.value_or(QString()));
        ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
        std::unique_ptr<QNetworkReply> reply(net.get(QNetworkRequest(QUrl(m.mediaUrl.value_or(QString())))));
        ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        served << reply->readAll();
        EXPECT_EQ(served.last(), sent.readAll()) << m.mediaUrl->toStdString();
    }
    EXPECT_NE(served[0], served[1]);
    UserDefaults::standardUserDefaults().removeObjectForKey(PhotoLibrary::kRootKey);
}

TEST_F(ChatScreenTest, TheRecommendedGoodsCardSendsItsProductsAddressOnlyOnceTheAddressIsKnown) {
    // The customer looks at a product the shop sells and at one it does not know: the
    // lookup fills the first card and fails for the second.
    const QString address = QStringLiteral("https://item.shop.example/100001.html");
    struct Case {
        qint64 mid;
        QString pid;
    };
    const Case known{4701, QStringLiteral("100001")};
    const Case unknown{4702, QStringLiteral("999999")};
    for (const Case& c : {known, unknown}) {
        customer.write(c.mid, QStringLiteral("text"),
                       {{"content", QStringLiteral("这个有货吗？%1").arg(c.mid)},
                        {"style", ""},
                        {"chatinfo", QJsonObject{{"pid", c.pid}}}});
    }
    auto cardRow = [&](qint64 mid) -> std::optional<MessageDB> {
        for (const MessageDB& m : storedRows()) {
            if (m.msgIdLL == mid && m.subMsgId == 1) {
                return m;
            }
        }
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] {
        const auto card = cardRow(known.mid);
        const auto info = card ? card->extendInfo(agentStore()->main()) : std::nullopt;
        return info && info->msgUrl == address && cardRow(unknown.mid) &&
               lookedUp(QStringLiteral("pid"), unknown.pid);
    }));
    drain();

    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == 4; }));
    chat->scollTableviewToBottom(false);
    drain();
    // A card as a person picks it out at the moment: the one showing the product's name, or the one
    // showing none. A reload (any message that comes in makes one) may hand either card's cell to the
    // other row, so no cell is kept from one look to the next.
    const QString name = QStringLiteral("保温杯 500ml 不锈钢");
    const auto cardShowing = [&](const QString& shownName) -> ChatRecommandGoodsTableViewCell* {
        for (auto* cell : chat->tableView()->findChildren<ChatRecommandGoodsTableViewCell*>()) {
            if (cell->isVisible() && cell->goodsNameLabel()->text() == shownName) {
                return cell;
            }
        }
        return nullptr;
    };
    auto* filled = cardShowing(name);
    auto* empty = cardShowing(QString());
    ASSERT_TRUE(filled);
    ASSERT_TRUE(empty);
    EXPECT_EQ(filled->height(), 96);
    EXPECT_EQ(filled->goodsPriceLabel()->text(), QStringLiteral("89.00"));
    EXPECT_TRUE(filled->sendLinkBtn()->isEnabled());
    EXPECT_EQ(empty->goodsPriceLabel()->text(), QString());
    EXPECT_FALSE(empty->sendLinkBtn()->isEnabled());
    EXPECT_FALSE(screenshot(QStringLiteral("chat-goods-cards.png")).isEmpty());

    // The grey button sends nothing; the blue one sends the address as a text of the agent's. The table
    // reloads between the presses, handing each card's cell to the other row.
    const qsizetype linesBefore = linesWithText(address);
    ASSERT_TRUE(cardShowing(QString()));
    click(cardShowing(QString())->sendLinkBtn());
    chat->tableView()->reloadData();
    drain();
    ASSERT_TRUE(cardShowing(name));
    click(cardShowing(name)->sendLinkBtn());
    ASSERT_TRUE(waitUntil([&] {
        const auto sent = sentRows(address);
        return sent.size() == 1 && sent.front().sendState == 0;
    }));
    drain();
    EXPECT_EQ(linesWithText(address), linesBefore + 1);
    const QJsonObject line = platform().messageServer.received(QStringLiteral("chat_message")).last();
    EXPECT_TRUE(QJsonDocument(line).toJson().contains(customer.pin().toUtf8()));
    // The sent text shows in the chat; the card stays as it was.
    ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == 5; }));
    EXPECT_TRUE(contents(chat).contains(address)) << contents(chat).join(' ').toStdString();
    const auto card = cardRow(known.mid)->extendInfo(agentStore()->main());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->msgUrl, address);
    EXPECT_EQ(card->msgTitle, QStringLiteral("保温杯 500ml 不锈钢"));
}

TEST_F(ChatScreenTest, TheOrderCardShowsTheOrdersNumberAmountAndTimeAndAnUnknownOrderNoTime) {
    // 李小姐 asks about her order and about one the shop does not know: the lookup fills the first
    // card (the platform writes the order's time, 2026-01-05 02:00:00, as "otime") and fails for the
    // second.
    CustomerSimulator buyer(platform().messageServer, QStringLiteral("buyer_li"), kCustomerApp,
                            testsupport::WholePlatform::kDemoPin);
    struct Case {
        qint64 mid;
        QString order;
    };
    const Case known{4811, QStringLiteral("20260105001")};
    const Case unknown{4812, QStringLiteral("20990101999")};
    for (const Case& c : {known, unknown}) {
        buyer.write(c.mid, QStringLiteral("text"),
                    {{"content", QStringLiteral("这个订单什么时候发货？%1").arg(c.mid)},
                     {"style", ""},
                     {"chatinfo", QJsonObject{{"orderId", c.order}}}});
    }
    const QString key = LogicManager::getAppPin(buyer.pin(), buyer.app());
    auto cardRow = [&](qint64 mid) -> std::optional<MessageDB> {
        const auto user = agentStore()->main().findFirst(&UserDB::pin, key);
        if (!user) {
            return std::nullopt;
        }
        return agentStore()->main().first<MessageDB>(
            store::key(&MessageDB::showOwner) == store::Ref<UserDB>(user->id) &&
            store::key(&MessageDB::msgIdLL) == mid && store::key(&MessageDB::subMsgId) == 1);
    };
    ASSERT_TRUE(waitUntil([&] {
        const auto card = cardRow(known.mid);
        const auto info = card ? card->extendInfo(agentStore()->main()) : std::nullopt;
        return info && info->msgPrice == QStringLiteral("178.00") && cardRow(unknown.mid) &&
               lookedUp(QStringLiteral("orderId"), unknown.order);
    }));
    drain();

    ChatViewController* chat = openChatWith(*agentStore()->main().findFirst(&UserDB::pin, key));
    ASSERT_TRUE(chat);
    // Her history comes too: the cards are found by their rows and brought into view.
    const store::ObjectId knownRow = cardRow(known.mid)->id;
    const store::ObjectId unknownRow = cardRow(unknown.mid)->id;
    auto shownCard = [&](store::ObjectId row) -> ChatOrderDetailTableViewCell* {
        const auto& rows = chat->rows();
        for (int i = 0; i < int(rows.size()); ++i) {
            if (rows[size_t(i)].id == row) {
                chat->tableView()->scrollToRowAtIndexPath({0, i}, TableView::ScrollPosition::Bottom);
                drain();
                return cellFor<ChatOrderDetailTableViewCell>(chat, row);
            }
        }
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return shownCard(knownRow) && shownCard(unknownRow); }));
    auto* empty = shownCard(unknownRow);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->orderNoLabel()->text(), unknown.order);
    // A card the lookup could not fill shows no time, not the time of now.
    EXPECT_EQ(empty->orderTime()->text(), QString());
    auto* filled = shownCard(knownRow);
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->orderNoLabel()->text(), known.order);
    EXPECT_EQ(filled->orderAmount()->text(), QStringLiteral("178.00"));
    EXPECT_EQ(filled->orderTime()->text(), QStringLiteral("2026-01-05 02:00:00"));
    EXPECT_TRUE(filled->orderTime()->isVisible());
    // Each text shows whole inside the card.
    const Person person(window());
    EXPECT_TRUE(person.cutLabels(filled).isEmpty()) << person.cutLabels(filled).join(u' ').toStdString();
    for (QWidget* label :
         {static_cast<QWidget*>(filled->orderNoLabel()), static_cast<QWidget*>(filled->orderAmount()),
          static_cast<QWidget*>(filled->orderTime())}) {
        EXPECT_TRUE(QRect(QPoint(0, 0), filled->realView()->size())
                        .contains(QRect(label->mapTo(filled->realView(), QPoint(0, 0)), label->size())));
    }
    EXPECT_FALSE(screenshot(QStringLiteral("chat-order-cards.png")).isEmpty());
}

TEST_F(ChatScreenTest, TheTeachingOverlayCoversTheFirstChatUntilTappedAndNeverComesBack) {
    UserDefaults::standardUserDefaults().setBool(QStringLiteral("teachChat"), false);
    writeTexts(4801, 1);
    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    QPointer<TeachController> teach = chat->findChild<TeachController*>();
    ASSERT_TRUE(teach);
    EXPECT_TRUE(teach->isVisible());
    EXPECT_EQ(teach->teachId(), QStringLiteral("teachChat"));
    EXPECT_FALSE(teach->imageView()->image().isNull());
    EXPECT_EQ(teach->geometry(), chat->rect());
    // It lies over the input bar as well, whose buttons it points at.
    QWidget* onBar = chat->childAt(chat->width() / 2, chat->inputBar()->y() + 22);
    EXPECT_TRUE(onBar == teach || teach->isAncestorOf(onBar))
        << (onBar ? onBar->metaObject()->className() : "none") << " "
        << (onBar && onBar->parentWidget() ? onBar->parentWidget()->metaObject()->className() : "");
    EXPECT_FALSE(screenshot(QStringLiteral("chat-teaching.png")).isEmpty());
    // Its ring marks the bar's more button, whose panel sends pictures and goods, and lies whole inside
    // the window: the button shows undimmed through it while the list is dimmed.
    const QRect mark = teach->markRect();
    QWidget* more = chat->inputBar()->btnMore;
    EXPECT_EQ(teach->mapTo(window(), mark.center()), more->mapTo(window(), more->rect().center()));
    const QRect ring(teach->mapTo(window(), mark.topLeft() - QPoint(8, 8)), mark.size() + QSize(16, 16));
    EXPECT_TRUE(window()->rect().contains(ring)) << ring.left() << "," << ring.top() << " " << ring.width();
    const QImage shot = window()->grab().toImage();
    EXPECT_GT(
        shot.pixelColor(more->mapTo(window(), more->rect().center())).lightness(),
        shot.pixelColor(chat->mapTo(window(), QPoint(chat->width() / 2, chat->height() / 3))).lightness());

    // Leaving without a tap shows it again next time.
    AppShell::shared()->getCurrentNavController()->popToRootViewControllerAnimated(false);
    advance(1000);
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("teachChat")));
    chat = openChat();
    ASSERT_TRUE(chat);
    teach = chat->findChild<TeachController*>();
    ASSERT_TRUE(teach);

    // A tap marks it seen and fades it away. The agent taps the more button it pointed at while it still
    // fades: the tap is the button's, and its panel opens.
    click(teach->tapButton());
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("teachChat")));
    advance(200);
    ASSERT_TRUE(teach && teach->isFading());
    Person person(window());
    more = chat->inputBar()->btnMore;
    EXPECT_EQ(person.unreachable({more}).join(u' ').toStdString(), "");
    person.tapAt(person.placeOf(more));
    EXPECT_TRUE(
        advanceUntil([&] { return chat->inputBar()->moreView && chat->inputBar()->moreView->isVisible(); }));
    advance(TeachController::kFadeMs + 100);
    EXPECT_TRUE(teach.isNull() || !teach->isVisible());
    EXPECT_EQ(chat->findChild<TeachController*>(), nullptr);

    AppShell::shared()->getCurrentNavController()->popToRootViewControllerAnimated(false);
    advance(1000);
    chat = openChat();
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->findChild<TeachController*>(), nullptr);
}

// A row's bubble is kept drawn between paints; a row taken again for another message (another size, the
// other side) shows that message's bubble, not the one it drew before, and so does one too large to keep.
TEST(ChatBubbleTest, ABubbleShowsItsOwnSizeAndSideWhateverItShowedBefore) {
    struct Shape {
        QSize size;
        bool sent;
    };
    const std::vector<Shape> shapes = {
        {{120, 40}, false}, {{120, 40}, true},   {{260, 40}, true},    {{260, 96}, true},
        {{260, 96}, false}, {{300, 1200}, true}, {{300, 1200}, false}, {{80, 36}, false},
    };
    ChatBubbleView reused;
    for (const Shape& shape : shapes) {
        reused.resize(shape.size);
        reused.setSentByMe(shape.sent);
        (void)reused.grab(); // painted twice: the second from what the first kept
        ChatBubbleView fresh;
        fresh.resize(shape.size);
        fresh.setSentByMe(shape.sent);
        EXPECT_EQ(reused.grab().toImage(), fresh.grab().toImage())
            << shape.size.width() << "x" << shape.size.height() << (shape.sent ? " sent" : " received");
    }
}

} // namespace
