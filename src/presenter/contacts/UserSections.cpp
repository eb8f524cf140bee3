/*
 * Sorts users into lettered sections and searches them by nickname with a regular expression.
 * sections() gives each user a key from sectionKey(), groups by it, then orders the sections and
 * the users inside them. For a search, SearchIndex prepares one text per user and returns
 * positions, which the static search() turns back into users.
 */
#include "presenter/contacts/UserSections.h"

#include "Utility/PingYinHandler.h"
#include "platform/log/Log.h"

#include <unicode/regex.h>

#include <algorithm>
#include <memory>

namespace {

// Steps of ICU's match engine one user's match may take (about a few milliseconds).
constexpr int32_t kMatchTimeLimit = 20;

icu::UnicodeString unicode(const QString& s) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), static_cast<int32_t>(s.size()));
}

// Orders by presence upwards but puts 0 last, so 3, 0, 1 becomes 1, 3, 0. Equal presence falls
// back to the nickname.
bool before(const UserDB& a, const UserDB& b) {
    const qint64 pa = a.presence.value_or(0);
    const qint64 pb = b.presence.value_or(0);
    if (pa == pb) {
        return a.nick.value_or(QString()) < b.nick.value_or(QString());
    }
    if (pa == 0) {
        return false;
    }
    if (pb == 0) {
        return true;
    }
    return pa < pb;
}

} // namespace

QString UserSections::sectionKey(const UserDB& user, NamelessBy nameless) {
    const QString nick = user.nick.value_or(QString());
    const QString pin = nameless == NamelessBy::Pin ? user.pin.value_or(QString())
                                                    : user.rawPin.value_or(user.pin.value_or(QString()));
    const QString source = nick.isEmpty() ? pin : nick;
    if (source.isEmpty()) {
        return QStringLiteral("#");
    }
    // If getPinYin() turns the first character into "zhang", the key is "Z". An empty result, a
    // digit or a symbol ends up under "#".
    const QString initial = PingYinHandler::getPinYin(source.left(1)).toUpper();
    const QChar first = initial.isEmpty() ? QChar() : initial.at(0);
    return first.unicode() >= 'A' && first.unicode() <= 'Z' ? QString(first) : QStringLiteral("#");
}

QList<UserSections::Section> UserSections::sections(const std::vector<UserDB>& users, NamelessBy nameless) {
    QList<Section> out;
    for (const UserDB& user : users) {
        const QString key = sectionKey(user, nameless);
        auto it = std::find_if(out.begin(), out.end(), [&](const Section& s) { return s.indexKey == key; });
        if (it == out.end()) {
            out.append(Section{key, {}});
            // append() may move the elements, so the iterator is taken anew.
            it = out.end() - 1;
        }
        it->keyArray.push_back(user);
    }
    std::sort(out.begin(), out.end(), [](const Section& a, const Section& b) {
        // "#" goes after the letters. Comparing "#" with itself must give false, as std::sort
        // requires.
        if (a.indexKey == QLatin1String("#") || b.indexKey == QLatin1String("#")) {
            return b.indexKey == QLatin1String("#") && a.indexKey != QLatin1String("#");
        }
        return a.indexKey < b.indexKey;
    });
    for (Section& section : out) {
        // Stable, so users equal in presence and nickname keep their incoming order.
        std::stable_sort(section.keyArray.begin(), section.keyArray.end(), before);
    }
    return out;
}

UserSections::SearchIndex::SearchIndex(std::vector<UserDB> users) : users_(std::move(users)) {
    subjects_.reserve(users_.size());
    for (const UserDB& user : users_) {
        const QString nick = user.nick.value_or(QString());
        // Nickname and pinyin share one text, so a pattern can match either.
        subjects_.push_back(nick + PingYinHandler::getPinYin(nick));
    }
}

std::vector<size_t> UserSections::SearchIndex::search(const QString& text) const {
    std::vector<size_t> found;
    UParseError parseError;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::RegexPattern> pattern(
        icu::RegexPattern::compile(unicode(text), 0, parseError, status));
    if (U_FAILURE(status)) {
        Log::info(QStringLiteral("search: the pattern does not compile"));
        return found;
    }
    const std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
    if (U_FAILURE(status)) {
        return found;
    }
    matcher->setTimeLimit(kMatchTimeLimit, status);
    for (size_t i = 0; i < subjects_.size(); ++i) {
        // Read in place: the prepared text is not copied.
        const icu::UnicodeString subject(false, reinterpret_cast<const UChar*>(subjects_[i].utf16()),
                                         static_cast<int32_t>(subjects_[i].size()));
        // ICU calls do nothing when handed a failed status; resetting it keeps one user's error
        // from spoiling the rest.
        status = U_ZERO_ERROR;
        // The matcher refers to subject without copying it, so it must be reset before each
        // find().
        matcher->reset(subject);
        const bool hit = matcher->find(status);
        if (status == U_REGEX_TIME_OUT) {
            Log::info(QStringLiteral("search: the pattern is too slow; no result"));
            // Drops the hits gathered so far, so a partial list is not taken for a full one.
            return {};
        }
        if (U_SUCCESS(status) && hit) {
            found.push_back(i);
        }
    }
    return found;
}

std::vector<UserDB> UserSections::search(const std::vector<UserDB>& users, const QString& text) {
    std::vector<UserDB> found;
    for (const size_t i : SearchIndex(users).search(text)) {
        // The index holds a copy of users in the same order, so its positions fit here too.
        found.push_back(users[i]);
    }
    return found;
}
