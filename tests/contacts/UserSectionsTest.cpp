// The stored-user lists' sections and local search, on prepared lists.
#include "presenter/contacts/UserSections.h"

#include <gtest/gtest.h>

namespace {

UserDB user(const char* nick, qint64 presence = 1, const char* rawPin = "", const char* app = "waimai") {
    UserDB u;
    u.nick = QString::fromUtf8(nick);
    u.presence = presence;
    u.rawPin = QString::fromUtf8(rawPin);
    u.appID = QString::fromUtf8(app);
    u.pin = u.appID.value() + u.rawPin.value();
    return u;
}

TEST(UserSearchIndexTest, TheTextIsACaseSensitivePatternOverTheNickAndItsPinyinInitials) {
    std::vector<UserDB> users;
    for (const char* nick : {"张三", "Li Lei", "王五", "bob_01", "客服"}) {
        users.push_back(user(nick));
    }
    const UserSections::SearchIndex index(users);
    const struct {
        const char* text;
        std::vector<size_t> found;
    } cases[] = {
        {"zs", {0}},                  // the initials of 张三
        {"ZS", {}},                   // initials are lower case, and case counts
        {"k", {4}},                   // 客服's initials are "kf"
        {"K", {}},                    // ... so "K" finds none of them
        {"张", {0}},                  // the characters themselves
        {"ww$", {2}},                 // the initials close the text
        {"L|z", {0, 1}},              // in the list's order
        {"l", {}},                    // "Li Lei" holds no lower-case l
        {"^b", {3}},                  // the text starts with the nick
        {"^z", {}},                   // ... not with the initials
        {"b.b_\\d+", {3}}, {"(", {}}, // does not compile: nobody
        {"xyz", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(index.search(QString::fromUtf8(c.text)), c.found) << c.text;
    }
}

// The sections' titles and each section's nicks, in order.
QStringList shown(const QList<UserSections::Section>& sections) {
    QStringList out;
    for (const auto& section : sections) {
        QStringList nicks;
        for (const UserDB& u : section.keyArray) {
            nicks << (u.nick->isEmpty() ? u.pin.value_or(QString()) : *u.nick);
        }
        out << section.indexKey + QLatin1Char(':') + nicks.join(QLatin1Char(','));
    }
    return out;
}

TEST(UserSectionsTest, LettersInOrderThenHashOnlineFirstOfflineLastEqualPresenceByNick) {
    const std::vector<UserDB> users = {
        user("7号", 1),      // a digit: "#"
        user("bob", 0),      // offline: last of B, whatever its nick
        user("白云", 2),     // busy: after the online
        user("北风", 1),     // online: first
        user("bill", 1),     // equal presence: by nick ("bill" before "北风")
        user("阿强", 6),     // A
        user("_x", 1),       // "#"
        user("", 1, "Carl"), // no nick: filed by the raw pin
    };
    EXPECT_EQ(shown(UserSections::sections(users)),
              QStringList({"A:阿强", "B:bill,北风,白云,bob", "C:waimaiCarl", "#:7号,_x"}));
}

TEST(UserSectionsTest, AUserWithoutNickIsFiledByTheRawPinOrByTheKey) {
    const UserDB nameless = user("", 1, "zed", "app");
    const struct {
        UserSections::NamelessBy by;
        const char* key;
    } cases[] = {{UserSections::NamelessBy::RawPin, "Z"}, {UserSections::NamelessBy::Pin, "A"}};
    for (const auto& c : cases) {
        EXPECT_EQ(UserSections::sectionKey(nameless, c.by), QString::fromUtf8(c.key));
    }
}

} // namespace
