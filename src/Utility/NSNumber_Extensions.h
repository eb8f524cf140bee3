#pragma once

#include <QString>
#include <QVariant>

// A number is a QVariant holding a bool, an integer or a floating-point
// value. Arithmetic never changes a number: each operation returns a new one.
class NSNumber_Extensions {
public:
    // The number's own decimal text: whole numbers without a fraction,
    // booleans as 1 and 0, fractions in the shortest form that reads back.
    static QString stringValue(const QVariant& number);
    // Fractions truncated toward zero, saturating at the ends of the range.
    static qint64 integerValue(const QVariant& number);
    // The low 32 bits of integerValue().
    static qint32 intValue(const QVariant& number);
    static float floatValue(const QVariant& number);

    // A single-precision number: the receiver's single-precision value plus the argument.
    static QVariant addFloat(const QVariant& number, float value);
    static QVariant addNSNumber(const QVariant& number, const QVariant& other);
    // A 32-bit number; the sum wraps.
    static QVariant addInt(const QVariant& number, qint32 value);
    // A 64-bit number; the sum wraps.
    static QVariant addInteger(const QVariant& number, qint64 value);
    // The same with the text's single-precision value (truncated for the integer forms).
    static QVariant addFloatStr(const QVariant& number, const QString& text);
    static QVariant addIntStr(const QVariant& number, const QString& text);
    static QVariant addIntegerStr(const QVariant& number, const QString& text);
};
