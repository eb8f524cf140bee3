// The conversation list's data without a window: a row follows its partner and
// the partner's last message, and only the rows a save touched are read again.
#include "LoopbackPlatform.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "platform/store/Store.h"
#include "presenter/conversations/ConversationList.h"

#include <QSignalSpy>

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

} // namespace
