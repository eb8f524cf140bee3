/*
 * Feeds short JSON texts to the protocol's body types and compares the fields they fill and the
 * JSON they write. In these types serialize reads JSON into the object and deserialize produces
 * JSON from it. Reading is tolerant of missing keys and of numbers sent as text, but a value that
 * cannot be read ends the reading, and what follows keeps its initial value. The tests pin down
 * where that stop takes effect, which differs between bodies, and which fields are left out when
 * writing.
 */
#include "TestJson.h"

#include "platform/log/Log.h"
#include "protocol/ChatBodies.h"
#include "protocol/ContactBodies.h"
#include "protocol/CustomerBodies.h"
#include "protocol/NoticeBodies.h"
#include "protocol/ReceiptBodies.h"
#include "protocol/SessionBodies.h"
#include "protocol/SettingBodies.h"
#include "protocol/TransferBodies.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {
// Starts from a fresh object, so a field that the body does not set shows its initial value in the
// checks.
template <class T> T readBody(const char* body) {
    T t;
    t.serialize(json(body));
    return t;
}
} // namespace

// --- session, acknowledgement and error bodies ---

TEST(SessionBodies, ServerMessageTakesMsgtextBeforeMsg) {
    // In the fourth row the null msgtext ends the reading: code 2 is already in, msg does not step
    // in for it, and type stays empty although the body has one. The last row is a list, from
    // which nothing is read.
    struct Row {
        const char* body;
        qint64 code;
        const char* msgtext;
        const char* type;
    } rows[] = {
        {R"({"code":1,"msgtext":"a","msg":"b","type":"t"})", 1, "a", "t"},
        {R"({"code":1,"msg":"b","type":"t"})", 1, "b", "t"},
        {R"({"code":1,"type":"t"})", 1, "", "t"},
        {R"({"code":2,"msgtext":null,"msg":"b","type":"t"})", 2, "", ""},
        {R"(["code",2])", 0, "", ""},
    };
    for (const Row& row : rows) {
        const auto m = readBody<ServerMsgSubMsgModel>(row.body);
        EXPECT_EQ(m.code, row.code) << row.body;
        EXPECT_EQ(m.msgtext, QString::fromUtf8(row.msgtext)) << row.body;
        EXPECT_EQ(m.type, QString::fromUtf8(row.type)) << row.body;
    }
}

TEST(SessionBodies, AckAndFailureReadTolerantly) {
    EXPECT_EQ(readBody<ACKSubModel>(R"({"type":5})").type, u"5"_s);
    EXPECT_TRUE(readBody<ACKSubModel>(R"({"type":null})").type.isEmpty());
    // The object inside the list is not looked into, so code stays 0 instead of becoming 3.
    const auto failure = readBody<FailureSubMsgModel>(R"([{"code":3}])");
    EXPECT_EQ(failure.code, 0);
    EXPECT_TRUE(failure.msg.isNull());
}

TEST(SessionBodies, AFreshInBodyWritesItsInitialValues) {
    // Pins the values that a login sends when nobody has set them; changing an initial value
    // changes what goes out.
    EXPECT_EQ(InSubMsgModel().deserialize(), json(R"({"s":1,"t":3,"v":"ios-1.0.0"})"));
}

// --- chat bodies ---

TEST(ChatBodies, ATextBodyReadsContentStyleAndCard) {
    const auto chat = readBody<ChatMessageSubMsgModel>(
        R"({"type":"text","content":"你好","style":"b","urlPrompMap":{"u":"v"},"chatinfo":{"pid":100,"groupId":"7"}})");
    EXPECT_EQ(chat.type, u"text"_s);
    // The content's class follows from "type", and the cast is what proves which one was made.
    const auto text = std::dynamic_pointer_cast<TextChatMessage>(chat.realChatMessage);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->content, u"你好"_s);
    EXPECT_EQ(text->style, u"b"_s);
    EXPECT_EQ(text->urlPrompMap, json(R"({"u":"v"})"));
    ASSERT_TRUE(chat.chatinfo);
    // Each field converts to its own kind: the number 100 becomes text, and the text "7" becomes a
    // number.
    EXPECT_EQ(chat.chatinfo->pid, u"100"_s);
    EXPECT_EQ(chat.chatinfo->groupId, 7);
}

TEST(ChatBodies, ReadingKindsCardsAndStops) {
    // Without "type" the body is an acknowledgement carrying code and msg.
    const auto ack = readBody<ChatMessageSubMsgModel>(R"({"code":"3","msg":"bad"})");
    EXPECT_EQ(ack.type, u"ack"_s);
    const auto ackContent = std::dynamic_pointer_cast<AckChatMessage>(ack.realChatMessage);
    ASSERT_TRUE(ackContent);
    EXPECT_EQ(ackContent->code, 3);
    EXPECT_EQ(ackContent->msg, u"bad"_s);

    // A null card is an empty card, not no card.
    const auto nullCard = readBody<ChatMessageSubMsgModel>(R"({"type":"text","chatinfo":null})");
    ASSERT_TRUE(nullCard.chatinfo);
    EXPECT_TRUE(nullCard.chatinfo->pid.isEmpty());

    // A content value that can't be read stops the body: the card is not read.
    const auto stopped = readBody<ChatMessageSubMsgModel>(
        R"({"type":"text","content":"c","style":[1],"chatinfo":{"pid":"1"}})");
    // What was read before the unreadable style is kept.
    EXPECT_EQ(std::dynamic_pointer_cast<TextChatMessage>(stopped.realChatMessage)->content, u"c"_s);
    EXPECT_FALSE(stopped.chatinfo);

    // Shake and unknown kinds have no content; a body that is no object reads nothing.
    EXPECT_FALSE(readBody<ChatMessageSubMsgModel>(R"({"type":"shake"})").realChatMessage);
    EXPECT_FALSE(readBody<ChatMessageSubMsgModel>(R"({"type":"sticker","content":"c"})").realChatMessage);
    EXPECT_TRUE(readBody<ChatMessageSubMsgModel>(R"("text")").type.isNull());
}

TEST(ChatBodies, WritingPutsContentKeysBesideTypeAndCard) {
    // Builds a body from content, type and an optional card, so that each check below differs only
    // in these three.
    auto bodyOf = [](std::shared_ptr<RealChatMessage> content, const char* type,
                     std::optional<ChatInfo> card = {}) {
        ChatMessageSubMsgModel chat;
        chat.type = QString::fromUtf8(type);
        chat.realChatMessage = std::move(content);
        chat.chatinfo = std::move(card);
        return chat.deserialize();
    };
    auto text = std::make_shared<TextChatMessage>();
    text->content = u"a\nb"_s;
    text->style = u"s"_s;
    // Set on purpose: the expected JSON has no such key, so this field is for reading only.
    text->keyWordPrompt = u"never sent"_s;
    text->mt = 5;
    ChatInfo card;
    card.pid = u"9"_s;
    EXPECT_EQ(bodyOf(text, "text", card),
              json(R"({"content":"a\nb","style":"s","mt":5,"type":"text","chatinfo":{"pid":"9"}})"));

    auto picture = std::make_shared<PictureChatMessage>();
    picture->url = u"u"_s;
    // A fresh picture writes its zero sizes and its initial mt of 1; they are not left out as
    // empty.
    EXPECT_EQ(bodyOf(picture, "image"), json(R"({"url":"u","width":0,"height":0,"mt":1,"type":"image"})"));

    EXPECT_EQ(bodyOf(std::make_shared<AckChatMessage>(), "ack"), json(R"({"type":"ack"})"));
    // An empty card is written as {}, whereas the calls without a card leave out the key
    // altogether.
    EXPECT_EQ(bodyOf(nullptr, "shake", ChatInfo()), json(R"({"type":"shake","chatinfo":{}})"));

    ChatInfo group;
    // An unset group id is left out, while 1 is written.
    EXPECT_EQ(group.deserialize(), QJsonObject());
    group.groupId = 1;
    EXPECT_EQ(group.deserialize(), json(R"({"groupId":1})").toObject());
}

TEST(ChatBodies, OlderFormsEncodeLineFeeds) {
    ChatSubMsgModel chat;
    // The line feed goes out as the three characters #xD, so "a\nb" becomes "a#xDb".
    chat.msgtext.emplace().d = u"a\nb"_s;
    EXPECT_EQ(chat.deserialize(), json(R"({"msgtext":{"D":"a#xDb"},"t":1})"));

    SendStsMsgSubMsgModel sts;
    // The msg object is written even when neither text is set.
    EXPECT_EQ(sts.deserialize(), json(R"({"msg":{}})"));
    sts.msg_d = u"x\ny"_s;
    sts.msg_f = u"f"_s;
    EXPECT_EQ(sts.deserialize(), json(R"({"msg":{"d":"x#xDy","f":"f"}})"));

    SendWebMsgSubMsgModel web;
    EXPECT_EQ(web.deserialize(), json(R"({"kind":0})"));
}

TEST(ChatBodies, StaffTextPrefersLowerD) {
    // The lower-case key wins over the upper-case one, which serves only as a fallback. A msg that
    // is no object gives no text, and the number 7 becomes "7".
    struct Row {
        const char* body;
        const char* text;
    } rows[] = {
        {R"({"msg":{"D":"upper","d":"lower"}})", "lower"},
        {R"({"msg":{"D":"upper"}})", "upper"},
        {R"({"msg":"plain"})", ""},
        {R"({"msg":{"d":7}})", "7"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(readBody<SendStsMsgSubMsgModel>(row.body).msg_d, QString::fromUtf8(row.text)) << row.body;
}

TEST(ChatBodies, WebMessageReadsPartsOnlyFromObjects) {
    const auto web = readBody<SendWebMsgSubMsgModel>(
        R"({"pid":"5","msgtext":"x","kind":2,"chatinfo":[1],"keyWordPrompt":"k","urlPrompMap":"m"})");
    EXPECT_EQ(web.pid, 5);
    // A text, card or link map of the wrong kind is passed over without ending the reading: kind
    // and keyWordPrompt are still taken.
    EXPECT_FALSE(web.msgtext);
    EXPECT_EQ(web.kind, 2);
    EXPECT_FALSE(web.chatinfo);
    EXPECT_EQ(web.keyWordPrompt, u"k"_s);
    EXPECT_TRUE(web.urlPrompMap.isUndefined());

    // A text part that stops reading stops the body.
    const auto stopped = readBody<SendWebMsgSubMsgModel>(R"({"msgtext":{"D":null},"kind":2})");
    // The body says 2, but the null inside the text part came first.
    EXPECT_EQ(stopped.kind, 0);
}

// --- receipts ---

TEST(ReceiptBodies, ItemsWithoutASenderAreDroppedAndLogged) {
    QStringList lines;
    // The sink holds a reference to the local list, so it has to be taken out before the test
    // ends. That is done ahead of the first assertion, which could return early.
    Log::setSink([&](const QString& line) { lines << line; });
    const auto acks = readBody<MsgReadRecvAckSubMsgModel>(
        R"([{"send":"p1","mid":5},{"mid":6},{"sender":"p3","mid":7},"x"])");
    Log::setSink(nullptr);
    ASSERT_EQ(acks.ackList.size(), 1);
    EXPECT_EQ(acks.ackList[0].sender, u"p1"_s);
    EXPECT_EQ(acks.ackList[0].mid, 5);
    EXPECT_TRUE(acks.ackList[0].app.isEmpty());
    // One line for each dropped item: mid 6 has no sender, p3 stands under "sender" where reading
    // expects "send", and "x" is no object.
    EXPECT_EQ(lines.count(u"error msg"_s), 3);
}

TEST(ReceiptBodies, AnUnreadableItemEndsTheList) {
    const auto acks =
        readBody<MsgReadRecvAckSubMsgModel>(R"([{"send":"a","mid":1},{"send":"b","mid":null},{"send":"c"}])");
    // Unlike an item without a sender, which is skipped, the null mid ends the list. The third
    // item is never reached.
    ASSERT_EQ(acks.ackList.size(), 1);
    EXPECT_EQ(acks.ackList[0].sender, u"a"_s);
    EXPECT_TRUE(readBody<MsgReadRecvAckSubMsgModel>(R"({"send":"a"})").ackList.isEmpty());
}

TEST(ReceiptBodies, ItemsWriteSenderAppAndMid) {
    MsgReadRecvAckSubMsgModel acks;
    EXPECT_EQ(acks.deserialize(), json("[]"));
    // Writing uses the key "sender" where reading takes "send". An empty app is left out, but a
    // mid of 0 is written.
    acks.ackList = {MsgReadRecvAckItem{u"p"_s, u"a"_s, 0}, MsgReadRecvAckItem{u"q"_s, QString(), 9}};
    EXPECT_EQ(acks.deserialize(), json(R"([{"sender":"p","app":"a","mid":0},{"sender":"q","mid":9}])"));
}

TEST(ReceiptBodies, ValueKeepingBodiesStoreWhateverCame) {
    // These bodies keep the JSON value as it came, whether object, null or plain number, and leave
    // its meaning to whoever uses it.
    EXPECT_EQ(readBody<ChatSessionLog_Down>(R"({"a":1})").Messages, json(R"({"a":1})"));
    EXPECT_EQ(readBody<ChatGetTransferGroup_Down>(R"({"a":1})").groups, json(R"({"a":1})"));
    EXPECT_EQ(readBody<GetNoticeType>("null").notices, json("null"));
    EXPECT_EQ(readBody<GetUserInfo>("3").userDic, json("3"));
}

// --- presence, organisation, search ---

TEST(ContactBodies, ListsKeepOrDropItemsAsTheyAreRead) {
    // A subscription list keeps elements that are not objects as items with initial values.
    const auto sub = readBody<StatusSubSubMsgModel>(R"([{"uid":"u","wpre":"3"},"x"])");
    ASSERT_EQ(sub.statusList.size(), 2);
    EXPECT_EQ(sub.statusList[0].wpre, 3);
    EXPECT_TRUE(sub.statusList[1].uid.isEmpty());
    // The element "x" still takes a place in the list, with -1 as its initial presence.
    EXPECT_EQ(sub.statusList[1].wpre, -1);

    // Filled while reading: the items before an unreadable one stay.
    EXPECT_EQ(readBody<StatusSubSubMsgModel>(R"([{"uid":"a"},{"uid":null},{"uid":"c"}])").statusList.size(),
              1);
    EXPECT_EQ(readBody<AllBlackListSubMsgModel>(R"([{"pin":"a"},{"pin":[]}])").blacklist.size(), 1);
    // Stored after reading: nothing stays.
    EXPECT_TRUE(readBody<StatusSubMsgModel>(R"([{"pin":"a"},{"pin":null}])").users.isEmpty());
    EXPECT_TRUE(readBody<SearchSubMsgModel>(R"([{"uid":"a"},{"uid":{}}])").searchReulsts.isEmpty());
}

TEST(ContactBodies, EmptyListsWriteDifferently) {
    // With nothing in it, one list writes no value at all and the other an empty array.
    EXPECT_TRUE(StatusSubSubMsgModel().deserialize().isUndefined());
    EXPECT_EQ(StatusSubMsgModel().deserialize(), json("[]"));
    StatusSubSubMsgModel sub;
    StatusSubItem item;
    item.uid = u"u"_s;
    item.app = u"a"_s;
    // Set to show that it is not written: only uid and app appear in the output.
    item.ec = 1;
    sub.statusList = {item};
    EXPECT_EQ(sub.deserialize(), json(R"([{"uid":"u","app":"a"}])"));
}

TEST(ContactBodies, BroadcastReadsIntegersAndKeepsWpreOnlyWithoutAnObject) {
    const auto b = readBody<BroadcastSubMsgModel>(R"({"uid":"u","inf":"2","ec":1})");
    // An object without the key gives 0; the initial -1 survives only when the body is no object
    // at all.
    EXPECT_EQ(b.wpre, 0);
    EXPECT_EQ(b.inf, 2);
    EXPECT_EQ(b.ec, 1);
    EXPECT_EQ(readBody<BroadcastSubMsgModel>("[]").wpre, -1);
}

TEST(ContactBodies, SearchTakesAListOrOneObject) {
    const auto one = readBody<SearchSubMsgModel>(R"({"uid":"u","username":"n","orgId":"12"})");
    ASSERT_EQ(one.searchReulsts.size(), 1);
    // A single object becomes a list of one, and its orgId, sent as text, is kept as the number
    // 12.
    EXPECT_EQ(one.searchReulsts[0].orgId.toJson(), json("12"));
    EXPECT_TRUE(readBody<SearchSubMsgModel>(R"("text")").searchReulsts.isEmpty());
    EXPECT_EQ(readBody<SearchSubMsgModel>(R"([{"uid":"a"},{"uid":"b"}])").searchReulsts.size(), 2);
}

TEST(ContactBodies, OrganisationTreesNestAndStopTogether) {
    const auto org = readBody<OrgSubMsgModel>(
        R"([{"groupid":1,"group":{"groupid":9}},{"groupid":2,"group":[{"groupid":null}]},{"groupid":3}])");
    // The null deep inside group 2 ends the outer list as well, so groups 2 and 3 are both
    // missing. Group 1 stays; its "group" is an object rather than a list and gives no subgroups,
    // without ending anything.
    ASSERT_EQ(org.groups.size(), 1);
    EXPECT_EQ(org.groups[0].groupId, 1);
    EXPECT_TRUE(org.groups[0].groups.isEmpty());

    const auto down = readBody<Org_new_down>(R"({"groupid":"4","groupname":"g"})");
    // A missing version counts as 0, while missing users stay undefined.
    EXPECT_EQ(down.version.toJson(), json("0"));
    EXPECT_EQ(down.groupid.toInteger(), 4);
    EXPECT_TRUE(down.users.isUndefined());
}

TEST(ContactBodies, ProfileChangeWritesAProfileOnlyWhenGiven) {
    SetUserInfo info;
    EXPECT_EQ(info.deserialize(), json("{}"));
    info.profile = QJsonObject{{"nickname", "小王"}};
    EXPECT_EQ(info.deserialize(), json(R"({"profile":{"nickname":"小王"}})"));
}

// --- transfer and evaluation ---

TEST(TransferBodies, TransferRequestsWriteTheirKeys) {
    TransferUserSubMsgModel user;
    user.webpin = u"c"_s;
    user.fromserverpin = u"me"_s;
    // The app id and pid are written even if nobody set them, and the key names are compared
    // letter by letter, including the capital in fromServerpin.
    EXPECT_EQ(user.deserialize(),
              json(R"({"webpin":"c","appId":"im.cutomer","fromServerpin":"me","pid":0})"));
    TransferToQwServerSubMsgModel server;
    EXPECT_EQ(server.deserialize(), json(R"({"appId":"im.cutomer","pid":0})"));

    EvaluateRequestSubMsgModel evaluate;
    // Set but absent from the expected JSON: the request writes only its msg.
    evaluate.code = 4;
    evaluate.msg = u"m"_s;
    EXPECT_EQ(evaluate.deserialize(), json(R"({"msg":"m"})"));
}

TEST(TransferBodies, ResultsAndHistoryReadTheirRules) {
    EXPECT_EQ(readBody<ChatTransferResult>(R"({"msg":"m"})").code.toJson(), json("0"));
    struct Row {
        const char* servicesend;
        bool value;
    } rows[] = {{R"("true")", true}, {R"("false")", false}, {"1", true}, {"0", false}};
    // The flag may come as text or as a number; both spellings of true and false must be
    // understood. A missing flag is false, as checked after the loop.
    for (const Row& row : rows) {
        const QByteArray body = QByteArray(R"([{"servicesend":)") + row.servicesend + "}]";
        const auto history = readBody<TransferOldMsgSubMsgModel>(body.constData());
        ASSERT_EQ(history.tranOlMsgList.size(), 1);
        EXPECT_EQ(history.tranOlMsgList[0].servicesend, row.value) << row.servicesend;
    }
    EXPECT_FALSE(readBody<TransferOldMsgSubMsgModel>("[{}]").tranOlMsgList[0].servicesend);
}

// --- notices, settings, cards and customer flags ---

TEST(NoticeBodies, KeysThatAreNotFieldNames) {
    const auto order =
        readBody<VendorOrderMsgSubMsgModel>(R"({"messageId":"m","venderId":"v","content":"c"})");
    // Both keys are in the body under the fields' own names and still are not taken; only content
    // is.
    EXPECT_TRUE(order.messageId.isEmpty());
    EXPECT_TRUE(order.venderId.isEmpty());
    EXPECT_EQ(order.content, u"c"_s);
    // A body that is no object leaves the initial -1, but an object without the key gives 0.
    EXPECT_EQ(readBody<SingleNoticeSubMsgModel>("7").outNoticeId, -1);
    EXPECT_EQ(readBody<SingleNoticeSubMsgModel>("{}").outNoticeId, 0);
}

TEST(NoticeBodies, NoticeTypeVersionIsANumber) {
    // Only "not 0" is required of a true, not a particular number.
    EXPECT_NE(readBody<GetSysMsgType_Down>(R"({"isLastVersion":true})").isLastVersion.toInteger(), 0);
    EXPECT_EQ(readBody<GetSysMsgType_Down>(R"({"dataVersion":"v"})").isLastVersion.toJson(), json("0"));
}

TEST(SettingBodies, SettingsListIsTheBodyItself) {
    SetSysSetting set;
    // An empty settings list writes no value at all, not an empty array.
    EXPECT_TRUE(set.deserialize().isUndefined());
    set.settingsArr = json(R"([{"name":"msg_setting","val":"{}"}])").toArray();
    EXPECT_EQ(set.deserialize(), json(R"([{"name":"msg_setting","val":"{}"}])"));
}

TEST(CustomerBodies, CardRequestAlwaysCarriesBothKeys) {
    GetCard_Up card;
    card.pin = u"p"_s;
    // The request is a list of one item, and the app is written even when it is empty.
    EXPECT_EQ(card.deserialize(), json(R"([{"app":"","pin":"p"}])"));
}

TEST(CustomerBodies, CardRepliesKeepEveryItem) {
    const auto list =
        readBody<GetCard_Down>(R"([{"pin":"p","nickname":null,"avatar":"a"},{"pin":"q","grade":"x"},5])");
    // Here an unreadable value ends only its own item: the null nickname costs the first item its
    // avatar, the next is still read, and 5 becomes an item with nothing set.
    ASSERT_EQ(list.dataArray.size(), 3);
    EXPECT_EQ(list.dataArray[0].pin, u"p"_s);
    EXPECT_TRUE(list.dataArray[0].avatar.isEmpty()); // reading stopped at "nickname"
    // A grade that is no number counts as 0, the same as a missing one.
    EXPECT_EQ(list.dataArray[1].grade.toJson(), json("0"));
    EXPECT_FALSE(list.dataArray[2].sex.isPresent());

    const auto one = readBody<GetCard_Down>(R"({"pin":"p","sex":"2"})");
    ASSERT_EQ(one.dataArray.size(), 1);
    EXPECT_EQ(one.dataArray[0].sex.toJson(), json("2"));
    EXPECT_EQ(one.dataArray[0].grade.toJson(), json("0"));
    EXPECT_TRUE(readBody<GetCard_Down>("12").dataArray.isEmpty());
}

TEST(CustomerBodies, FlagsAreTakenOnlyFromAList) {
    // A single object is not taken as a list of one here, unlike in the card replies above.
    EXPECT_TRUE(readBody<GetCustomerFlag_Down>(R"({"pin":"p"})").flags.isEmpty());
    EXPECT_EQ(readBody<GetCustomerFlag_Down>(R"([{"pin":"p","status":2}])").flags.size(), 1);
}
