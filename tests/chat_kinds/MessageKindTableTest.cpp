// Each message kind as it travels: its body read from a line, stored by its handler into a real SQLite
// store, stored the same from a page of history, shown as its row and summarised in the conversation
// list, and sent again by its own route to a scripted far end. One row per kind: a kind added without
// its row here fails the first check.
#include "LinePeer.h"
#include "LoopbackPlatform.h"

#include "DBModel/MessageDB.h"
#include "DBModel/MessageSummary.h"
#include "DBModel/UserDB.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/IncomingChat.h"
#include "LogicManager/OutgoingChat.h"
#include "LogicManager/ProtocalAdaptor.h"
#include "LogicManager/Session.h"
#include "LogicManager/UserDefaulManager.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/store/Store.h"
#include "presenter/chat/ChatRow.h"
#include "protocol/ChatBodies.h"
#include "protocol/MessageModel.h"
#include "protocol/MessageModelDispatcher.h"
#include "protocol/QwShopProtocol.h"
#include "protocol/SessionFacts.h"
#include "testmain/TestSupport.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

using testsupport::drainQueues;
using CellKind = ChatRules::CellKind;

namespace {

const QString kAgent = QStringLiteral("agent");
const QString kBuyer = QStringLiteral("buyer");
const QString kShopApp = QStringLiteral("waimai");
const QString kMateApp = QStringLiteral("vu.ruvozi");
// Nothing answers here: a picture or clip fetched from it fails at once and stays not downloaded.
const QString kNowhere = QStringLiteral("http://127.0.0.1:1/");

QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

struct Case {
    MessageKind kind;
    // The line that brings it: a chat body, or another line type whose handler makes the row.
    const char* lineType;
    const char* body;
    // A page of history's item (its keys beside "type"); null where history keeps none of the kind.
    const char* history;
    // The row as the agent receives it: its cell, its height without a time line (0: measured text,
    // at least a line high), and what the conversation list shows for it.
    CellKind cell;
    int height;
    QString listed;
};

// The bodies carry the goods host the store's rows are matched against by default.
const Case kCases[] = {
    {MessageKind::Text, "chat_message", R"({"type":"text","content":"你好"})",
     R"({"type":"text","content":"你好"})", CellKind::RecverText, 0, QStringLiteral("你好")},
    {MessageKind::Picture, "chat_message",
     R"({"type":"image","url":"http://127.0.0.1:1/p.png","width":30,"height":20})",
     R"({"type":"image","url":"http://127.0.0.1:1/p.png"})", CellKind::RecverImage, 130,
     QStringLiteral("[图片]")},
    {MessageKind::Voice, "chat_message", R"({"type":"voice","url":"http://127.0.0.1:1/v.spx","duration":7})",
     R"({"type":"voice","url":"http://127.0.0.1:1/v.spx","duration":7})", CellKind::RecverVoice, 60,
     QStringLiteral("[语音]")},
    {MessageKind::Link, "chat_message", R"({"type":"link","url":"http://item.vuduv.example/100.html"})",
     R"({"type":"link","url":"http://item.vuduv.example/100.html"})", CellKind::RecverLink, 104,
     QStringLiteral("[链接]")},
    {MessageKind::File, "chat_message", R"({"type":"file","url":"http://127.0.0.1:1/f.pdf","name":"f.pdf"})",
     nullptr, CellKind::RecverText, 0, QStringLiteral("[文件]")},
    {MessageKind::Video, "chat_message", R"({"type":"video","url":"http://127.0.0.1:1/v.mp4"})", nullptr,
     CellKind::RecverText, 0, QStringLiteral("[视频]")},
    {MessageKind::Location, "chat_message",
     R"({"type":"location","locationX":"39.9","locationY":"116.4","label":"店"})", nullptr,
     CellKind::RecverText, 0, QStringLiteral("[位置]")},
    {MessageKind::Shake, "chat_message", R"({"type":"shake"})", nullptr, CellKind::RecverText, 0,
     QStringLiteral("买家发送了一个震屏")},
    // An acknowledgement stores nothing: no row, no history.
    {MessageKind::Ack, "chat_message", R"({"code":0,"msg":"ok"})", nullptr, CellKind::RecverText, 0,
     QString()},
    // The cards ride on a text and stand above it; the list never shows a card row's text.
    {MessageKind::GoodsCard, "chat_message",
     R"({"type":"text","content":"这件","chatinfo":{"pid":"12345","price":"9.9"}})", nullptr,
     CellKind::GoodsCard, 96, QString()},
    {MessageKind::OrderCard, "chat_message",
     R"({"type":"text","content":"这单","chatinfo":{"orderId":"9001"}})", nullptr, CellKind::OrderCard, 96,
     QString()},
    // The customer's answer to an evaluation invitation, a line of the system in the chat.
    {MessageKind::TransferTip, "chat_invite_evaluate",
     R"({"msg":"请评价本次服务","customer":"buyer","appId":"waimai"})", nullptr, CellKind::TransferTip, -1,
     QStringLiteral("请评价本次服务")},
};

// Whether every key of the expected object is in the actual one with the same value.
bool holds(const QJsonObject& actual, const QJsonObject& expected) {
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (actual.value(it.key()) != it.value()) {
            return false;
        }
    }
    return true;
}

std::string shown(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

class MessageKindTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(agent_.store);
        session_ = CurrentSession::current();
        ASSERT_TRUE(session_);
        Clock::setInstance(&clock_);
        add_login_handler(dispatcher_, *session_);
        remove_login_handler(dispatcher_);
        add_after_login_handler(dispatcher_, *session_);
        UserDefaults::standardUserDefaults().setBool(QwShopProtocol::kAllowPlainLinkSetting, true);
        ASSERT_TRUE(peer_.signIn(session_->protocol(), kAgent, QStringLiteral("agent")));
        addUser(kAgent, kMateApp, QStringLiteral("我"));
        addUser(kBuyer, kShopApp, QStringLiteral("买家"));
    }

    void TearDown() override {
        EXPECT_TRUE(testsupport::endSession());
        Clock::setInstance(nullptr);
    }

    void addUser(const QString& pin, const QString& app, const QString& nick) {
        UserDB user;
        user.pin = LogicManager::getAppPin(pin, app);
        user.rawPin = pin;
        user.appID = app;
        user.nick = nick;
        ASSERT_TRUE(agent_.store->write([&](store::WriteContext& w) { w.insert(user); }));
    }

    UserDB buyer() const {
        return *agent_.store->main().findFirst(&UserDB::pin, LogicManager::getAppPin(kBuyer, kShopApp));
    }

    QJsonObject envelope(const QString& type, const QJsonObject& body, qint64 mid) const {
        return QJsonObject{{"type", type},
                           {"ver", "4.1"},
                           {"id", "m-" + type},
                           {"mid", mid},
                           {"datetime", "2026-01-05 10:00:00"},
                           {"from", QJsonObject{{"pin", kBuyer}, {"app", kShopApp}}},
                           {"to", QJsonObject{{"pin", kAgent}, {"app", kMateApp}}},
                           {"body", body}};
    }

    // Hands the line to the dispatcher on the socket queue, as the session does.
    void deliver(const QByteArray& line) {
        auto model = MessageModel::fromLine(line);
        ASSERT_TRUE(testsupport::runOnSocketQueue([&] { dispatcher_.post(model); }));
        ASSERT_TRUE(drainQueues());
    }

    // The buyer's rows stored since the given row id.
    std::vector<MessageDB> rowsAfter(store::ObjectId last) const {
        std::vector<MessageDB> rows;
        for (MessageDB& row : agent_.store->main().fetch<MessageDB>(store::key(&MessageDB::showOwner) ==
                                                                    store::refTo(buyer()))) {
            if (row.id > last) {
                rows.push_back(std::move(row));
            }
        }
        return rows;
    }

    store::ObjectId lastRowId() const {
        store::ObjectId last = 0;
        for (const MessageDB& row : agent_.store->main().fetch<MessageDB>()) {
            last = std::max(last, row.id);
        }
        return last;
    }

    // The row of the kind among the rows (a card stands beside the text it came with).
    static std::optional<MessageDB> rowOf(const std::vector<MessageDB>& rows, MessageKind kind) {
        for (const MessageDB& row : rows) {
            if (row.kind() == kind) {
                return row;
            }
        }
        return std::nullopt;
    }

    // The chat lines the client sent since the last call, their envelope ids left out.
    QList<QJsonObject> sentChat() {
        session_->adaptor().sendHeartBeat();
        QList<QJsonObject> chat;
        for (QByteArray line = peer_.nextLine(); !line.isEmpty() && !line.contains("client_heartbeat");
             line = peer_.nextLine()) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.value("type") == QStringLiteral("chat_message")) {
                chat.append(object.value("body").toObject());
            }
        }
        return chat;
    }

    testsupport::AgentStore agent_{kAgent};
    std::shared_ptr<Session> session_;
    ManualClock clock_{QDateTime(QDate(2032, 3, 1), QTime(10, 0))};
    MessageModelDispatcher dispatcher_;
    LinePeer peer_;
};

TEST_F(MessageKindTableTest, EveryKindHasItsRowHereInOrder) {
    ASSERT_EQ(std::size(kCases), kMessageKinds.size());
    for (size_t i = 0; i < kMessageKinds.size(); ++i) {
        EXPECT_EQ(kCases[i].kind, kMessageKinds[i]) << i;
        EXPECT_EQ(int(kMessageKinds[i]), int(i)) << "stored values never change";
    }
}

TEST_F(MessageKindTableTest, EachKindFromTheWireToTheRowAndBack) {
    qint64 mid = 100;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.body);
        const QJsonObject body = json(c.body);
        const qint64 liveMid = ++mid;
        const QByteArray line =
            QJsonDocument(envelope(c.lineType, body, liveMid)).toJson(QJsonDocument::Compact);

        // The body is read as its kind and writes back what it read.
        if (QLatin1String(c.lineType) == QLatin1String("chat_message")) {
            const auto parsed = MessageModel::fromLine(line)->body<ChatMessageSubMsgModel>();
            ASSERT_TRUE(parsed);
            const MessageKind wireKind = c.kind == MessageKind::GoodsCard || c.kind == MessageKind::OrderCard
                                             ? MessageKind::Text
                                             : c.kind;
            EXPECT_EQ(parsed->kind(), wireKind);
            EXPECT_EQ(bool(parsed->realChatMessage), c.kind != MessageKind::Shake);
            QJsonObject content = body;
            content.remove("chatinfo");
            if (c.kind != MessageKind::Ack) {
                EXPECT_TRUE(holds(parsed->deserialize().toObject(), content))
                    << shown(parsed->deserialize().toObject());
            }
        }

        // The handler stores it under its kind.
        const store::ObjectId before = lastRowId();
        deliver(line);
        const std::vector<MessageDB> stored = rowsAfter(before);
        const std::optional<MessageDB> live = rowOf(stored, c.kind);
        if (c.kind == MessageKind::Ack) {
            EXPECT_TRUE(stored.empty());
            continue;
        }
        ASSERT_TRUE(live) << stored.size() << " rows, none of the kind";
        EXPECT_EQ(live->msgKind, qint64(c.kind));

        // A page of history stores the same row; a kind it keeps none of stays out.
        const store::ObjectId beforeHistory = lastRowId();
        QJsonObject item = c.history ? json(c.history) : body;
        item["mid"] = QString::number(liveMid + 1000);
        item["datetime"] = "2026-01-05 11:00:00";
        item["from"] = QJsonObject{{"pin", kBuyer}, {"app", kShopApp}};
        item["to"] = QJsonObject{{"pin", kAgent}, {"app", kMateApp}};
        if (!item.contains("type")) {
            item["type"] = "ack";
        }
        session_->incoming().dealRemoteMsg(item, false, kBuyer);
        ASSERT_TRUE(drainQueues());
        const std::optional<MessageDB> fromHistory = rowOf(rowsAfter(beforeHistory), c.kind);
        if (!c.history) {
            EXPECT_FALSE(fromHistory && fromHistory->msgIdLL == liveMid + 1000);
        } else {
            ASSERT_TRUE(fromHistory);
            EXPECT_EQ(fromHistory->msgKind, live->msgKind);
            EXPECT_EQ(fromHistory->msgContent, live->msgContent);
            EXPECT_EQ(fromHistory->mediaUrl, live->mediaUrl);
            EXPECT_EQ(fromHistory->isPicture, live->isPicture);
            EXPECT_EQ(fromHistory->isVoice, live->isVoice);
            EXPECT_EQ(fromHistory->voiceTotleSecond, live->voiceTotleSecond);
            EXPECT_EQ(bool(fromHistory->extendInfo(agent_.store->main())),
                      bool(live->extendInfo(agent_.store->main())));
        }

        // The row shows as its cell, at its height.
        const MessageDB now = *agent_.store->main().get<MessageDB>(live->id);
        const ChatRow row = ChatRow::read(now, agent_.store->main(), false);
        EXPECT_EQ(row.kind, c.cell);
        if (c.height > 0) {
            EXPECT_EQ(row.bodyHeight, c.height);
        } else if (c.height == 0) {
            EXPECT_GE(row.bodyHeight, 60);
        } else {
            EXPECT_EQ(row.bodyHeight, int(row.tipsSize.height()));
            EXPECT_GT(row.bodyHeight, 8);
        }

        // The list names it; a text is shown as its text with faces drawn.
        const std::optional<QString> plain = MessageSummary::plainSummary(now, agent_.store->main());
        EXPECT_EQ(plain.value_or(now.msgContent.value_or(QString())), c.listed);
        // An address is never listed as it came.
        if (body.contains("url")) {
            EXPECT_FALSE(c.listed.contains(body.value("url").toString())) << "summarised as raw text";
        }

        // Sent again, an agent's failed row of the kind goes out as the same body; one of a kind the agent
        // does not send is not sent at all.
        sentChat();
        MessageDB mine;
        ASSERT_TRUE(agent_.store->write([&](store::WriteContext& w) {
            mine = now;
            mine.id = 0;
            mine.msgIdLL = 0;
            mine.sendState = 2;
            mine.msgTmpId = QStringLiteral("failed-%1").arg(liveMid);
            mine.sender = store::Ref<UserDB>();
            mine.toUser = store::refTo(buyer());
            w.insert(mine);
        }));
        const QString sentId = session_->outgoing().reSendTextMsg(mine);
        const QList<QJsonObject> sent = sentChat();
        if (OutgoingChat::resendRoute(c.kind) == OutgoingChat::Resend::Never) {
            EXPECT_TRUE(sentId.isEmpty());
            EXPECT_TRUE(sent.isEmpty());
        } else {
            EXPECT_FALSE(sentId.isEmpty());
            ASSERT_EQ(sent.size(), 1);
            EXPECT_TRUE(holds(sent.first(), body)) << shown(sent.first());
        }
    }
}

// Rows stored before rows kept their kind are told by their flags and their card, as they were shown and
// summarised then.
TEST_F(MessageKindTableTest, RowsStoredWithoutTheirKindAreToldByTheirFlags) {
    const char* bodies[] = {
        R"({"type":"image","url":"http://127.0.0.1:1/p.png","width":30,"height":20})",
        R"({"type":"voice","url":"http://127.0.0.1:1/v.spx","duration":7})",
        R"({"type":"text","content":"这单","chatinfo":{"orderId":"9001"}})",
        R"({"type":"text","content":"看 http://item.vuduv.example/7.html"})",
    };
    qint64 mid = 500;
    for (const char* body : bodies) {
        deliver(QJsonDocument(envelope("chat_message", json(body), ++mid)).toJson(QJsonDocument::Compact));
    }
    deliver(QJsonDocument(envelope("chat_invite_evaluate",
                                   json(R"({"msg":"请评价","customer":"buyer","appId":"waimai"})"), 0))
                .toJson(QJsonDocument::Compact));
    struct Shown {
        MessageKind kind;
        CellKind cell;
        std::optional<QString> summary;
    };
    std::vector<Shown> kept;
    const auto rows = rowsAfter(0);
    ASSERT_EQ(rows.size(), 7u); // the order's card, the evaluation's echo and tip
    for (const MessageDB& row : rows) {
        kept.push_back({row.kind(), ChatRow::read(row, agent_.store->main(), false).kind,
                        MessageSummary::plainSummary(row, agent_.store->main())});
    }
    // A store file written before the column: the column is there, empty.
    {
        SQLite::Database db(agent_.store->filePath().toStdString(), SQLite::OPEN_READWRITE);
        db.setBusyTimeout(10000);
        db.exec("UPDATE MessageDB SET msgKind = NULL");
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const MessageDB old = *agent_.store->main().get<MessageDB>(rows[i].id);
        ASSERT_FALSE(old.msgKind);
        const ChatRow row = ChatRow::read(old, agent_.store->main(), false);
        EXPECT_EQ(old.kind(row.card.get()), kept[i].kind) << i;
        EXPECT_EQ(row.kind, kept[i].cell) << i;
        EXPECT_EQ(MessageSummary::plainSummary(old, agent_.store->main()), kept[i].summary) << i;
    }
}

} // namespace
