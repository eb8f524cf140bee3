/*
 * Converts loosely typed JSON values into the field types of the protocol bodies. The JsonRules
 * functions hold one rule per target type and separate a missing key, which gives an empty, zero
 * or false value, from a null, list or object, which gives nothing. FieldReader applies them key
 * by key, from a Qt object or from a line read in place, and writes a field only after its
 * conversion succeeded. The first failure clears ok_, which turns every later read into a no-op.
 */
#include "protocol/BodyFields.h"

#include <cmath>
#include <limits>

namespace {

constexpr qint64 kInt64Min = std::numeric_limits<qint64>::min();
constexpr qint64 kInt64Max = std::numeric_limits<qint64>::max();

// True when a JSON number holds an integer (Qt keeps 64-bit integers exactly); gives it in out.
bool integral(const QJsonValue& value, qint64& out) {
    // toInteger() returns its argument when the value is no integer, so two different defaults
    // expose that case: 7 gives 7 both times, while 2.5 gives 0 and then 1.
    out = value.toInteger(0);
    return out == value.toInteger(1);
}

// A fraction's integer part toward zero, limited to the 64-bit range.
qint64 truncated(double d) {
    if (std::isnan(d))
        return 0;
    // The bound is 2^63, one above the largest qint64, which a double cannot hold exactly. Casting
    // a double outside the range is undefined, so both ends are cut off before the cast.
    if (d >= 9223372036854775808.0)
        return kInt64Max;
    if (d <= -9223372036854775808.0)
        return kInt64Min;
    return static_cast<qint64>(d);
}

qint64 numberToInteger(const QJsonValue& value) {
    // Handled first because toInteger() does not convert booleans.
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    qint64 i;
    return integral(value, i) ? i : truncated(value.toDouble());
}

} // namespace

namespace JsonRules {

qint64 leadingInteger(QStringView text, qint64 min, qint64 max) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    // A negative number is built up below zero, because the smallest value has no positive
    // counterpart in the same type.
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i].unicode() - u'0';
        if (negative) {
            if (value < (min + digit) / 10)
                return min;
            value = value * 10 - digit;
        } else {
            // Tests before multiplying, so value never overflows. With max 2147483647 and value
            // 214748364, the digit 7 gives a bound of 214748364 and passes; the digit 8 gives
            // 214748363, so max is returned.
            if (value > (max - digit) / 10)
                return max;
            value = value * 10 + digit;
        }
    }
    // Parsing ends at the first character that is no ASCII digit: " -12ab" gives -12, and a text
    // without leading digits gives 0.
    return value;
}

std::optional<QString> text(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Undefined:
        return QString();
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return QString(value.toBool() ? u'1' : u'0');
    case QJsonValue::Double: {
        qint64 i;
        // Integers are printed from the 64-bit value, as a double would lose digits beyond 2^53.
        // Fractions get the shortest text that reads back as the same double.
        if (integral(value, i))
            return QString::number(i);
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    default:
        return std::nullopt;
    }
}

std::optional<QString> text(const JsonLineValue& value) {
    // A string, the usual case, is taken straight from the line.
    return value.isString() ? std::optional(value.toString()) : text(value.toJsonValue());
}

std::optional<qint64> integer(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Undefined:
        return 0;
    case QJsonValue::String:
        // A fraction in a string is cut at the point, so "12.9" gives 12, as the JSON number 12.9
        // does.
        return leadingInteger(value.toString(), kInt64Min, kInt64Max);
    case QJsonValue::Bool:
    case QJsonValue::Double:
        return numberToInteger(value);
    default:
        return std::nullopt;
    }
}

std::optional<bool> flag(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Undefined:
        return false;
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() != 0;
    case QJsonValue::String: {
        const QString s = value.toString();
        qsizetype i = 0;
        while (i < s.size() && s[i].isSpace())
            ++i;
        if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
            ++i;
        while (i < s.size() && s[i] == u'0')
            ++i;
        // Nothing but blanks, a sign and zeros is false; this also keeps s[i] below within the
        // text.
        if (i == s.size())
            return false;
        const QChar c = s[i];
        // The first character left decides: "-05" is true through its 5 and "0yes" through its y,
        // while "false" is false.
        return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
    }
    default:
        return std::nullopt;
    }
}

std::optional<JsonNumber> number(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Undefined:
        return JsonNumber(0);
    case QJsonValue::String:
        // The narrower limit applies to strings alone: the text "3000000000" becomes 2147483647.
        return JsonNumber(leadingInteger(value.toString(), std::numeric_limits<qint32>::min(),
                                         std::numeric_limits<qint32>::max()));
    case QJsonValue::Bool:
    case QJsonValue::Double:
        return JsonNumber::fromJson(value);
    default:
        return std::nullopt;
    }
}

} // namespace JsonRules

// A missing key still converts, so it overwrites the field with the empty, zero or false value; a
// failed conversion leaves the field as it was.
template <class T, class Convert> void FieldReader::read(QLatin1StringView key, T& field, Convert convert) {
    if (!ok_)
        return;
    auto converted = convert(valueOf(key));
    if (!converted) {
        stop(key);
        return;
    }
    field = std::move(*converted);
}

void FieldReader::text(QLatin1StringView key, QString& field) {
    // Skips read(), whose valueOf() would turn the line's value into a QJsonValue even when it is
    // a plain string. The stop rules are the same.
    if (inLine_) {
        if (!ok_)
            return;
        auto converted = JsonRules::text(line_.value(key));
        if (!converted) {
            stop(key);
            return;
        }
        field = std::move(*converted);
        return;
    }
    // The lambda picks one of the two text() overloads, which could not be passed by name alone.
    read(key, field, [](const QJsonValue& v) { return JsonRules::text(v); });
}

void FieldReader::integer(QLatin1StringView key, qint64& field) {
    read(key, field, JsonRules::integer);
}

void FieldReader::integer(QLatin1StringView key, quint64& field) {
    read(key, field, [](const QJsonValue& v) -> std::optional<quint64> {
        const auto i = JsonRules::integer(v);
        if (!i)
            return std::nullopt;
        // A negative value would wrap to a huge unsigned one, so -5 reads as 0. The upper limit
        // stays that of qint64.
        return *i < 0 ? 0 : static_cast<quint64>(*i);
    });
}

void FieldReader::flag(QLatin1StringView key, bool& field) {
    read(key, field, JsonRules::flag);
}

void FieldReader::number(QLatin1StringView key, JsonNumber& field) {
    read(key, field, JsonRules::number);
}

void FieldReader::value(QLatin1StringView key, QJsonValue& field) {
    if (!ok_)
        return;
    QJsonValue v = valueOf(key);
    // A null is stored like any other value and does not stop the reader, since no conversion
    // takes place here.
    if (!v.isUndefined())
        field = std::move(v);
}
