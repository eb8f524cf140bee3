// The local search of the contact lists per keystroke over 5 000 users, as the
// screens run it (a UserSections::SearchIndex prepared when the list changes,
// then searched per keystroke: the typed text as an ICU pattern with its default
// options, case-sensitive as the screens read it, over each nick
// followed by its pinyin initials), against matching the same compiled pattern
// over the same texts in a bare loop, in the same run.
#include "BenchRun.h"
#include "Utility/PingYinHandler.h"
#include "presenter/contacts/UserSections.h"

#include <unicode/regex.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const int kUsers = benchrun::pick(5000, 200);
const int kRounds = benchrun::pick(7, 1);
const int kRepeats = benchrun::pick(10, 1);

const char16_t* const kSurnames[] = {u"张", u"王", u"李", u"赵", u"陈", u"刘", u"杨", u"黄", u"周", u"吴"};
const char16_t* const kGiven[] = {u"小明", u"晓红",  u"建国", u"丽", u"伟",
                                  u"芳",   u"Kevin", u"Amy",  u"磊", u"静"};

std::vector<UserDB> makeUsers() {
    std::vector<UserDB> users;
    users.reserve(kUsers);
    for (int i = 0; i < kUsers; ++i) {
        UserDB user;
        user.rawPin = QStringLiteral("mate%1").arg(i);
        user.appID = QStringLiteral("vu.ruvozi");
        user.pin = user.appID.value() + user.rawPin.value();
        user.nick = QString::fromUtf16(kSurnames[i % 10]) + QString::fromUtf16(kGiven[(i / 10) % 10]) +
                    QString::number(i);
        user.presence = i % 3;
        users.push_back(user);
    }
    return users;
}

icu::UnicodeString unicode(const QString& s) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), static_cast<int32_t>(s.size()));
}

// What an agent types, one keystroke at a time: Latin initials, then Chinese.
const QStringList& keystrokes() {
    static const QStringList texts{
        QStringLiteral("z"),  QStringLiteral("zx"),   QStringLiteral("zxm"),    QStringLiteral("zxm1"),
        QStringLiteral("张"), QStringLiteral("张小"), QStringLiteral("张小明"), QStringLiteral("张小明4"),
        QStringLiteral("k"),  QStringLiteral("ke")};
    return texts;
}

// Seconds per keystroke through the screens' search, and the users found in all.
double screenPath(const UserSections::SearchIndex& index, size_t& found) {
    found = 0;
    const auto start = Clock::now();
    for (int r = 0; r < kRepeats; ++r) {
        for (const QString& text : keystrokes()) {
            found += index.search(text).size();
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / (kRepeats * keystrokes().size());
}

// Seconds per keystroke matching the compiled patterns over the prepared texts.
double barePath(const std::vector<icu::UnicodeString>& subjects,
                const std::vector<std::unique_ptr<icu::RegexMatcher>>& matchers, size_t& found) {
    found = 0;
    const auto start = Clock::now();
    for (int r = 0; r < kRepeats; ++r) {
        for (const auto& matcher : matchers) {
            for (const icu::UnicodeString& subject : subjects) {
                UErrorCode status = U_ZERO_ERROR;
                matcher->reset(subject);
                if (matcher->find(status) && U_SUCCESS(status)) {
                    ++found;
                }
            }
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / (kRepeats * keystrokes().size());
}

} // namespace

int main() {
    try {
        const std::vector<UserDB> users = makeUsers();
        const auto prepared = Clock::now();
        const UserSections::SearchIndex index(users);
        const double prepare = std::chrono::duration<double>(Clock::now() - prepared).count();
        std::vector<icu::UnicodeString> subjects;
        for (const UserDB& user : users) {
            const QString nick = user.nick.value_or(QString());
            subjects.push_back(unicode(nick + PingYinHandler::getPinYin(nick)));
        }
        std::vector<std::unique_ptr<icu::RegexPattern>> patterns;
        std::vector<std::unique_ptr<icu::RegexMatcher>> matchers;
        for (const QString& text : keystrokes()) {
            UParseError parseError;
            UErrorCode status = U_ZERO_ERROR;
            patterns.emplace_back(icu::RegexPattern::compile(unicode(text), 0, parseError, status));
            matchers.emplace_back(patterns.back()->matcher(status));
            if (U_FAILURE(status)) {
                throw std::runtime_error("a pattern does not compile");
            }
        }
        double screenBest = 1e9;
        double bareBest = 1e9;
        size_t screenFound = 0;
        size_t bareFound = 0;
        for (int round = 0; round < kRounds; ++round) {
            screenBest = std::min(screenBest, screenPath(index, screenFound));
            bareBest = std::min(bareBest, barePath(subjects, matchers, bareFound));
        }
        if (screenFound != bareFound || screenFound == 0) {
            throw std::runtime_error("the two paths found different users");
        }
        std::printf("local contact search per keystroke over %d users: %.1f us through the screens' search, "
                    "%.1f us matching alone (%zu found per round); the list prepared once in %.1f us\n",
                    kUsers, screenBest * 1e6, bareBest * 1e6, screenFound / kRepeats, prepare * 1e6);
        // Higher is better: the bare loop's time over the screens' (1 would cost nothing beyond matching).
        std::printf("RESULT contact_search_keystroke ratio=%.3f target=0.5 value=%.1f unit=us\n",
                    bareBest / screenBest, screenBest * 1e6);
    } catch (const std::exception& e) {
        std::printf("benchmark failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
