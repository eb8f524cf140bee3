/*
 * Reads and adds numbers held in QVariants, choosing each conversion by the type the variant
 * stores. Everything integral goes through integerValue, with intValue keeping its low half, and
 * the single-precision sums go through floatValue. The text variants parse with
 * NSString_Extensions::floatValue first and then join the plain additions.
 */
#include "Utility/NSNumber_Extensions.h"

#include "Utility/NSString_Extensions.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

template <typename T> QString shortestText(T value) {
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back to the same T. That
    // is why float and double are kept apart: 0.1f gives "0.1", but widened to double it would
    // give "0.10000000149011612".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

qint64 truncated(double value) {
    // NaN compares false with both limits and would reach the cast, which is undefined for it and
    // for out-of-range values.
    if (std::isnan(value)) {
        return 0;
    }
    // 2^63 is exactly representable; anything from there on saturates.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit) {
        return std::numeric_limits<qint64>::max();
    }
    if (value <= -limit) {
        return std::numeric_limits<qint64>::min();
    }
    return static_cast<qint64>(value);
}

qint32 low32(qint64 value) {
    // The detour through unsigned types drops the high bits modulo 2^32: 4294967295 becomes -1.
    return static_cast<qint32>(static_cast<quint32>(static_cast<quint64>(value)));
}

} // namespace

QString NSNumber_Extensions::stringValue(const QVariant& number) {
    switch (number.typeId()) {
    case QMetaType::Bool:
        return number.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Float:
        return shortestText(number.toFloat());
    case QMetaType::Double:
        return shortestText(number.toDouble());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UInt:
        return QString::number(number.toULongLong());
    default:
        return QString::number(number.toLongLong());
    }
}

qint64 NSNumber_Extensions::integerValue(const QVariant& number) {
    switch (number.typeId()) {
    case QMetaType::Float:
    case QMetaType::Double:
        return truncated(number.toDouble());
    case QMetaType::ULongLong:
        return static_cast<qint64>(number.toULongLong());
    default:
        return number.toLongLong();
    }
}

qint32 NSNumber_Extensions::intValue(const QVariant& number) {
    return low32(integerValue(number));
}

float NSNumber_Extensions::floatValue(const QVariant& number) {
    return static_cast<float>(number.toDouble());
}

QVariant NSNumber_Extensions::addFloat(const QVariant& number, float value) {
    // The sum is rounded to single precision, so 16777216 plus 1 stays 16777216.
    return QVariant::fromValue(floatValue(number) + value);
}

QVariant NSNumber_Extensions::addNSNumber(const QVariant& number, const QVariant& other) {
    return addFloat(number, floatValue(other));
}

QVariant NSNumber_Extensions::addInt(const QVariant& number, qint32 value) {
    // Unsigned addition wraps where signed overflow would be undefined: 2147483647 plus 1 gives
    // -2147483648.
    return QVariant::fromValue(
        static_cast<qint32>(static_cast<quint32>(intValue(number)) + static_cast<quint32>(value)));
}

QVariant NSNumber_Extensions::addInteger(const QVariant& number, qint64 value) {
    return QVariant::fromValue(
        static_cast<qint64>(static_cast<quint64>(integerValue(number)) + static_cast<quint64>(value)));
}

QVariant NSNumber_Extensions::addFloatStr(const QVariant& number, const QString& text) {
    return addFloat(number, NSString_Extensions::floatValue(text));
}

QVariant NSNumber_Extensions::addIntStr(const QVariant& number, const QString& text) {
    // The text passes through single precision before truncation: "2.9" adds 2, and "16777217"
    // adds 16777216.
    return addInt(number, low32(truncated(NSString_Extensions::floatValue(text))));
}

QVariant NSNumber_Extensions::addIntegerStr(const QVariant& number, const QString& text) {
    return addInteger(number, truncated(NSString_Extensions::floatValue(text)));
}
