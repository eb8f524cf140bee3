#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <gtest/gtest.h>

#include <ostream>

// Any JSON value from its text (scalars included); undefined for "" so a table can say "nothing".
inline QJsonValue json(const char* text) {
    if (!*text)
        return QJsonValue(QJsonValue::Undefined);
    const QByteArray wrapped = QByteArray("[") + text + "]";
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.array().at(0);
}

inline std::string jsonText(const QJsonValue& value) {
    if (value.isUndefined())
        return "(nothing)";
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1).toStdString();
}

// Lets failed comparisons print JSON.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QJsonValue& value, std::ostream* os) {
    *os << jsonText(value);
}
inline void PrintTo(const QString& value, std::ostream* os) {
    *os << '"' << value.toStdString() << '"';
}
QT_END_NAMESPACE
