#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

// The table of plain utility functions that screens call directly. The
// getters take the key first and accept any container, answering with the
// default when it is not a dictionary.
class QWUtils {
public:
    // A text of length at least 1.
    static bool validateString(const QString& value);
    static bool validateString(const QJsonValue& value);
    static bool validateString(const QVariant& value);
    // An array with at least one element.
    static bool validateArray(const QJsonValue& value);
    static bool validateArray(const QVariant& value);
    // Any dictionary, an empty one too.
    static bool validateDictionary(const QJsonValue& value);
    static bool validateDictionary(const QVariant& value);

    // 32 lower-case hex digits of the MD5 of the UTF-8 bytes; nothing for an empty text.
    static std::optional<QString> md5Encode(const QString& text);
    // The request signature: the MD5 of every key followed by its value, in
    // order, followed by the signing text (a setting).
    static QString md5sign(const QList<std::pair<QString, QString>>& list);
    static QString signingText();

    // The main screen's size in device pixels as "width*height".
    static QString getResolution();
    // A dictionary or array as indented JSON text; nothing for any other value.
    static std::optional<QString> convertObjectToJSON(const QJsonValue& object);

    static QJsonValue getQWObjectForKey(const QString& key, const QJsonValue& container,
                                        QJsonValue::Type witClass);
    static QString getStringElementForKey(const QString& key, const QJsonValue& container);
    static qint64 getIntegerElementForKey(const QString& key, const QJsonValue& container);
    static qint32 getIntElementForKey(const QString& key, const QJsonValue& container);
    static qint64 getLongElementForKey(const QString& key, const QJsonValue& container);
    static double getFloatElementForKey(const QString& key, const QJsonValue& container);
    static double getDoubleElementForKey(const QString& key, const QJsonValue& container);
};
