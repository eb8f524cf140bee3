#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>

#include <functional>

// Helpers that every message writer uses.
class QwShopProtocolUtils {
public:
    // Stores value under key, unless the value is absent (an undefined JSON value) or a text of length
    // 0; anything else (a number, list, object or non-empty text) replaces an earlier value. Every writer
    // stores through it, so an absent or empty text is never sent.
    static void qwSetObject(const QJsonValue& value, QLatin1StringView key, QJsonObject& dic);
    static void qwSetObject(const QString& value, QLatin1StringView key, QJsonObject& dic);

    // A new message id: a random UUID in its 36-character form with upper-case hexadecimal digits.
    static QString createUUID();
    // Tests install a generator of predictable ids; an empty function restores the random one.
    static void setUUIDGenerator(std::function<QString()> generator);

    // The "token" of "auth": the password's UTF-8 bytes enciphered with the token key (CRijndael).
    static QString createLoginToken(const QString& password);
    // The pin of the locate query enciphered with the pin key; the empty text for an empty pin.
    static QString createTrackerPin(const QString& pin);
};
