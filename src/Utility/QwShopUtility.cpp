/*
 * Plays short sounds with a minimum gap between them, converts a time to minutes and checks user
 * input against patterns. Alerts and other sounds run through the same routine, each with its own
 * gap state that lives as long as the program. The validators all go through match(), which
 * compiles the pattern with ICU on each call and accepts only a text that matches as a whole.
 */
#include "Utility/QwShopUtility.h"

#include "platform/dispatch/Clock.h"
#include "platform/log/Log.h"
#include "platform/media/AlertSound.h"

#include <QFile>
#include <QStringList>

#include <unicode/regex.h>

#include <algorithm>
#include <memory>

// Stands outside any namespace because Q_INIT_RESOURCE declares the resource function at its point
// of use and would otherwise look for it in that namespace.
static void initSoundResources() {
    Q_INIT_RESOURCE(QwShopUtility);
}

namespace {

// One sound operation's state: when it last accepted a call and the sound it last created.
struct SoundGap {
    double lastAccepted = 0;
    std::shared_ptr<AlertSound> remembered;
};

constexpr double minimumGapSeconds = 1.5;

// After a call accepted at 100.0 s, one at 101.4 is refused and one at 101.5 passes. The initial 0
// lets the first call through.
bool gapGone(const SoundGap& gap) {
    const double now = Clock::instance().now().toMSecsSinceEpoch() / 1000.0;
    return now - gap.lastAccepted >= minimumGapSeconds;
}

bool playWithGap(SoundGap& gap, const QString& name, const QString& type) {
    if (!gapGone(gap)) {
        return false;
    }
    // Recorded before the file is looked up, so an accepted call starts a new gap even when no
    // sound comes out.
    gap.lastAccepted = Clock::instance().now().toMSecsSinceEpoch() / 1000.0;
    // A function-local static, so the resources are registered once, before the first lookup.
    static const bool resourcesReady = (initSoundResources(), true);
    Q_UNUSED(resourcesReady);
    const QString path = QStringLiteral(":/sounds/%1.%2").arg(name, type);
    // A name without a file leaves the remembered sound in place, and that one plays again. A file
    // that can't be loaded clears it.
    if (QFile::exists(path)) {
        gap.remembered = AlertSound::create(path);
        if (!gap.remembered) {
            return false;
        }
    }
    if (gap.remembered) {
        gap.remembered->play();
    }
    // Means the call was accepted; with no sound remembered, nothing was played.
    return true;
}

// Separate from soundGap(), so an alert doesn't hold back a sound.
SoundGap& alertGap() {
    static SoundGap gap;
    return gap;
}

SoundGap& soundGap() {
    static SoundGap gap;
    return gap;
}

// Symbols a password may hold.
const QString symbols = QStringLiteral(R"re([-\\`=\[\];',./~!@#$%^&*()_+|{}:"<>?])re");

} // namespace

bool QwShopUtility::playAlert(const QString& name, const QString& type) {
    return playWithGap(alertGap(), name, type);
}

bool QwShopUtility::playSound(const QString& name, const QString& type) {
    return playWithGap(soundGap(), name, type);
}

// Only asks: the gap is not restarted, so a following playAlert can still be accepted.
bool QwShopUtility::canPlayAlert() {
    return gapGone(alertGap());
}

bool QwShopUtility::canPlaySound() {
    return gapGone(soundGap());
}

bool QwShopUtility::playShark() {
    AlertSound::vibrate();
    return true;
}

// Minutes since local midnight: 08:30 gives 510. An invalid date gives 0, the same as midnight.
int QwShopUtility::hourAndMinituesDatetoMinitues(const QDateTime& date) {
    if (!date.isValid()) {
        return 0;
    }
    const QTime time = date.toLocalTime().time();
    return time.hour() * 60 + time.minute();
}

bool QwShopUtility::match(const QString& text, const QString& regex) {
    const auto unicode = [](const QString& s) {
        return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), static_cast<int32_t>(s.size()));
    };
    // Compiled step by step: ICU's one-call RegexPattern::matches crashes on a pattern that does not compile.
    UParseError parseError;
    UErrorCode status = U_ZERO_ERROR;
    bool result = false;
    const std::unique_ptr<icu::RegexPattern> pattern(
        icu::RegexPattern::compile(unicode(regex), parseError, status));
    if (U_SUCCESS(status)) {
        // The matcher refers to this string and to the pattern instead of copying them, so both
        // must outlive it.
        const icu::UnicodeString input = unicode(text);
        const std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
        // matches() demands the whole input, so a pattern without "^" still can't match just the
        // tail of a text.
        result = U_SUCCESS(status) && matcher->matches(status) && U_SUCCESS(status);
    }
    // Leaves the text out, as it may be a password.
    Log::info(QStringLiteral("regex: %1 return: %2").arg(regex).arg(result ? 1 : 0));
    return result;
}

// Three prefix digits and eight more make 11: "13812345678" passes, while a country code in front
// fails.
bool QwShopUtility::validPhoneNumber(const QString& text) {
    return match(text, QStringLiteral("(13[0-9]|15[012356789]|17[678]|18[0-9]|14[57])[0-9]{8}$"));
}

bool QwShopUtility::validUserName(const QString& text) {
    // The length counts UTF-16 units.
    return text.size() >= 4 && text.size() <= 20 &&
           match(text, QStringLiteral(R"re(^[\w\-\u4e00-\u9fa5]+$)re"));
}

bool QwShopUtility::validPassword(const QString& text) {
    if (text.size() < 6 || text.size() > 20) {
        return false;
    }
    const QString letters = QStringLiteral("[a-zA-Z]");
    const QString digits = QStringLiteral("[0-9]");
    // One pattern for each order of the three runs: letters, digits, symbols. The first two runs
    // need at least one character and the last may be empty, so "abc123" fits the first pattern,
    // while "a1b2c3" fits none because its kinds alternate.
    const QStringList patterns = {
        letters + u'+' + digits + u'+' + symbols + QStringLiteral("*$"),
        digits + u'+' + letters + u'+' + symbols + QStringLiteral("*$"),
        letters + u'+' + symbols + u'+' + digits + QStringLiteral("*$"),
        symbols + u'+' + letters + u'+' + digits + QStringLiteral("*$"),
        digits + u'+' + symbols + u'+' + letters + QStringLiteral("*$"),
        symbols + u'+' + digits + u'+' + letters + QStringLiteral("*$"),
    };
    return std::any_of(patterns.begin(), patterns.end(), [&](const QString& p) { return match(text, p); });
}
