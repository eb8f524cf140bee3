#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <optional>

// Tolerant getters for loosely typed JSON dictionaries: a number may arrive
// as text and a text as a number, and any key may be missing or null. None
// of them fails; each answers a missing or unusable value with "", 0 or an
// empty container.

// A text unchanged, a number as its decimal text (booleans as 1 and 0), else "".
QString getStringElementForKey(const QJsonObject& dic, const QString& key);
// The string getter's text with its percent escapes replaced; nothing when they do not decode.
std::optional<QString> getHtmlStringElementForKey(const QJsonObject& dic, const QString& key);
// A text's leading integer, a number truncated toward zero, else 0.
qint64 getIntegerElementForKey(const QJsonObject& dic, const QString& key);
// The low 32 bits of the integer getter.
qint32 getIntElementForKey(const QJsonObject& dic, const QString& key);
qint64 getLongElementForKey(const QJsonObject& dic, const QString& key);
// A single-precision value (read from a text or a number), else 0.
double getFloatElementForKey(const QJsonObject& dic, const QString& key);
double getDoubleElementForKey(const QJsonObject& dic, const QString& key);
// The stored number itself; a text gives a single-precision number of its
// leading value; anything else the number 0. Never an invalid QVariant.
QVariant getNumberElementForKey(const QJsonObject& dic, const QString& key);
// True when the number getter's answer is not zero.
bool getBoolElementForKey(const QJsonObject& dic, const QString& key);
// The stored dictionary or array, else an empty one.
QJsonObject getDicElementForKey(const QJsonObject& dic, const QString& key);
QJsonArray getArrayElementForKey(const QJsonObject& dic, const QString& key);
// The value when it has the given type (an empty text counts as missing),
// else an undefined value.
QJsonValue getObjectForKey(const QJsonObject& dic, const QString& key, QJsonValue::Type witClass);
