// The chat's data without a window: row values of every kind, the window
// paging back through the stored history, and rows that follow a card, a tip
// or a sender changed beside them.
#include "LoopbackPlatform.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/MessageExtendInfoDB.h"
#include "DBModel/MessageTipDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "LogicManager/SystemSetting.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/store/Store.h"
#include "presenter/chat/ChatConversation.h"
#include "testmain/TestSupport.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <atomic>
#include <map>
#include <thread>

#include <gtest/gtest.h>

namespace {

using Kind = ChatRules::CellKind;

class ChatConversationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(agent.store);
        CurrentSession::current()->settings().setGetRemoteMsg(false);
        ASSERT_TRUE(agent.store->write([&](store::WriteContext& w) {
            me.pin = QStringLiteral("appagent");
            me.nick = QStringLiteral("客服");
            w.insert(me);
            partner.pin = QStringLiteral("appbuyer");
            partner.rawPin = QStringLiteral("buyer");
            partner.nick = QStringLiteral("买家");
            partner.headImg = QStringLiteral("http://pictures.test/buyer.png");
            w.insert(partner);
        }));
    }
    // A ready message of the conversation, `minutes` after the first; received unless sent.
    MessageDB message(int minutes, const QString& content, bool sent = false) {
        MessageDB m;
        m.msgIdLL = ++lastMid;
        m.msgContent = content;
        m.msgDate = QDateTime(QDate(2026, 3, 1), QTime(9, 0)).addSecs(qint64(minutes) * 60);
        m.msgReady = true;
        m.showMsg = false;
        m.readed = true;
        m.sender = store::Ref<UserDB>(sent ? me.id : partner.id);
        m.toUser = store::Ref<UserDB>(sent ? partner.id : me.id);
        m.showOwner = store::Ref<UserDB>(partner.id);
        return m;
    }
    store::ObjectId store(MessageDB m, std::optional<MessageExtendInfoDB> card = std::nullopt,
                          std::optional<QString> tip = std::nullopt) {
        EXPECT_TRUE(agent.store->write([&](store::WriteContext& w) {
            w.insert(m);
            if (card) {
                card->owerMsg = store::Ref<MessageDB>(m.id);
                w.insert(*card);
            }
            if (tip) {
                MessageTipDB t;
                t.tipContent = *tip;
                t.level = 1;
                m.addTipDB(w, t);
            }
        }));
        return m.id;
    }
    static MessageExtendInfoDB card(bool chatInfo, const QString& title, const QString& order = QString()) {
        MessageExtendInfoDB c;
        c.isChatInfo = chatInfo;
        c.msgTitle = title;
        c.msgOrder = order;
        c.msgPrice = QStringLiteral("&yen;59.00");
        c.msgUrl = QStringLiteral("http://item.shop.example/1.html");
        return c;
    }
    std::unique_ptr<ChatConversation> open(int rows = ChatRules::kPageRows) {
        auto conversation = std::make_unique<ChatConversation>(CurrentSession::current(), partner);
        conversation->initFetchresultsAll();
        conversation->showMsgInLimit(rows);
        return conversation;
    }
    static const ChatRow* rowOf(const ChatConversation& c, store::ObjectId id) {
        for (const ChatRow& row : c.rows()) {
            if (row.id() == id) {
                return &row;
            }
        }
        return nullptr;
    }

    testsupport::AgentStore agent{QStringLiteral("conversation_agent")};
    UserDB me;
    UserDB partner;
    qint64 lastMid = 0;
};

TEST_F(ChatConversationTest, EveryKindOfMessageBecomesItsRowWithWhatItsCellShows) {
    MessageDB picture = message(0, QString());
    picture.isPicture = true;
    picture.mediaUrl = QStringLiteral("http://pictures.test/1.png");
    MessageDB voice = message(1, QString());
    voice.isVoice = true;
    voice.voiceTotleSecond = 12;
    MessageDB tipRow = message(2, QString());
    tipRow.isTransferTip = true;
    MessageDB transferred = message(3, QStringLiteral("转来的话"));
    transferred.isTransferMsg = 1;

    const struct {
        const char* name;
        store::ObjectId id;
        Kind kind;
        int bodyHeight; // 0: measured text, checked apart
    } cases[] = {
        {"received picture, not downloaded", store(picture), Kind::RecverImage, 130},
        {"voice clip", store(voice), Kind::RecverVoice, 60},
        {"transfer tip", store(tipRow, std::nullopt, QStringLiteral("已转接")), Kind::TransferTip, 0},
        {"transferred text with its sender's name", store(transferred), Kind::RecverText, 0},
        {"goods card", store(message(4, QStringLiteral("看看")), card(true, QStringLiteral("保温杯"))),
         Kind::GoodsCard, 96},
        {"order card",
         store(message(5, QStringLiteral("订单")), card(true, QString(), QStringLiteral("2026001"))),
         Kind::OrderCard, 96},
        {"received goods link",
         store(message(6, QStringLiteral("http://item.shop.example/1.html")),
               card(false, QStringLiteral("保温杯"))),
         Kind::RecverLink, 104},
        {"sent text", store(message(7, QStringLiteral("您好"), true)), Kind::SenderText, 0},
        {"received text with a shake", store(message(8, QStringLiteral("#A_"))), Kind::RecverText, 0},
        {"received text with a tip",
         store(message(9, QStringLiteral("在吗")), std::nullopt, QStringLiteral("提示")), Kind::RecverText,
         0},
    };
    auto conversation = open(20);
    ASSERT_EQ(conversation->rows().size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChatRow* row = rowOf(*conversation, c.id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->kind, c.kind);
        if (c.bodyHeight != 0) {
            EXPECT_EQ(row->bodyHeight, c.bodyHeight);
        }
        EXPECT_GE(row->height, row->bodyHeight);
        EXPECT_TRUE(row->sender);
    }
    const auto& rows = conversation->rows();
    // Only the first row carries a time line: the others follow within minutes.
    EXPECT_TRUE(rows.front().timeLine);
    EXPECT_EQ(rows.front().height, rows.front().bodyHeight + 40);
    EXPECT_FALSE(rows[1].timeLine);

    const ChatRow& received = *rowOf(*conversation, cases[9].id);
    EXPECT_EQ(received.senderName, QStringLiteral("买家"));
    EXPECT_EQ(received.senderHead, QStringLiteral("http://pictures.test/buyer.png"));
    EXPECT_EQ(received.tip, QStringLiteral("提示"));
    EXPECT_GT(received.bodyHeight, rowOf(*conversation, cases[7].id)->bodyHeight);
    EXPECT_TRUE(rowOf(*conversation, cases[7].id)->sentByMe);
    EXPECT_EQ(rowOf(*conversation, cases[8].id)->text, QStringLiteral("买家发送了一个震屏"));
    EXPECT_EQ(rowOf(*conversation, cases[2].id)->tip, QStringLiteral("已转接"));
    EXPECT_EQ(rowOf(*conversation, cases[0].id)->pictureStatus, 2);
    // The transferred text names its sender above the bubble: 20 points more than its plain twin.
    const ChatRow& named = *rowOf(*conversation, cases[3].id);
    EXPECT_EQ(named.bodyHeight, 20 + int(std::max<qreal>(named.contentSize.height(), 40)) + 20);
    const ChatRow& link = *rowOf(*conversation, cases[6].id);
    EXPECT_TRUE(link.cardHasTitle());
    EXPECT_EQ(link.card->msgTitle, QStringLiteral("保温杯"));
}

TEST_F(ChatConversationTest, ATipWithoutTextShowsNoBoxAndIsDetachedFromItsMessage) {
    const store::ObjectId id = store(message(0, QStringLiteral("在吗")), std::nullopt, QString());
    const store::ObjectId plain = store(message(1, QStringLiteral("在吗")));
    auto conversation = open();
    ASSERT_EQ(conversation->rows().size(), 2u);
    EXPECT_FALSE(rowOf(*conversation, id)->tip);
    EXPECT_EQ(rowOf(*conversation, id)->bodyHeight, rowOf(*conversation, plain)->bodyHeight);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto m = agent.store->main().get<MessageDB>(id);
        return m && !m->showTip(agent.store->main());
    }));
}

TEST_F(ChatConversationTest, TheWindowOpensOnTheTenNewestAndEachPageAddsTheTenBefore) {
    std::vector<store::ObjectId> ids;
    for (int i = 0; i < 25; ++i) {
        ids.push_back(store(message(i * 60, QStringLiteral("消息%1").arg(i))));
    }
    auto conversation = open();
    auto firstShown = [&] { return conversation->rows().empty() ? 0 : conversation->rows().front().id(); };
    ASSERT_EQ(conversation->rows().size(), 10u);
    EXPECT_EQ(firstShown(), ids[15]);
    EXPECT_EQ(conversation->rows().back().id(), ids[24]);
    // An hour apart, every row shows its time line.
    EXPECT_TRUE(conversation->rows()[5].timeLine);

    QSignalSpy ended(conversation.get(), &ChatConversation::historyEnded);
    conversation->loadOlder();
    EXPECT_TRUE(conversation->isLoadingOlder());
    conversation->loadOlder(); // a second pull while the first loads asks nothing more
    ASSERT_TRUE(testsupport::waitUntil([&] { return ended.count() == 1; }));
    EXPECT_FALSE(conversation->isLoadingOlder());
    EXPECT_EQ(conversation->rows().size(), 20u);
    EXPECT_EQ(firstShown(), ids[5]);

    conversation->loadOlder();
    ASSERT_TRUE(testsupport::waitUntil([&] { return ended.count() == 2; }));
    ASSERT_EQ(conversation->rows().size(), 25u);
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(conversation->rows()[i].id(), ids[i]);
    }

    // A new message joins at the end without touching the rows before it.
    QSignalSpy appended(conversation.get(), &ChatConversation::appended);
    QSignalSpy reloaded(conversation.get(), &ChatConversation::reloaded);
    MessageDB fresh = message(25 * 60, QStringLiteral("新消息"));
    fresh.showMsg = true;
    store(fresh);
    ASSERT_EQ(appended.count(), 1);
    EXPECT_EQ(appended.at(0).at(0).value<QList<int>>(), QList<int>{25});
    EXPECT_EQ(reloaded.count(), 0);
    EXPECT_EQ(conversation->rows().back().text, QStringLiteral("新消息"));
}

TEST_F(ChatConversationTest, ARowMovedByItsAcknowledgementShowsItAndTheListLearnsWhereEachRowWent) {
    const store::ObjectId received = store(message(0, QStringLiteral("发两张图")));
    // Two pictures of the agent's, uploaded and sent, both waiting for their server numbers.
    std::vector<store::ObjectId> sent;
    for (int i = 0; i < 2; ++i) {
        MessageDB picture = message(1, QString(), true);
        picture.isPicture = true;
        picture.msgIdLL = 0;
        picture.sendState = 1;
        picture.loadPercent = 100;
        sent.push_back(store(picture));
    }
    auto conversation = open();
    ASSERT_EQ(conversation->rows().size(), 3u);
    ASSERT_EQ(conversation->rows()[1].id(), sent[0]);

    // The first one's acknowledgement gives it its number: it sorts after the second now.
    QSignalSpy reloaded(conversation.get(), &ChatConversation::reloaded);
    ASSERT_TRUE(agent.store->write([&](store::WriteContext& w) {
        auto row = *w.get<MessageDB>(sent[0]);
        row.msgIdLL = 500;
        row.sendState = 0;
        w.update(row);
    }));
    ASSERT_EQ(reloaded.count(), 1);
    EXPECT_EQ(reloaded.at(0).at(0).value<QList<int>>(), (QList<int>{0, 2, 1}));
    ASSERT_EQ(conversation->rows()[2].id(), sent[0]);
    EXPECT_EQ(conversation->rows()[2].message.sendState, 0);
    EXPECT_EQ(conversation->rows()[1].message.sendState, 1);
    EXPECT_EQ(conversation->rows()[0].id(), received);
}

TEST_F(ChatConversationTest, ACardFilledOrASenderRenamedLaterChangesOnlyItsRows) {
    MessageExtendInfoDB empty = card(false, QString());
    empty.msgPrice.reset();
    const store::ObjectId link = store(message(0, QStringLiteral("http://item.shop.example/7.html")), empty);
    const store::ObjectId later = store(message(1, QStringLiteral("还在吗")));
    MessageDB ownRow = message(2, QStringLiteral("在的"), true);
    const store::ObjectId own = store(ownRow);
    auto conversation = open();
    ASSERT_EQ(conversation->rows().size(), 3u);
    ASSERT_EQ(rowOf(*conversation, link)->kind, Kind::RecverLink);
    EXPECT_FALSE(rowOf(*conversation, link)->cardHasTitle());

    QSignalSpy changed(conversation.get(), &ChatConversation::rowsChanged);
    QSignalSpy reloaded(conversation.get(), &ChatConversation::reloaded);
    // The link's information arrives: only its card is written.
    const auto stored = agent.store->main().first<MessageExtendInfoDB>(
        store::key(&MessageExtendInfoDB::owerMsg) == store::Ref<MessageDB>(link), {});
    ASSERT_TRUE(stored);
    ASSERT_TRUE(agent.store->write([&](store::WriteContext& w) {
        auto c = *stored;
        c.msgTitle = QStringLiteral("不锈钢保温杯");
        c.msgPrice = QStringLiteral("&yen;89.00");
        w.update(c);
    }));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(reloaded.count(), 0);
    // The row and the one under it (its time line follows the row above).
    EXPECT_EQ(changed.at(0).at(0).value<QList<int>>(), (QList<int>{0, 1}));
    EXPECT_TRUE(rowOf(*conversation, link)->cardHasTitle());
    EXPECT_EQ(rowOf(*conversation, link)->card->msgPrice, QStringLiteral("&yen;89.00"));

    // A card reply renames the customer and gives him a head: his rows follow, the agent's does not.
    ASSERT_TRUE(agent.store->write([&](store::WriteContext& w) {
        auto user = *w.get<UserDB>(partner.id);
        user.nick = QStringLiteral("老顾客");
        user.headImg = QStringLiteral("http://pictures.test/new.png");
        w.update(user);
    }));
    ASSERT_EQ(changed.count(), 2);
    const auto rows = changed.at(1).at(0).value<QList<int>>();
    EXPECT_TRUE(rows.contains(0) && rows.contains(1));
    EXPECT_EQ(rowOf(*conversation, later)->senderName, QStringLiteral("老顾客"));
    EXPECT_EQ(rowOf(*conversation, later)->senderHead, QStringLiteral("http://pictures.test/new.png"));
    EXPECT_EQ(rowOf(*conversation, own)->senderName, QStringLiteral("客服"));
    EXPECT_EQ(conversation->partner().nick, QStringLiteral("老顾客"));

    // A presence push that changes neither head nor name leaves the rows alone.
    ASSERT_TRUE(agent.store->write([&](store::WriteContext& w) {
        auto user = *w.get<UserDB>(partner.id);
        w.set(user, &UserDB::presence, std::optional<qint64>(1));
    }));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(reloaded.count(), 0);
}

TEST_F(ChatConversationTest, ARenameSavedBeforeAnEarlierSaveReachedTheWindowStillReachesEveryRowOfHim) {
    const store::ObjectId first = store(message(0, QStringLiteral("在吗")));
    const store::ObjectId second = store(message(1, QStringLiteral("还在吗")));
    auto conversation = open();
    ASSERT_EQ(conversation->rows().size(), 2u);

    // Two saves off the main thread, both committed before the window hears of the first: the first
    // reads its row again and so sees the new name before the rename itself is told.
    std::thread receiver([&] {
        EXPECT_TRUE(agent.store->write([&](store::WriteContext& w) {
            auto m = *w.get<MessageDB>(second);
            w.set(m, &MessageDB::readed, std::optional<bool>(false));
        }));
        EXPECT_TRUE(agent.store->write([&](store::WriteContext& w) {
            auto user = *w.get<UserDB>(partner.id);
            w.set(user, &UserDB::nick, std::optional<QString>(QStringLiteral("老顾客")));
        }));
    });
    receiver.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(rowOf(*conversation, second)->senderName, QStringLiteral("老顾客"));
    EXPECT_EQ(rowOf(*conversation, first)->senderName, QStringLiteral("老顾客"));
}

} // namespace

// A chat left unopened through a long day holds every line that came since in its window, all unread.
// Opening it reads the first page and marks the conversation read at once, whatever their number: the
// window is emptied and the lines marked read off the main thread, and what is saved is what the store
// holds when it is opened again.
TEST_F(ChatConversationTest,
       OpeningALongUnreadBacklogLeavesTheMainThreadItsPageAndTheStoreReadAfterARestart) {
    struct Case {
        const char* name;
        int unread;
    };
    // 2.5 pieces of the work done off the main thread, and a handful.
    const Case cases[] = {{"a long backlog", 2500}, {"a few lines", 30}};
    std::map<int, qint64> mainSteps;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDB customer;
        std::vector<qint64> mids;
        ASSERT_TRUE(agent.store->write([&](store::WriteContext& w) {
            customer.pin = QStringLiteral("appbacklog%1").arg(c.unread);
            customer.rawPin = QStringLiteral("backlog%1").arg(c.unread);
            customer.nick = QStringLiteral("顾客");
            w.insert(customer);
            MessageDB m;
            for (int i = 0; i < c.unread; ++i) {
                m = MessageDB();
                m.msgIdLL = ++lastMid;
                m.msgContent = QStringLiteral("第%1条").arg(i);
                m.msgDate = QDateTime(QDate(2026, 3, 1), QTime(9, 0)).addSecs(i);
                m.msgReady = true;
                m.showMsg = true;
                m.readed = false;
                m.sender = store::refTo(customer);
                m.toUser = store::refTo(me);
                m.showOwner = store::refTo(customer);
                w.insert(m);
                mids.push_back(*m.msgIdLL);
            }
            LastMessageDB record;
            record.relationUser = store::refTo(customer);
            record.unReadCount = c.unread;
            record.msgDate = m.msgDate;
            record.isHide = false;
            w.insert(record);
            w.set(customer, &UserDB::lastMessage, store::refTo(m));
        }));

        // What the main thread has the store's writer do while the chat opens, in SQLite's steps.
        std::atomic<qint64> steps{0};
        agent.store->traceWriter([&steps](const char*, int n) {
            if (dispatch::isMainThread()) {
                steps += n;
            }
        });
        auto conversation = std::make_unique<ChatConversation>(CurrentSession::current(), customer);
        conversation->initFetchresultsAll();
        conversation->showMsgInLimit(ChatRules::kPageRows);
        conversation->setShown(true);
        mainSteps[c.unread] = steps.load();
        agent.store->traceWriter({});
        const auto shownMids = [&] {
            std::vector<qint64> shown;
            for (const ChatRow& row : conversation->rows()) {
                shown.push_back(row.message.msgIdLL.value_or(0));
            }
            return shown;
        };
        const auto newest = [&](size_t n) { return std::vector<qint64>(mids.end() - long(n), mids.end()); };
        // The first page at once, and the conversation counted read.
        EXPECT_EQ(shownMids(), newest(10));
        EXPECT_EQ(customer.lastMessageRecord(agent.store->main())->unReadCount, 0);
        // A pull at once: its page comes once the rows before the first page have left the window.
        conversation->showMsgInLimit(ChatRules::kPageRows);
        ASSERT_TRUE(testsupport::waitUntil([&] { return conversation->rows().size() == 20; }));
        EXPECT_EQ(shownMids(), newest(20));
        const store::Ref<UserDB> owner = store::refTo(customer);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return agent.store->main().count<MessageDB>(store::key(&MessageDB::showOwner) == owner &&
                                                        store::key(&MessageDB::readed) == false) == 0;
        }));
        conversation.reset();

        // The store as the next start finds it.
        const auto reopened = store::Store::open(agent.store->filePath(), UserStore::schema()).store;
        ASSERT_TRUE(reopened);
        EXPECT_EQ(customer.lastMessageRecord(reopened->main())->unReadCount, 0);
        EXPECT_EQ(reopened->main().count<MessageDB>(store::key(&MessageDB::showOwner) == owner &&
                                                    store::key(&MessageDB::readed) == false),
                  0);
        std::vector<qint64> window;
        for (const MessageDB& m : reopened->main().fetch<MessageDB>(MessageDB::inWindow(owner),
                                                                    {store::asc(&MessageDB::msgIdLL)})) {
            window.push_back(m.msgIdLL.value_or(0));
        }
        EXPECT_EQ(window, newest(20));
    }
    // The long backlog costs the main thread's writes no more than the short one does, give or take.
    EXPECT_LT(mainSteps[2500], 2 * mainSteps[30] + 500) << mainSteps[2500] << " against " << mainSteps[30];
}
