// The conversation list's data without a window: a row follows its partner and
// the partner's last message, and only the rows a save touched are read again.
#include "LoopbackPlatform.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "Facade/CurrentSession.h"
#include "LogicManager/Session.h"
#include "platform/store/Store.h"
#include "presenter/conversations/ConversationList.h"

#include <QSignalSpy>

#include <functional>

#include <gtest/gtest.h>

namespace {

class ConversationListTest : public ::testing::Test {
protected:
    // A customer with one message and his conversation, `minutes` after the first.
    store::ObjectId addConversation(const QString& pin, int minutes) {
        const QDateTime date = QDateTime(QDate(2026, 3, 1), QTime(9, 0)).addSecs(qint64(minutes) * 60);
        store::ObjectId userId = 0;
        EXPECT_TRUE(agent.store->write([&](store::WriteContext& w) {
            UserDB user;
            user.pin = pin;
            user.rawPin = pin;
            user.nick = pin;
            w.insert(user);
            MessageDB m;
            m.msgIdLL = minutes + 1;
            m.msgContent = QStringLiteral("你好");
            m.msgDate = date;
            m.msgReady = true;
            m.sender = store::Ref<UserDB>(user.id);
            m.showOwner = store::Ref<UserDB>(user.id);
            w.insert(m);
            w.set(user, &UserDB::lastMessage, store::Ref<MessageDB>(m.id));
            LastMessageDB conversation;
            conversation.relationUser = store::Ref<UserDB>(user.id);
            conversation.msgDate = date;
            conversation.isHide = false;
            conversation.filterName = pin;
            w.insert(conversation);
            userId = user.id;
        }));
        return userId;
    }

    testsupport::AgentStore agent{QStringLiteral("conversation_list_agent")};
};

TEST_F(ConversationListTest, APartnerOrHisLastMessageChangedReadsOnlyHisRowAgain) {
    const store::ObjectId older = addConversation(QStringLiteral("buyer1"), 0);
    const store::ObjectId newer = addConversation(QStringLiteral("buyer2"), 10);
    ConversationList list(agent.store);
    ASSERT_EQ(list.rows().size(), 2u);
    ASSERT_EQ(list.rows()[1].partnerId, older); // newest first
    QSignalSpy changed(&list, &ConversationList::rowsChanged);
    QSignalSpy moved(&list, &ConversationList::changed);

    // The older conversation's partner is renamed.
    ASSERT_TRUE(agent.store->write([&](store::WriteContext& w) {
        auto user = *w.get<UserDB>(older);
        w.set(user, &UserDB::nick, std::optional<QString>(QStringLiteral("老顾客")));
    }));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QList<int>>(), QList<int>{1});
    EXPECT_EQ(list.rows()[1].nick, QStringLiteral("老顾客"));

    // The newer partner's last message is edited in place: his summary follows.
    const store::ObjectId lastMessage = list.rows()[0].lastMessageId;
    ASSERT_NE(lastMessage, 0);
    ASSERT_TRUE(agent.store->write([&](store::WriteContext& w) {
        auto m = *w.get<MessageDB>(lastMessage);
        w.set(m, &MessageDB::isPicture, std::optional<bool>(true));
    }));
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).value<QList<int>>(), QList<int>{0});
    EXPECT_EQ(list.rows()[0].summary, QStringLiteral("[图片]"));

    // A user no row follows changes nothing shown.
    ASSERT_TRUE(agent.store->write([&](store::WriteContext& w) {
        UserDB stranger;
        stranger.pin = QStringLiteral("stranger");
        w.insert(stranger);
        w.set(stranger, &UserDB::nick, std::optional<QString>(QStringLiteral("路人")));
    }));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(list.rows()[0].partnerId, newer);
}

// Held, the rows keep their places: a conversation with a newer line changes in place, a new one
// comes after the rows shown, a hidden one goes; released, they are in their order by time again.
TEST_F(ConversationListTest, AHeldOrderKeepsTheRowsInPlaceUntilItIsReleased) {
    const store::ObjectId first = addConversation(QStringLiteral("buyer1"), 0);
    const store::ObjectId second = addConversation(QStringLiteral("buyer2"), 10);
    const store::ObjectId third = addConversation(QStringLiteral("buyer3"), 20);
    ConversationList list(agent.store);
    const auto partners = [&list] {
        std::vector<store::ObjectId> ids;
        for (const ConversationRow& row : list.rows()) {
            ids.push_back(row.partnerId);
        }
        return ids;
    };
    const auto conversationPartners = [&list] {
        std::vector<store::ObjectId> ids;
        for (const LastMessageDB& conversation : list.conversations()) {
            ids.push_back(conversation.relationUser.id);
        }
        return ids;
    };
    ASSERT_EQ(partners(), (std::vector<store::ObjectId>{third, second, first}));
    QSignalSpy changed(&list, &ConversationList::rowsChanged);
    QSignalSpy moved(&list, &ConversationList::changed);
    list.setOrderHeld(true);

    // The oldest conversation gets the newest line, with one more unread.
    ASSERT_TRUE(agent.store->write([&](store::WriteContext& w) {
        auto conversation = *w.findFirst(&LastMessageDB::relationUser, store::Ref<UserDB>(first));
        w.set(conversation, &LastMessageDB::msgDate,
              std::optional<QDateTime>(QDateTime(QDate(2026, 3, 1), QTime(10, 0))));
        w.set(conversation, &LastMessageDB::unReadCount, std::optional<qint64>(1));
    }));
    EXPECT_EQ(partners(), (std::vector<store::ObjectId>{third, second, first}));
    EXPECT_EQ(conversationPartners(), partners());
    EXPECT_EQ(moved.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QList<int>>(), QList<int>{2});
    EXPECT_EQ(list.rows()[2].unreadCount, 1);

    // A new conversation comes after the rows shown; a hidden one goes.
    const store::ObjectId fourth = addConversation(QStringLiteral("buyer4"), 30);
    EXPECT_EQ(partners(), (std::vector<store::ObjectId>{third, second, first, fourth}));
    ASSERT_TRUE(list.hide(list.rows()[1].id));
    EXPECT_EQ(partners(), (std::vector<store::ObjectId>{third, first, fourth}));

    // Released: by time.
    list.setOrderHeld(false);
    EXPECT_EQ(partners(), (std::vector<store::ObjectId>{first, fourth, third}));
    EXPECT_EQ(conversationPartners(), partners());

    // A filter chosen while held lists its rows by time, and holds them from there.
    list.setOrderHeld(true);
    ASSERT_TRUE(agent.store->write([&](store::WriteContext& w) {
        auto conversation = *w.findFirst(&LastMessageDB::relationUser, store::Ref<UserDB>(third));
        w.set(conversation, &LastMessageDB::msgDate,
              std::optional<QDateTime>(QDateTime(QDate(2026, 3, 1), QTime(11, 0))));
    }));
    EXPECT_EQ(partners(), (std::vector<store::ObjectId>{first, fourth, third}));
    list.setFilter(0);
    EXPECT_EQ(partners(), (std::vector<store::ObjectId>{third, first, fourth}));
    EXPECT_TRUE(list.isOrderHeld());
}

TEST_F(ConversationListTest, HidingDropsTheRowAndKeepsTheConversationsCountsAndMark) {
    const store::ObjectId older = addConversation(QStringLiteral("buyer1"), 0);
    addConversation(QStringLiteral("buyer2"), 10);
    addConversation(QStringLiteral("buyer3"), 20);
    ConversationList list(agent.store);
    ASSERT_EQ(list.rows().size(), 3u);
    const store::ObjectId conversation = list.rows()[2].id;
    ASSERT_EQ(list.rows()[2].partnerId, older);
    ASSERT_TRUE(agent.store->write([&](store::WriteContext& w) {
        auto stored = *w.get<LastMessageDB>(conversation);
        w.set(stored, &LastMessageDB::unReadCount, std::optional<qint64>(4));
        w.set(stored, &LastMessageDB::markState, std::optional<qint64>(3));
    }));

    // One conversation: the row goes, the store keeps its unread count and mark.
    EXPECT_TRUE(list.hide(conversation));
    const auto stored = agent.store->main().get<LastMessageDB>(conversation);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->isHide, true);
    EXPECT_EQ(stored->unReadCount, 4);
    EXPECT_EQ(stored->markState, 3);
    ASSERT_EQ(list.rows().size(), 2u);
    EXPECT_EQ(list.unreadTotal(), 0);

    // All of them, also those the filter in force does not list.
    list.setFilter(3);
    EXPECT_TRUE(list.rows().empty());
    EXPECT_TRUE(list.hideAll());
    list.setFilter(0);
    EXPECT_TRUE(list.rows().empty());
    EXPECT_EQ(agent.store->main().count<LastMessageDB>(store::key(&LastMessageDB::isHide) == false), 0);
    EXPECT_EQ(agent.store->main().count<LastMessageDB>(), 3);
}

// The agent's store refuses what the list's menu asks of it (a trigger aborts every update of the
// conversations): the list and its unread counts stay, nothing is marked read, and the agent is told.
TEST_F(ConversationListTest, AClearingOrMarkingTheStoreRefusedKeepsTheListAndIsTold) {
    const struct {
        const char* menu;
        std::function<void(ConversationList&)> choose;
        QString told;
    } rows[] = {
        {"清空最近会话", [](ConversationList& list) { EXPECT_FALSE(list.hideAll()); },
         QStringLiteral("清空最近会话失败，请稍后重试")},
        {"全部标记已读", [](ConversationList& list) { list.markAllRead(); },
         QStringLiteral("全部标记已读失败，请稍后重试")},
    };
    addConversation(QStringLiteral("buyer1"), 0);
    addConversation(QStringLiteral("buyer2"), 10);
    ASSERT_TRUE(agent.store->write([](store::WriteContext& w) {
        for (LastMessageDB conversation : w.fetch<LastMessageDB>()) {
            w.set(conversation, &LastMessageDB::unReadCount, std::optional<qint64>(1));
        }
    }));
    ASSERT_EQ(testsupport::execOnStoreFile(agent.store->filePath(),
                                           "CREATE TRIGGER refuse BEFORE UPDATE ON LastMessageDB BEGIN "
                                           "SELECT RAISE(ABORT, 'refused'); END"),
              QString());

    for (const auto& row : rows) {
        SCOPED_TRACE(row.menu);
        ConversationList list(CurrentSession::current());
        QSignalSpy toasts(&list, &Presenter::toast);
        row.choose(list);
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_EQ(toasts.first().first().toString(), row.told);
        EXPECT_EQ(list.rows().size(), 2u);
        EXPECT_EQ(agent.store->main().count<LastMessageDB>(store::key(&LastMessageDB::isHide) == false), 2);
        EXPECT_EQ(
            agent.store->main().count<LastMessageDB>(store::key(&LastMessageDB::unReadCount) == qint64(1)),
            2);
        EXPECT_EQ(agent.store->main().count<MessageDB>(store::key(&MessageDB::readed) == true), 0);
    }
}

} // namespace
