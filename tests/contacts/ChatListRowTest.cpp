// The conversation row's rules, on real rows over an agent's store.
#include "LoopbackPlatform.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/MessageSummary.h"
#include "DBModel/MessageTipDB.h"
#include "DBModel/UserDB.h"
#include "LogicManager/Session.h"
#include "cell/ChatListCellDelegate.h"
#include "cell/ChatListTableViewCell.h"
#include "platform/store/Store.h"
#include "platform/ui/FaceTextLabel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Theme.h"

#include <QLabel>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// Each test writes a partner and a conversation to the store, reads them back as a ConversationRow
// and looks at what a real cell makes of it. The store belongs to the fixture, so no test sees
// another's rows.
class ChatListRowTest : public ::testing::Test {
protected:
    // A partner with its conversation and, when given, its last message; answers the conversation.
    LastMessageDB conversation(const QString& pin, const QString& app, qint64 presence, qint64 mark,
                               std::optional<MessageDB> last = std::nullopt, bool draft = false,
                               const QString& tip = QString()) {
        // Filled inside the write and returned after it, so the caller holds the conversation as
        // it was inserted.
        LastMessageDB session;
        // EXPECT and not ASSERT, because this function returns a value.
        EXPECT_TRUE(agent.store->write([&](store::WriteContext& w) {
            UserDB user;
            user.pin = app + pin;
            user.rawPin = pin;
            user.appID = app;
            user.nick = pin;
            user.presence = presence;
            user.markState = mark;
            w.insert(user);
            // The user goes in first, then the message, then the link between them: references are
            // made from row ids, so a row is inserted before its id is used.
            if (last) {
                last->msgIdLL = ++lastMid;
                w.insert(*last);
                // Without a tip text no tip row is written at all, which is how a message marked
                // as a transfer tip can come without one.
                if (!tip.isEmpty()) {
                    MessageTipDB t;
                    t.tipContent = tip;
                    t.level = 1;
                    last->addTipDB(w, t);
                }
                w.set(user, &UserDB::lastMessage, store::Ref<MessageDB>(last->id));
            }
            // The conversation refers to the user alone. Its last message is reached through the
            // user's lastMessage, not from the conversation itself.
            session.relationUser = store::Ref<UserDB>(user.id);
            session.unReadCount = 0;
            session.markState = mark;
            session.isHide = false;
            session.isDraft = draft;
            session.draftContent = draft ? std::optional<QString>(QStringLiteral("还没写完")) : std::nullopt;
            session.msgDate = QDateTime::currentDateTime();
            w.insert(session);
        }));
        return session;
    }

    ConversationRow row(const LastMessageDB& conversation) {
        return ConversationRow::read(conversation, agent.store->main());
    }

    // The send states used below are 0 for nothing to show, 1 for sending and 2 for failed.
    static MessageDB text(const QString& content, qint64 sendState = 0) {
        MessageDB m;
        m.msgContent = content;
        m.sendState = sendState;
        return m;
    }

    // No value means that the first line holds nothing to replace by a mark, not that the message
    // is empty.
    std::optional<QString> summary(const MessageDB& message) {
        return MessageSummary::plainSummary(message, agent.store->main());
    }

    testsupport::AgentStore agent{QStringLiteral("row_agent")};
    // Raised before use, so the first message of a test gets 1 and no two share an id.
    qint64 lastMid = 0;
};

TEST_F(ChatListRowTest, UnreadCountsShowUpToNinetyNineThenASmallerNinetyNinePlus) {
    // One cell for all the cases, as a table reuses its cells: each count has to undo what the one
    // before it set. After 250 the label has the smaller font and is shown; -3 has to hide it and
    // bring back size 12.
    ChatListTableViewCell cell;
    const struct {
        qint64 count;
        QString text;
        bool shown;
        int pointSize;
    } cases[] = {{0, "", false, 12},     {1, "1", true, 12},     {99, "99", true, 12},
                 {100, "99+", true, 10}, {250, "99+", true, 10}, {-3, "", false, 12}};
    for (const auto& c : cases) {
        cell.setUnreadCount(c.count);
        EXPECT_EQ(cell.mesTipCountLabel->text(), c.text) << c.count;
        EXPECT_EQ(!cell.mesTipCountLabel->isHidden(), c.shown) << c.count;
        EXPECT_EQ(cell.mesTipCountLabel->font(), Theme::font(c.pointSize)) << c.count;
    }
}

TEST_F(ChatListRowTest, PresenceSetsTheIconAndWhereTheNameStarts) {
    // Of the values tried, 7 alone hides the icon, and the name then starts 16 further left, at 68
    // instead of 84. Unknown values such as 9 and -1 keep the icon.
    ChatListTableViewCell cell;
    const struct {
        qint64 presence;
        bool icon;
        int nameLeading;
    } cases[] = {{7, false, 68}, {0, true, 84}, {1, true, 84}, {3, true, 84},
                 {6, true, 84},  {9, true, 84}, {-1, true, 84}};
    for (const auto& c : cases) {
        cell.setContactOnlineState(c.presence);
        EXPECT_EQ(!cell.onlineStatusImage->isHidden(), c.icon) << c.presence;
        EXPECT_EQ(cell.nameLeading(), c.nameLeading) << c.presence;
        // The image is taken away with the icon, and a shown icon must have one: an empty picture
        // in the right place would fail here.
        EXPECT_EQ(cell.onlineStatusImage->image().isNull(), !c.icon) << c.presence;
    }
}

TEST_F(ChatListRowTest, ButtonsFollowTheMarkAndColleaguesOnlyOfferDelete) {
    // Mark 2 turns the first button from "加勾" into "去勾", mark 3 the second from "加星" into "去星"; 0
    // and 1 offer both to be set. For "vu.ruvozi" the mark counts for nothing: even with 3 there
    // is one button and no mark image.
    const struct {
        QString app;
        qint64 mark;
        QStringList buttons;
        bool markShown;
    } cases[] = {
        {"waimai", 0, {"加勾", "加星", "删除"}, false},
        {"waimai", 1, {"加勾", "加星", "删除"}, false},
        {"waimai", 2, {"去勾", "加星", "删除"}, true},
        {"waimai", 3, {"加勾", "去星", "删除"}, true},
        {"vu.ruvozi", 3, {"删除"}, false},
        {"vu.ruvozi", 0, {"删除"}, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        ChatListTableViewCell cell;
        // The number gives each case a partner of its own, as all of them are written to the same
        // store.
        cell.config(row(conversation(QStringLiteral("buttons%1").arg(++n), c.app, 1, c.mark)), true);
        QStringList titles;
        for (const TableRowAction& action : cell.rightButtons()) {
            titles << action.title;
        }
        EXPECT_EQ(titles, c.buttons) << c.app.toStdString() << " " << c.mark;
        EXPECT_EQ(!cell.markImage->isHidden(), c.markShown) << c.app.toStdString() << " " << c.mark;

        // A search result offers no buttons at all, even when reused from an editable row.
        cell.config(*cell.model(), false);
        EXPECT_TRUE(cell.rightButtons().isEmpty());
    }
}

TEST_F(ChatListRowTest, SummaryRulesInOrder) {
    // Holds a link too, so the case shows that the picture mark is chosen before the text is
    // looked at.
    MessageDB picture = text(QStringLiteral("看 http://shop.example/item/1"));
    picture.isPicture = true;
    MessageDB voice = text(QString());
    voice.isVoice = true;
    const struct {
        MessageDB message;
        std::optional<QString> shown;
    } cases[] = {
        {picture, QStringLiteral("[图片]")},
        {voice, QStringLiteral("[语音]")},
        {text(QStringLiteral("你好#E-b01后面")), QStringLiteral("你好[表情]")},
        // The address and the rest of its line become one mark; the summary is the first line.
        {text(QStringLiteral("请看 https://shop.example/a?b=1 这个\n第二行")), QStringLiteral("请看 [链接]")},
        {text(QStringLiteral("WWW.SHOP.EXAMPLE")), QStringLiteral("[链接]")},
        {text(QStringLiteral("先看 FTPfile://x")), QStringLiteral("先看 [链接]")},
        // Only the first line is summarised: what later lines hold does not change it.
        {text(QStringLiteral("在吗 #E-s01\n请看 http://shop.example/a")), std::nullopt},
        {text(QStringLiteral("开头#E-s01\n#E-b01")), std::nullopt},
        {text(QStringLiteral("冒号 :// 前面没有协议, wwwx")), std::nullopt},
        {text(QStringLiteral("#A_")), std::nullopt},
        {text(QStringLiteral("普通的话")), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(summary(c.message), c.shown) << c.message.msgContent.value_or(QString()).toStdString();
    }
}

// A summary shows one line: a message of any length costs the row that line's
// characters, and the patterns never run over more of it.
TEST_F(ChatListRowTest, AHugeMessageOrDraftIsSummarisedByItsFirstLineOnly) {
    // Taken from the class and not written out, so that the expected texts below move with it.
    const qsizetype bound = MessageSummary::kSummaryLength;
    const QString wide = QString(600'000, QChar(0x5b57)); // one line of "字"
    // 100,001 lines, of which the first three characters are all that may show. It serves as a
    // message and, further down, as a draft.
    QString lines = QStringLiteral("第一行");
    for (int i = 0; i < 100'000; ++i) {
        lines += QStringLiteral("\n第%1行").arg(i);
    }
    // A run of schemes without "://" is no link; the link pattern backtracks over such a run.
    const QString schemes = QStringLiteral("http").repeated(50'000);
    // The line is cut to bound before marks are put in. A face of six characters placed three
    // before the cut leaves "#E-" as plain text. The emoji takes two UTF-16 units and would reach
    // bound + 1, so its first half is dropped too, leaving bound - 1. The shake's "#A_" uses three
    // of the characters counted, so bound - 3 of the rest remain after its text.
    const struct {
        QString name;
        MessageDB message;
        bool draft;
        QString shown; // as plain text, faces as object marks
    } cases[] = {
        {"one long line", text(wide), false, wide.left(bound)},
        {"many lines", text(lines), false, QStringLiteral("第一行")},
        {"a link in a long line", text(QStringLiteral("请看 http://") + wide), false,
         QStringLiteral("请看 [链接]")},
        {"a run of schemes", text(schemes), false, schemes.left(bound)},
        {"a face at the cut", text(wide.left(bound - 3) + QStringLiteral("#E-s01")), false,
         wide.left(bound - 3) + QStringLiteral("#E-")},
        {"half a character at the cut", text(wide.left(bound - 1) + QStringLiteral("😀") + wide), false,
         wide.left(bound - 1)},
        {"a shake", text(QStringLiteral("#A_") + wide), false,
         QStringLiteral("发送了一个震屏") + wide.left(bound - 3)},
        {"a draft of many lines", text(QStringLiteral("x")), true, QStringLiteral("第一行")},
    };
    int n = 0;
    for (const auto& c : cases) {
        LastMessageDB session =
            conversation(QStringLiteral("huge%1").arg(++n), QStringLiteral("waimai"), 1, 1, c.message);
        // The helper writes a fixed short draft, so the long one is set afterwards. The message
        // "x" must not show: the draft wins.
        if (c.draft) {
            ASSERT_TRUE(agent.store->write([&](store::WriteContext& w) {
                w.set(session, &LastMessageDB::isDraft, std::optional<bool>(true));
                w.set(session, &LastMessageDB::draftContent, std::optional<QString>(lines));
            }));
        }
        const ConversationRow value = row(session);
        // Brings both kinds of summary to the same form: markup is read as a document and its
        // visible text compared, so one expected text serves for both.
        QTextDocument shown;
        if (value.summaryIsRich) {
            shown.setHtml(value.summary);
        } else {
            shown.setPlainText(value.summary);
        }
        EXPECT_EQ(shown.toPlainText(), c.shown) << c.name.toStdString();
        // The row keeps no more than its line, drawn.
        EXPECT_LT(value.summary.size(), 16 * 1024) << c.name.toStdString();

        ChatListTableViewCell cell;
        cell.config(value, true);
        // Some room above bound is needed: the shake's seven characters replace three, which makes
        // bound + 4, and a document counts one more for its end.
        EXPECT_LE(cell.descLabel->document()->characterCount(), bound + 32) << c.name.toStdString();
    }
}

TEST_F(ChatListRowTest, ATransferTipShowsItsTextAndAnEmptyTipFallsThrough) {
    // Has both a text and a tip, so the label tells which of the two was chosen.
    MessageDB tipped = text(QStringLiteral("原文"));
    tipped.isTransferTip = true;
    ChatListTableViewCell cell;
    cell.config(row(conversation(QStringLiteral("tip1"), QStringLiteral("waimai"), 1, 1, tipped, false,
                                 QStringLiteral("已转接给小王"))),
                true);
    EXPECT_EQ(cell.descLabel->toPlainText(), QStringLiteral("已转接给小王"));

    // Marked as a transfer tip but given no tip row: the message's own text shows instead of an
    // empty line.
    MessageDB plain = text(QStringLiteral("原文"));
    plain.isTransferTip = true;
    cell.config(row(conversation(QStringLiteral("tip2"), QStringLiteral("waimai"), 1, 1, plain)), true);
    EXPECT_EQ(cell.descLabel->toPlainText(), QStringLiteral("原文"));
}

TEST_F(ChatListRowTest, SendStateAndDraftMoveTheSummary) {
    ChatListTableViewCell cell;
    // Send state 2 becomes flag 2: the failed icon shows and the summary moves to 89 to make room
    // for it.
    cell.config(
        row(conversation(QStringLiteral("failed"), QStringLiteral("waimai"), 0, 1, text("没发出去", 2))),
        true);
    EXPECT_EQ(cell.contactDescFlag(), 2);
    EXPECT_FALSE(cell.failedImage->isHidden());
    EXPECT_TRUE(cell.sendingImage->isHidden());
    EXPECT_EQ(cell.descLeading(), 89);
    // Presence 0: offline icon and a grey avatar.
    EXPECT_FALSE(cell.onlineStatusImage->isHidden());
    EXPECT_EQ(cell.nameLeading(), 84);

    // A draft wins over the failed last message.
    cell.config(row(conversation(QStringLiteral("drafted"), QStringLiteral("waimai"), 1, 1,
                                 text("没发出去", 2), true)),
                true);
    // Flag 3 although the message still has send state 2. The cell is the one that showed the
    // failure, so the failed icon has to be hidden again, not just left unset.
    EXPECT_EQ(cell.contactDescFlag(), 3);
    EXPECT_FALSE(cell.draftLabel->isHidden());
    EXPECT_TRUE(cell.failedImage->isHidden());
    EXPECT_EQ(cell.descLeading(), 103);
    EXPECT_EQ(cell.descLabel->toPlainText(), QStringLiteral("还没写完"));

    cell.config(
        row(conversation(QStringLiteral("sending"), QStringLiteral("waimai"), 1, 1, text("正在发", 1))),
        true);
    // Back from the draft's 103 to 87, the place for send state 1, with the sending icon.
    EXPECT_EQ(cell.descLeading(), 87);
    EXPECT_FALSE(cell.sendingImage->isHidden());
    // Unknown flags leave the display as it was.
    cell.setContactDescFlag(9);
    // Still 1, from the message being sent: an unknown flag is not even remembered.
    EXPECT_EQ(cell.contactDescFlag(), 1);
    EXPECT_EQ(cell.descLeading(), 87);
}

TEST_F(ChatListRowTest, TheSwipeButtonsHandTheRowAndItsShownMarkToTheDelegate) {
    // Writes down each call with the row's nick and the mark handed over, in the order they come.
    // Declared before the cell, so it outlives the cell that is given its address.
    struct Recorder : ChatListCellDelegate {
        void chatListCellTick(const ConversationRow& row, qint64 mark) override {
            calls << QStringLiteral("tick %1 %2").arg(row.nick).arg(mark);
        }
        void chatListCellStar(const ConversationRow& row, qint64 mark) override {
            calls << QStringLiteral("star %1 %2").arg(row.nick).arg(mark);
        }
        // Deleting does not depend on the mark, so none is handed over.
        void chatListCellDelete(const ConversationRow& row) override {
            calls << QStringLiteral("delete %1").arg(row.nick);
        }
        QStringList calls;
    } delegate;
    ChatListTableViewCell cell;
    // Without a delegate a tap does nothing.
    cell.config(row(conversation(QStringLiteral("nodelegate"), QStringLiteral("waimai"), 1, 2)), true);
    // The buttons are there without a delegate as well; their handlers have to cope with its
    // absence by themselves.
    for (const TableRowAction& action : cell.rightButtons()) {
        action.handler({0, 0});
    }
    // A customer stored unmarked shows (and hands on) mark 1; the buttons go left to right.
    cell.setDelegate(&delegate);
    // Stored with mark 0 and expected below as 1. Tick and star both hand over this current mark,
    // not the 2 or 3 that the tap asks for, so the new mark is left to the delegate.
    cell.config(row(conversation(QStringLiteral("swiped"), QStringLiteral("waimai"), 1, 0)), true);
    for (const TableRowAction& action : cell.rightButtons()) {
        action.handler({0, 0});
    }
    // Compared as one list, so a missing call, a double one or another order of the buttons fails
    // as well.
    EXPECT_EQ(delegate.calls, QStringList({QStringLiteral("tick swiped 1"), QStringLiteral("star swiped 1"),
                                           QStringLiteral("delete swiped")}));
}

} // namespace
