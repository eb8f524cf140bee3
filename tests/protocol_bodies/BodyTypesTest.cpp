/*
 * Checks how JSON bodies of the chat protocol map to C++ classes and back. The first test runs a
 * table: it wraps a body text in an envelope line, lets MessageModel::fromLine choose and fill the
 * body object, then compares the object's class and the JSON it writes with the row. The second
 * test fills bodies by hand and checks the keys they write. In both, deserialize() is the writing
 * direction, from fields to JSON. The comparisons are on JSON values, so key order is free, while
 * a number and the same digits as text differ.
 */
#include "TestJson.h"

#include "protocol/ChatBodies.h"
#include "protocol/ContactBodies.h"
#include "protocol/CustomerBodies.h"
#include "protocol/MessageModel.h"
#include "protocol/NoticeBodies.h"
#include "protocol/ReceiptBodies.h"
#include "protocol/SessionBodies.h"
#include "protocol/SettingBodies.h"
#include "protocol/TransferBodies.h"

#include <typeindex>

// Every received type: the envelope picks the body class, the body reads its JSON, and writing the body
// back shows what it kept.
TEST(BodyTypes, EveryTypeReadsIntoItsClassAndWritesBack) {
    // One class may stand behind several types, as MsgReadRecvAckSubMsgModel does for msg_read_ack
    // and msg_receive_ack, so the type text and not the class is what tells the rows apart.
    struct Row {
        const char* type;
        // A std::type_info can't be copied into a row; std::type_index wraps it in a value that
        // can be stored and compared.
        std::type_index cls;
        // Several inputs give a number as text or the reverse, and the body turns it into the
        // field's own kind: failure reads code "105" as 105 and msg 7 as "7".
        const char* body;
        // Differs from the input where a class drops, renames, fixes or adds keys. For example,
        // "in" writes t 3 although 9 came in, send_sts_msg reads "D" but writes "d", send_web_msg
        // leaves out a duration of 0, and get_card reads one object but writes an array holding
        // it.
        const char* written;
    } rows[] = {
        {"auth_result", typeid(AuthResultSubMsgModel),
         R"({"code":0,"obxHost":"h","obxAccessKey":"ak","logintime":"t"})",
         R"({"code":"0","obxHost":"h","obxAccessKey":"ak","logintime":"t"})"},
        {"in", typeid(InSubMsgModel), R"({"s":2,"t":9,"v":"x","ak":"a","sk":"b","h":"c"})",
         R"({"s":2,"t":3,"v":"ios-1.0.0"})"},
        {"server_msg", typeid(ServerMsgSubMsgModel), R"({"code":5,"msg":"m","type":"kick"})",
         R"({"code":5,"msgtext":"m","type":"kick"})"},
        {"failure", typeid(FailureSubMsgModel), R"({"code":"105","msg":7,"type":"chat_message"})",
         R"({"code":105,"msg":"7","type":"chat_message"})"},
        {"chat", typeid(ChatSubMsgModel), R"({"msgtext":{"D":"hi","f":"x"},"t":"2"})",
         R"({"msgtext":{"D":"hi"},"t":2})"},
        {"send_web_msg", typeid(SendWebMsgSubMsgModel),
         R"({"pid":3,"msgtext":{"D":"a"},"kind":1,"duration":0,"chatinfo":{"pid":9},"keyWordPrompt":"k"})",
         R"({"pid":3,"msgtext":{"D":"a"},"kind":1,"chatinfo":{"pid":"9"}})"},
        {"send_sts_msg", typeid(SendStsMsgSubMsgModel), R"({"msg":{"D":"x","r":"r1"}})",
         R"({"msg":{"d":"x","r":"r1"}})"},
        {"chat_leave_msg", typeid(LeaveMessageSubMsgModel), R"({"type":"text","content":"c"})",
         R"({"type":"text","content":"c","mt":1})"},
        {"single_notice", typeid(SingleNoticeSubMsgModel),
         R"({"createdTime":"2020","noticeId":4,"summary":"s","title":"t","nType":2})",
         R"({"createdTime":"2020","noticeId":4,"outNoticeId":0,"summary":"s","title":"t","type":0,"nType":2})"},
        {"vender_order_msg", typeid(VendorOrderMsgSubMsgModel),
         R"({"content":"c","message_id":"m1","venderid":"v","time":"t","nType":"3"})",
         R"({"content":"c","message_id":"m1","venderid":"v","time":"t","type":0,"nType":3})"},
        {"unified_notice_message", typeid(UnifiedNoticeMessageSubMsgModel),
         R"({"title":"t","content":"c","source":1,"type":2,"nType":3})",
         R"({"title":"t","content":"c","source":1,"type":2,"nType":3})"},
        {"transfer_old_msg", typeid(TransferOldMsgSubMsgModel),
         R"([{"channel":1,"content":"c","sender":"s","servicesend":"true","kind":2,"duration":3}])",
         R"([{"channel":1,"content":"c","sender":"s","servicesend":true,"kind":2,"duration":3}])"},
        {"evaluate_request", typeid(EvaluateRequestSubMsgModel),
         R"({"msg":"m","customer":"c","code":4,"appId":"a"})", R"({"msg":"m","customer":"c","appId":"a"})"},
        {"msg_read_ack", typeid(MsgReadRecvAckSubMsgModel), R"([{"send":"p1","mid":"12","app":"a1"}])",
         R"([{"sender":"p1","app":"a1","mid":12}])"},
        {"msg_receive_ack", typeid(MsgReadRecvAckSubMsgModel), R"([{"send":"p2","mid":3}])",
         R"([{"sender":"p2","mid":3}])"},
        {"transfer_request_qw", typeid(TransferRequestQwSubMsgModel),
         R"([{"groupId":1,"groupName":"g","status":2,"workTime":"w"}])",
         R"([{"groupId":1,"groupName":"g","status":2,"workTime":"w"}])"},
        {"shop_message_ack", typeid(ShopMessageAckSubMsgModel),
         R"({"datetime":"d","type":"client_heartbeat","mid":"7"})",
         R"({"datetime":"d","type":"client_heartbeat","mid":7})"},
        {"push_into_blacklist", typeid(PushIntoBlacklistModel), R"({"pin":"p","nickname":"n","app":"a"})",
         R"({"pin":"p","nickname":"n","app":"a"})"},
        {"check_aid", typeid(CheckAidSubMsgModel), R"({"code":1,"aid":"x"})", R"({"code":1,"aid":"x"})"},
        {"org", typeid(OrgSubMsgModel),
         R"([{"groupid":1,"groupname":"g","group":[{"groupid":2,"users":[{"id":5,"pin":"u"}]}]}])",
         R"([{"groupid":1,"groupname":"g","group":[{"groupid":2,"group":[],"users":[{"id":5,"pin":"u"}]}],"users":[]}])"},
        {"all_black_list", typeid(AllBlackListSubMsgModel), R"([{"nickname":"n","pin":"p","app":"a"}])",
         R"([{"nickname":"n","pin":"p","app":"a"}])"},
        {"broadcast", typeid(BroadcastSubMsgModel),
         R"({"uid":"u","type":1,"app":"a","ec":1,"ct":2,"inf":"2"})",
         R"({"uid":"u","type":1,"wpre":0,"app":"a","ec":1,"ct":2,"inf":2})"},
        {"status_sub", typeid(StatusSubSubMsgModel), R"([{"uid":"u","app":"a","ec":1,"inf":"1"}])",
         R"([{"uid":"u","app":"a"}])"},
        {"chat_message", typeid(ChatMessageSubMsgModel),
         R"({"type":"image","url":"u","width":"10","height":20,"thumbnail":"t","chatinfo":{"groupId":"7","pid":100}})",
         R"({"type":"image","url":"u","width":10,"height":20,"thumbnail":"t","mt":1,"chatinfo":{"groupId":7,"pid":"100"}})"},
        {"staff_message", typeid(StaffMessageSubMsgModel),
         R"({"type":"link","url":"u","title":"t","desc":"d","keyWordPrompt":"k"})",
         R"({"type":"link","url":"u","title":"t","desc":"d","mt":1})"},
        {"leave_msg", typeid(LeaveMessageSubMsgModel),
         R"({"type":"voice","url":"u","duration":5,"format":"amr"})",
         R"({"type":"voice","url":"u","duration":5,"format":"amr","mt":1})"},
        {"org_new", typeid(Org_new_down),
         R"({"groupType":"t","groupid":3,"groupname":"g","users":[{"pin":"p"}],"group":[],"version":"9"})",
         R"({"groupType":"t","groupid":3,"groupname":"g","users":[{"pin":"p"}],"group":[],"version":9})"},
        {"status", typeid(StatusSubMsgModel), R"([{"app":"a","pin":"p","ct":"pc","status":"1"}])",
         R"([{"app":"a","pin":"p"}])"},
        {"get_waiter_info", typeid(GetWaiterInfoSubMsgModel),
         R"({"mallId":"123","mallType":1,"mallName":"m","level":2})",
         R"({"mallId":123,"mallType":1,"mallName":"m","level":2})"},
        {"get_user_info", typeid(GetUserInfo), R"({"verified":1,"profile":{"nickname":"n"}})",
         R"({"verified":1,"profile":{"nickname":"n"}})"},
        {"ack", typeid(ACKSubModel), R"({"type":"chat_message"})", R"({"type":"chat_message"})"},
        // The request's texts are what a search writes; the results are checked below.
        {"search", typeid(SearchSubMsgModel), R"([{"username":"u","uid":"x","orgId":"12"}])", R"({})"},
        {"set_customer_starred_flag", typeid(Set_Customer_Flag_Down), R"({"appId":"a","pin":"p","status":1})",
         R"({"appId":"a","pin":"p","status":1,"resultCode":0})"},
        {"filter_key_word", typeid(SubFilterKeyWordModelDown), R"({"content":["a","b"]})",
         R"({"content":["a","b"]})"},
        {"chat_session_log", typeid(ChatSessionLog_Down), R"([{"message":{}}])", R"([{"message":{}}])"},
        {"get_sys_setting", typeid(GetSysSetting_Down), R"({"name":"msg_setting","val":"{}"})",
         R"({"name":"msg_setting","val":"{}"})"},
        {"chat_get_transfer_group", typeid(ChatGetTransferGroup_Down), R"([{"name":"g","id":1}])",
         R"([{"name":"g","id":1}])"},
        {"chat_transfer_in", typeid(ChatTransferIn),
         R"({"customer":"c","appId":"a","waiter":"w","reason":"r"})",
         R"({"customer":"c","appId":"a","waiter":"w","reason":"r"})"},
        {"chat_transfer_result", typeid(ChatTransferResult),
         R"({"code":"3","msg":"m","customer":"c","appId":"a"})",
         R"({"code":3,"msg":"m","customer":"c","appId":"a"})"},
        {"get_notice_type", typeid(GetNoticeType), R"([{"type":1}])", R"([{"type":1}])"},
        {"chat_invite_evaluate", typeid(EvaluateRequestSubMsgModel),
         R"({"msg":"m","customer":"c","appId":"a"})", R"({"msg":"m","customer":"c","appId":"a"})"},
        {"get_card", typeid(GetCard_Down), R"({"pin":"p","app":"a","sex":"2","nickname":"n"})",
         R"([{"pin":"p","app":"a","sex":2,"nickname":"n","grade":0,"country":0,"province":0}])"},
        {"get_customer_starred_flag", typeid(GetCustomerFlag_Down), R"([{"appId":"a","pin":"p","status":1}])",
         R"([{"appId":"a","pin":"p","status":1}])"},
        {"get_new_notice_type", typeid(GetSysMsgType_Down),
         R"({"isLastVersion":true,"dataVersion":"v","data":[]})",
         R"({"isLastVersion":true,"dataVersion":"v","data":[]})"},
    };
    // Adding or removing a row means changing this number too, so a type can't drop out of the
    // table unnoticed.
    EXPECT_EQ(std::size(rows), 44u);
    for (const Row& row : rows) {
        // Starting from a QByteArray makes + join bytes, since two plain char pointers can't be
        // added. The body goes in without quotes because it is JSON already: the ack row gives
        // {"type":"ack","body":{"type":"chat_message"}}.
        const QByteArray line = QByteArray(R"({"type":")") + row.type + R"(","body":)" + row.body + "}";
        const auto m = MessageModel::fromLine(line);
        // The next line dereferences the pointer, so a type without a body ends the whole test
        // here and later rows don't run. The two checks below only record a failure and let the
        // loop go on.
        ASSERT_TRUE(m->subMsgModel) << row.type;
        // typeid on a reference to a polymorphic base gives the class of the object itself; on the
        // shared pointer it would give the pointer's type.
        const SubMessageModel& body = *m->subMsgModel;
        // An exact match: a class derived from the expected one fails too.
        EXPECT_EQ(std::type_index(typeid(body)), row.cls) << row.type;
        // Compares the whole value, so a missing key, an extra key, a changed array order or a
        // number written as text each fail the row.
        EXPECT_EQ(body.deserialize(), json(row.written)) << row.type;
    }
}

// Bodies the client only sends: each written from its fields, and read back by the same table.
TEST(BodyTypes, OutgoingBodiesWriteTheirKeys) {
    // Set before auth is built, because a fresh body already holds its clientType, as the
    // AuthSubMsgModel() check below shows: "mvk_ios" comes with true, "pop_ios" with false.
    MessageModel::isYqWaiter(true);
    AuthSubMsgModel auth;
    auth.token = "T";
    auth.presence = "chat";
    auth.dvc = "device";
    auth.clientVersion = "2.0";
    // clientType, clientKind and os are not assigned above, so the body supplies them itself.
    // versionCheck is not among the keys until it is set.
    EXPECT_EQ(auth.deserialize(),
              json(R"({"token":"T","clientVersion":"2.0","clientType":"mvk_ios",)"
                   R"("clientKind":"waiter","presence":"chat","os":"ios","dvc":"device"})"));
    auth.versionCheck = true;
    EXPECT_EQ(auth.deserialize().toObject().value("versionCheck"), QJsonValue(true));
    // The flag outlives this test, so it goes back to false for whatever runs next in the process.
    // The checks before it are EXPECTs, which don't return early when they fail.
    MessageModel::isYqWaiter(false);
    EXPECT_EQ(AuthSubMsgModel().clientType, "pop_ios");

    // A token that was not set leaves its key out, so the body is {} and not an "apns_token" with
    // empty text.
    SetApnsTokenSubMsgModel apns;
    EXPECT_EQ(apns.deserialize(), json("{}"));
    apns.apnsToken = "tok";
    EXPECT_EQ(apns.deserialize(), json(R"({"apns_token":"tok"})"));

    // Unlike the token above, this bool is written in its starting state, as false.
    SetPushApnsSubMsgModel push;
    EXPECT_EQ(push.deserialize(), json(R"({"push_apns":false})"));

    // The starting 0 is likewise written as a value.
    WaiterStatusSwitchSubMsgModel presence;
    EXPECT_EQ(presence.deserialize(), json(R"({"s":0})"));

    Org_new_up org;
    org.param = 1;
    org.paramtype = "ById";
    org.pagesize = 200;
    // Page 0 is written like another number, while send_web_msg in the table leaves out a duration
    // of 0. Whether zero counts as "not there" is a rule of the single field, not of the bodies in
    // general.
    org.pagenum = 0;
    org.order = "ByTimeDesc";
    EXPECT_EQ(org.deserialize(),
              json(R"({"param":1,"paramtype":"ById","pagesize":200,"pagenum":0,"order":"ByTimeDesc"})"));

    ChatSessionLog_UP log;
    // The field is text, so the JSON holds "true" in quotes; a JSON true would not compare equal.
    log.lastMsg = "true";
    EXPECT_EQ(log.deserialize(), json(R"({"lastMsg":"true"})"));

    ChatTransferGroup toGroup;
    toGroup.customer = "c";
    toGroup.cappId = "a";
    EXPECT_EQ(toGroup.deserialize(), json(R"({"customer":"c","cappId":"a"})")); // no group id given
    // Once assigned, the id appears as a number beside the two texts.
    toGroup.groupId = 4;
    EXPECT_EQ(toGroup.deserialize().toObject().value("groupId"), QJsonValue(4));

    // The key is "toGroupId" here but "groupId" in ChatTransferGroup, so the two bodies can't
    // stand in for each other.
    ChatTransferGroup_Up toGroupUp;
    toGroupUp.toGroupId = 4;
    EXPECT_EQ(toGroupUp.deserialize(), json(R"({"toGroupId":4})"));

    ChatTransferPartern toMate;
    toMate.waiter = "w";
    toMate.reason = "r";
    EXPECT_EQ(toMate.deserialize(), json(R"({"waiter":"w","reason":"r"})"));

    // With the same customer and cappId this writes the same JSON as ChatTransferGroup without a
    // group id, so the body alone doesn't tell the two requests apart.
    ChatGetTransferGroup_Up groups;
    groups.customer = "c";
    groups.cappId = "a";
    EXPECT_EQ(groups.deserialize(), json(R"({"customer":"c","cappId":"a"})"));

    GetSysMsgType_Up types;
    types.dataVersion = "v3";
    EXPECT_EQ(types.deserialize(), json(R"({"dataVersion":"v3"})"));
    // The request carries the name alone, while GetSysSetting_Down in the table holds "val" as
    // well.
    GetSysSetting_Up setting;
    setting.name = "msg_setting";
    EXPECT_EQ(setting.deserialize(), json(R"({"name":"msg_setting"})"));
    SubFilterKeyWordModelUp filter;
    filter.name = "Url_Shield_Lib";
    EXPECT_EQ(filter.deserialize(), json(R"({"name":"Url_Shield_Lib"})"));

    // Writes three keys; Set_Customer_Flag_Down in the table also writes a "resultCode", 0 when
    // none came in.
    Set_Customer_Flag_Up flag;
    flag.appId = "a";
    flag.pin = "p";
    flag.status = 2;
    EXPECT_EQ(flag.deserialize(), json(R"({"appId":"a","pin":"p","status":2})"));

    GetCustomerFlag_Up flags;
    // The braces fill pin first and the app id second; both are texts, so swapping them would
    // still compile. The empty app id of the second item leaves its key out, and the body is a
    // bare array without an object around it.
    flags.Customers = {CustomerItem{"p1", "a1"}, CustomerItem{"p2", ""}};
    EXPECT_EQ(flags.deserialize(), json(R"([{"pin":"p1","appId":"a1"},{"pin":"p2"}])"));

    // The same class is read in the table, where a nickname is given. Here it is unset, so its key
    // is missing.
    PushIntoBlacklistModel black;
    black.pin = "p";
    black.app = "a";
    EXPECT_EQ(black.deserialize(), json(R"({"pin":"p","app":"a"})"));

    // Results read into this class don't fill these three texts, which is why the search row of
    // the table writes {}. The keyword is outside ASCII and reaches QString as UTF-8, so the
    // source file has to stay in that encoding.
    SearchSubMsgModel search;
    search.app = "vu.ruvozi";
    search.keyword = "张";
    search.venderId = "88";
    EXPECT_EQ(search.deserialize(), json(R"({"app":"vu.ruvozi","keyword":"张","venderId":"88"})"));

    // With no users the body is an empty array, not an empty object.
    StatusSubMsgModel status;
    EXPECT_EQ(status.deserialize(), json("[]"));
    // The four texts are app, pin, ct and status in that order. Only the first two are written, as
    // in the status row of the table.
    status.users = {StatusUserItem{"a", "p", "pc", "1"}};
    EXPECT_EQ(status.deserialize(), json(R"([{"app":"a","pin":"p"}])"));
}
