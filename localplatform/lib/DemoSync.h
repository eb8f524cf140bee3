#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class MessageServer;

// The demo shop's synchronised data as the message server hands it out: the
// notice-type table, the filter words, the blacklist, profile changes and,
// through DemoTransfer, the answers about chat transfers.
class DemoSync {
public:
    static constexpr const char* kNoticeTypesVersion = "demo-3";
    // The refusal of a "push_into_blacklist" for a pin of an application already on the list.
    static constexpr const char* kAlreadyBlack = "该用户已在黑名单中";

    // Answers "get_new_notice_type" (the table unless the client names the
    // current version), "filter_key_word", "all_black_list",
    // "push_into_blacklist" (the pin joins the blacklist, the answer repeats
    // the entry, and the list is then pushed to the client as a new
    // "all_black_list"; a pin already listed is refused), "set_user_info" and
    // the transfer requests of DemoTransfer. The notice groups' pictures are
    // served under pictureBase when one is given.
    static void install(MessageServer& server, const QString& pictureBase = QString());

    // The notice types: shop notices (1), orders (2) and unified notices (3),
    // their pictures under pictureBase ("/img/notice_*.png"), or at a shop
    // host of their own without one.
    static QJsonArray noticeTypes(const QString& pictureBase = QString());
    static QJsonArray filterWords();
    // The blacklist entries as the server lists them ("pin", "nickname", "app").
    static QJsonArray blacklist();
    // An "all_black_list" message as the server pushes it after a change.
    static QJsonObject blacklistPush(const QJsonArray& list);
};
