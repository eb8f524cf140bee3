#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// Pure helpers of the session core: how users are keyed, the core's errors and the text of a message
// as the server escapes it. For the session's parts and handlers and for the facade alike.

// An error made by the session core: domain "UnKnowErrorDomain", a code and
// the text shown to the agent.
struct LogicError {
    QString domain;
    qint64 code = 0; // as the server sent it: a code cut to int could read as one with a meaning
    QString localizedDescription;
};

// The end of a sign-in: result is always empty; error is set exactly when the sign-in failed.
using LoginCallback = std::function<void(const QVariant& result, const std::optional<LogicError>& error)>;

namespace sessionhelpers {

// The application id of the agent's colleagues, and of a user whose application is not named.
inline constexpr const char* kMateAppId = "vu.ruvozi";
inline constexpr const char* kErrorDomain = "UnKnowErrorDomain";

// The user key: the application id ("vu.ruvozi" when empty) followed by the lower-cased pin.
inline QString getAppPin(const QString& pin, const QString& app) {
    return (app.isEmpty() ? QString::fromLatin1(kMateAppId) : app) + pin.toLower();
}

inline LogicError createErrWithCode(qint64 code, const QString& text) {
    return LogicError{QString::fromLatin1(kErrorDomain), code, text};
}

// An error without a code of the server's: code 660.
inline LogicError createErr(const QString& text) {
    return createErrWithCode(660, text);
}

// The text with the server's HTML escapes undone.
inline QString decodedHtmlString(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    out.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    out.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    out.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    out.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return out;
}

} // namespace sessionhelpers
