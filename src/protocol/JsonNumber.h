#pragma once

#include <QJsonValue>

// A JSON number kept as it came (integer, fraction or boolean), or nothing. Bodies use it where the
// message carries a number whose exact kind is passed on unchanged.
class JsonNumber {
public:
    JsonNumber() = default;
    JsonNumber(int value) : value_(value) {}
    JsonNumber(qint64 value) : value_(value) {}
    JsonNumber(double value) : value_(value) {}
    // A JSON number or boolean is kept; anything else gives nothing.
    static JsonNumber fromJson(const QJsonValue& value);

    bool isPresent() const { return !value_.isUndefined(); }
    // Fractions truncated toward zero (within the 64-bit range), booleans as 1 and 0, nothing as 0.
    qint64 toInteger() const;
    double toDouble() const;
    // Undefined when there is nothing.
    QJsonValue toJson() const { return value_; }
    bool operator==(const JsonNumber& other) const { return value_ == other.value_; }

private:
    QJsonValue value_{QJsonValue::Undefined};
};
