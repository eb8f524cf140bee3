/*
 * Scalar getters look a key up, branch on the JSON type found, and pass texts to
 * NSString_Extensions and most numbers and booleans to NSNumber_Extensions. A missing key reads as
 * Undefined, so it reaches the same final return as null, an array or a dictionary. The remaining
 * getters build on these: int and long on the integer getter, bool on the number getter, and both
 * container getters on getObjectForKey.
 */
#include "Utility/NSDictionary_Extend.h"

#include "Utility/NSNumber_Extensions.h"
#include "Utility/NSString_Extensions.h"

QString getStringElementForKey(const QJsonObject& dic, const QString& key) {
    const QJsonValue value = dic.value(key);
    if (value.isString()) {
        return value.toString();
    }
    if (value.isDouble() || value.isBool()) {
        return NSNumber_Extensions::stringValue(value.toVariant());
    }
    return QStringLiteral("");
}

std::optional<QString> getHtmlStringElementForKey(const QJsonObject& dic, const QString& key) {
    // A missing key arrives here as "", which holds no escapes, so the result is a present, empty
    // text and not nullopt.
    return NSString_Extensions::URLDecodeString(getStringElementForKey(dic, key));
}

qint64 getIntegerElementForKey(const QJsonObject& dic, const QString& key) {
    const QJsonValue value = dic.value(key);
    if (value.isString()) {
        // Parsing stops at the first non-digit, so "3.9" gives 3, the same as the number 3.9 does
        // below.
        return NSString_Extensions::integerValue(value.toString());
    }
    if (value.isDouble() || value.isBool()) {
        return NSNumber_Extensions::integerValue(value.toVariant());
    }
    return 0;
}

qint32 getIntElementForKey(const QJsonObject& dic, const QString& key) {
    // The 64-bit result is cut, not saturated: 4294967297 gives 1.
    return NSNumber_Extensions::intValue(getIntegerElementForKey(dic, key));
}

qint64 getLongElementForKey(const QJsonObject& dic, const QString& key) {
    return getIntegerElementForKey(dic, key);
}

double getFloatElementForKey(const QJsonObject& dic, const QString& key) {
    const QJsonValue value = dic.value(key);
    if (value.isString()) {
        return NSString_Extensions::floatValue(value.toString());
    }
    if (value.isDouble() || value.isBool()) {
        return NSNumber_Extensions::floatValue(value.toVariant());
    }
    return 0;
}

double getDoubleElementForKey(const QJsonObject& dic, const QString& key) {
    const QJsonValue value = dic.value(key);
    if (value.isString()) {
        return NSString_Extensions::doubleValue(value.toString());
    }
    if (value.isDouble() || value.isBool()) {
        return value.toVariant().toDouble();
    }
    return 0;
}

QVariant getNumberElementForKey(const QJsonObject& dic, const QString& key) {
    const QJsonValue value = dic.value(key);
    if (value.isDouble() || value.isBool()) {
        return value.toVariant();
    }
    if (value.isString()) {
        // The variant holds a float, not a double, so NSNumber_Extensions::stringValue later
        // writes "0.1" as 0.1 without widening noise.
        return QVariant::fromValue(NSString_Extensions::floatValue(value.toString()));
    }
    return QVariant::fromValue(qint32(0));
}

bool getBoolElementForKey(const QJsonObject& dic, const QString& key) {
    // A text counts by its leading number: "1" and "0.5" are true, "0" and "true" are false.
    return getNumberElementForKey(dic, key).toDouble() != 0;
}

QJsonObject getDicElementForKey(const QJsonObject& dic, const QString& key) {
    // An undefined value converts to an empty object, which covers missing keys and wrong types
    // alike.
    return getObjectForKey(dic, key, QJsonValue::Object).toObject();
}

QJsonArray getArrayElementForKey(const QJsonObject& dic, const QString& key) {
    return getObjectForKey(dic, key, QJsonValue::Array).toArray();
}

QJsonValue getObjectForKey(const QJsonObject& dic, const QString& key, QJsonValue::Type witClass) {
    const QJsonValue value = dic.value(key);
    if (value.type() != witClass || (value.isString() && value.toString().isEmpty())) {
        return QJsonValue(QJsonValue::Undefined);
    }
    return value;
}
