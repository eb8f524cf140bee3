#pragma once

#include "DBModel/UserDB.h"

#include <QList>
#include <QString>

#include <vector>

// The stored-user lists' shared rules: A-Z sections by the pinyin initial of
// the name (then "#"), online first within a section, and the local search
// that reads the typed text as a regular expression, case-sensitively: the
// pinyin initials are lower case, so "k" finds the initials of "客服" and "K"
// does not.
namespace UserSections {

struct Section {
    QString indexKey;
    std::vector<UserDB> keyArray;
};

// Which pin files a user without a nick: the colleague list uses the raw pin,
// the blacklist the key (so its application id's first letter).
enum class NamelessBy { RawPin, Pin };

// "A" to "Z" by the first unit of the nick (a pin when it has none), else "#".
QString sectionKey(const UserDB& user, NamelessBy nameless = NamelessBy::RawPin);
// Sections A to Z then "#"; within one, presence 1 first, offline last, equal presence by nick.
QList<Section> sections(const std::vector<UserDB>& users, NamelessBy nameless = NamelessBy::RawPin);
// The local search over one list of users, prepared once for the list so that
// each keystroke costs the matching alone: the users whose nick followed by its
// pinyin initials matches the text as an ICU regular expression with its
// default options (case-sensitive), in the list's order. A pattern that does not compile, or
// that runs past its time limit, finds nobody.
class SearchIndex {
public:
    SearchIndex() = default;
    explicit SearchIndex(std::vector<UserDB> users);

    // The positions in users() of the users found (a list shows only the rows in view).
    std::vector<size_t> search(const QString& text) const;
    const std::vector<UserDB>& users() const { return users_; }

private:
    std::vector<UserDB> users_;
    std::vector<QString> subjects_; // nick followed by its pinyin initials, one per user
};

// The same search over a list prepared for this one search.
std::vector<UserDB> search(const std::vector<UserDB>& users, const QString& text);

} // namespace UserSections
