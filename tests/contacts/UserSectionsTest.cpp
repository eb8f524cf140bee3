// The local search of the stored-user lists, on a prepared list.
#include "viewController/Contacts/UserSections.h"

#include <gtest/gtest.h>

namespace {

TEST(UserSearchIndexTest, TheTextIsAPatternOverTheNickAndItsPinyinInitials) {
    std::vector<UserDB> users;
    for (const char* nick : {"张三", "Li Lei", "王五", "bob_01"}) {
        UserDB user;
        user.nick = QString::fromUtf8(nick);
        users.push_back(user);
    }
    const UserSections::SearchIndex index(users);
    const struct {
        const char* text;
        std::vector<size_t> found;
    } cases[] = {
        {"zs", {0}},                  // the initials of 张三
        {"ZS", {0}},                  // whatever the case
        {"张", {0}},                  // the characters themselves
        {"ww$", {2}},                 // the initials close the text
        {"l|z", {0, 1}},              // in the list's order
        {"b.b_\\d+", {3}}, {"(", {}}, // does not compile: nobody
        {"xyz", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(index.search(QString::fromUtf8(c.text)), c.found) << c.text;
    }
}

} // namespace
