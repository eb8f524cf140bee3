// Cost of the envelope and body reader and writer, each against a baseline measured in the same run on the
// same inputs:
//   read_chat_message   QwShopProtocol::readLine, the session's own     vs QJsonDocument::fromJson alone
//                       reading of every received line (its encoding
//                       undone, parse, envelope, body)
//   write_chat_message  building a MessageModel, its line and trace    vs building a plain QJsonObject
//                       (toLine, as a send does)                          with the same keys, writing it
//                                                                          and tracing it
//   write_get_card      a "get_card" line and trace from toLine         vs the same from Qt: toJson(),
//                                                                          QJsonDocument compact, traceText
// Each ratio is baseline time / our time, so higher is better; the target is the least ratio we accept.
// Each pair is timed in turns, one pass over every input each, round after round, on this thread's
// processor time; the ratio is the median of the rounds' ratios (see benchrun::inTurns), steady from one
// run to the next where two long timings one after the other follow the machine's load.
#include "protocol/ChatBodies.h"
#include "protocol/CustomerBodies.h"
#include "protocol/MessageModel.h"
#include "protocol/QwShopProtocol.h"
#include "protocol/QwShopProtocolUtils.h"

#include "BenchRun.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const int inputCount = benchrun::pick(2000, 100);
const int kRounds = benchrun::pick(51, 3);

// What one outgoing chat carries.
struct Chat {
    QString aid;
    QString toPin;
    QString toApp;
    QString content;
    QString style;
    std::optional<ChatInfo> card;
};

// Chat texts of the usual lengths, a goods card now and then.
std::vector<Chat> makeChats() {
    const QStringList words = {u"你好"_s,   u"请问"_s, u"这个"_s,  u"有货吗"_s, u"ok"_s,
                               u"thanks"_s, u"发货"_s, u"#E-01"_s, u"123"_s,    u"\n"_s};
    std::mt19937 random(7);
    std::vector<Chat> chats;
    for (int i = 0; i < inputCount; ++i) {
        Chat chat;
        chat.aid = u"3F2A9C1E-77D0-4C4B-9E55-%1"_s.arg(i, 12, 10, QChar(u'0'));
        chat.toPin = u"customer_%1"_s.arg(random() % 500);
        chat.toApp = u"im.customer"_s;
        const int parts = 2 + static_cast<int>(random() % 14);
        for (int p = 0; p < parts; ++p)
            chat.content += words.at(static_cast<qsizetype>(random() % words.size()));
        if (random() % 3 == 0) {
            ChatInfo card;
            card.pid = QString::number(100000 + random() % 900000);
            card.price = u"129.00"_s;
            card.wname = u"夏季新款纯棉短袖T恤"_s;
            card.imgurl = u"https://img.example/goods/%1.jpg"_s.arg(card.pid);
            card.venderId = u"88"_s;
            chat.card = card;
        }
        chats.push_back(chat);
    }
    return chats;
}

const std::vector<Chat>& chats() {
    static const std::vector<Chat> list = makeChats();
    return list;
}

// A chat line as a plain JSON object: received from the customer, as the server sends it with its server
// number and time (mid given), or sent to him by the agent, as a send writes it (its style only when it has
// one).
QJsonObject chatLine(const Chat& chat, std::optional<qint64> mid) {
    QJsonObject body{{"type", "text"}, {"content", chat.content}, {"mt", 1}};
    if (mid || !chat.style.isEmpty())
        body.insert("style", chat.style);
    if (chat.card)
        body.insert("chatinfo", chat.card->deserialize());
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (mid) {
        return {{"aid", chat.aid},
                {"type", "chat_message"},
                {"id", id},
                {"ver", "4.1"},
                {"mid", *mid},
                {"datetime", "2026-01-07 12:00:00"},
                {"from", QJsonObject{{"pin", chat.toPin}, {"app", chat.toApp}, {"clientType", "android"}}},
                {"to", QJsonObject{{"pin", "waiter_01"}, {"app", "vu.ruvozi"}}},
                {"body", body}};
    }
    return {{"aid", chat.aid},
            {"type", "chat_message"},
            {"id", id},
            {"ver", "4.1"},
            {"from", QJsonObject{{"pin", "waiter_01"}, {"app", "vu.ruvozi"}, {"clientType", "ios"}}},
            {"to", QJsonObject{{"pin", chat.toPin}, {"app", chat.toApp}}},
            {"body", body}};
}

// Received lines as the server sends them: a chat from a customer with its server number and time.
const std::vector<QByteArray>& lines() {
    static const std::vector<QByteArray> list = [] {
        std::vector<QByteArray> out;
        qint64 mid = 880000000;
        for (const Chat& chat : chats()) {
            out.push_back(QJsonDocument(chatLine(chat, ++mid)).toJson(QJsonDocument::Compact));
        }
        return out;
    }();
    return list;
}

// One pass of each over every input.

void parseOnly() {
    for (const QByteArray& line : lines()) {
        QJsonDocument doc = QJsonDocument::fromJson(line);
        benchmark::DoNotOptimize(doc);
    }
}

void readEnvelope() {
    for (const QByteArray& line : lines()) {
        auto model = QwShopProtocol::readLine(line);
        benchmark::DoNotOptimize(model);
    }
}

void writePlain() {
    for (const Chat& chat : chats()) {
        const QJsonObject line = chatLine(chat, std::nullopt);
        QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact);
        text.append('\n');
        QString trace = QwShopProtocol::traceText(line);
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(trace);
    }
}

void writeEnvelope() {
    for (const Chat& chat : chats()) {
        MessageModel model;
        model.aid = chat.aid;
        model.type = u"chat_message"_s;
        model.from->pin = u"waiter_01"_s;
        model.to->pin = chat.toPin;
        model.to->app = chat.toApp;
        auto text = std::make_shared<TextChatMessage>();
        text->content = chat.content;
        text->style = chat.style;
        auto body = std::make_shared<ChatMessageSubMsgModel>();
        body->type = u"text"_s;
        body->realChatMessage = text;
        body->chatinfo = chat.card;
        model.subMsgModel = body;
        QString trace;
        QByteArray line = model.toLine(&trace);
        benchmark::DoNotOptimize(line);
        benchmark::DoNotOptimize(trace);
    }
}

// The envelopes of card requests, one for each chat's customer, as a send builds them.
std::vector<MessageModel> cardRequests() {
    std::vector<MessageModel> out;
    for (const Chat& chat : chats()) {
        MessageModel model;
        model.aid = chat.aid;
        model.type = u"get_card"_s;
        model.from->pin = u"waiter_01"_s;
        auto body = std::make_shared<GetCard_Up>();
        body->pin = chat.toPin;
        body->appId = chat.toApp;
        model.subMsgModel = body;
        out.push_back(model);
    }
    return out;
}

void writeCardQt(std::vector<MessageModel>& models) {
    for (MessageModel& model : models) {
        model.messageId = QwShopProtocolUtils::createUUID();
        const QJsonObject json = model.toJson();
        QByteArray line = QJsonDocument(json).toJson(QJsonDocument::Compact);
        line.append('\n');
        QString trace = QwShopProtocol::traceText(json);
        benchmark::DoNotOptimize(line);
        benchmark::DoNotOptimize(trace);
    }
}

void writeCard(std::vector<MessageModel>& models) {
    for (MessageModel& model : models) {
        QString trace;
        QByteArray line = model.toLine(&trace);
        benchmark::DoNotOptimize(line);
        benchmark::DoNotOptimize(trace);
    }
}

// Times the pair in turns after one untimed pass of each, and prints both per input beside the ratio.
benchrun::InTurns inTurns(const char* baselineName, const std::function<void()>& baseline, const char* name,
                          const std::function<void()>& measured) {
    baseline();
    measured();
    const benchrun::InTurns times = benchrun::inTurns(kRounds, baseline, measured);
    const double perInput = 1e6 / inputCount;
    std::printf("%-16s %8.3f us per input   %-16s %8.3f us   (medians of %d rounds in turns)\n", baselineName,
                benchrun::median(times.baseline) * perInput, name,
                benchrun::median(times.measured) * perInput, kRounds);
    return times;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    MessageModel::isYqWaiter(true);
    // The inputs are made before timing starts.
    lines();
    std::vector<MessageModel> qtCards = cardRequests();
    std::vector<MessageModel> ownCards = cardRequests();

    const benchrun::InTurns read = inTurns("parse only", parseOnly, "read envelope", readEnvelope);
    const benchrun::InTurns write = inTurns("write plain", writePlain, "write envelope", writeEnvelope);
    const benchrun::InTurns card = inTurns(
        "write card (Qt)", [&] { writeCardQt(qtCards); }, "write card", [&] { writeCard(ownCards); });

    // Reading the envelope and body, the line's bounds held in the same pass, takes less than Qt's parse
    // alone (at most 1/1.3 of it); writing a line and its trace about a third of what Qt takes for the same
    // text (a chat line builds more of its body as JSON objects first, hence the lower bar there).
    std::printf("RESULT read_chat_message ratio=%.3f target=1.3\n", read.ratio());
    std::printf("RESULT write_chat_message ratio=%.3f target=2.5\n", write.ratio());
    std::printf("RESULT write_get_card ratio=%.3f target=3.0 value=%.3f unit=us_per_line\n", card.ratio(),
                benchrun::median(card.measured) / inputCount * 1e6);
    return 0;
}
