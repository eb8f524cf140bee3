/*
 * Keeps only numbers and booleans from JSON; with nothing kept, both conversions give 0.
 */
#include "protocol/JsonNumber.h"

#include "protocol/BodyFields.h"

JsonNumber JsonNumber::fromJson(const QJsonValue& value) {
    JsonNumber n;
    if (value.isDouble() || value.isBool())
        n.value_ = value;
    return n;
}

qint64 JsonNumber::toInteger() const {
    return JsonRules::integer(value_).value_or(0);
}

double JsonNumber::toDouble() const {
    return value_.isBool() ? (value_.toBool() ? 1.0 : 0.0) : value_.toDouble();
}
