#pragma once

#include "protocol/JsonLineReader.h"
#include "protocol/JsonNumber.h"
#include "protocol/QwShopProtocolUtils.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <QString>

#include <optional>
#include <type_traits>
#include <variant>

// The conversions of the shared reading rules. Each gives nothing for a value that cannot be converted:
// null, a list or an object.
namespace JsonRules {
// Text rule: a string unchanged, a number as its decimal text (booleans "1" and "0"); a missing key gives
// no text (a null QString).
std::optional<QString> text(const QJsonValue& value);
// The same for a value of a line read in place.
std::optional<QString> text(const JsonLineValue& value);
// Integer rule: a number's integer part, a string's leading decimal number (blanks skipped, optional sign,
// no digits 0), both limited to the 64-bit range; booleans 1 and 0; a missing key 0.
std::optional<qint64> integer(const QJsonValue& value);
// Flag rule: a number is true when not zero; a string when, after blanks, an optional sign and leading
// zeros, it starts with Y, y, T, t or a digit 1 to 9; a missing key is false.
std::optional<bool> flag(const QJsonValue& value);
// Reflective number: a JSON number or boolean unchanged, a string's leading decimal number within the
// 32-bit range, a missing key the number 0.
std::optional<JsonNumber> number(const QJsonValue& value);
// The leading decimal number of a text, limited to [min, max].
qint64 leadingInteger(QStringView text, qint64 min, qint64 max);
} // namespace JsonRules

// Reads the keys of one JSON object, Qt's or one of a line read in place, in call order. The first value
// that cannot be converted stops it: that read and every later one leave their fields as they were, and
// ok() turns false.
class FieldReader {
public:
    explicit FieldReader(QJsonObject object) : object_(std::move(object)) {}
    explicit FieldReader(const JsonLineValue& object) : line_(object), inLine_(true) {}
    bool ok() const { return ok_; }
    bool contains(QLatin1StringView key) const {
        return inLine_ ? line_.contains(key) : object_.contains(key);
    }

    void text(QLatin1StringView key, QString& field);
    void integer(QLatin1StringView key, qint64& field);
    // Unsigned fields read the same way; a negative number reads 0.
    void integer(QLatin1StringView key, quint64& field);
    void flag(QLatin1StringView key, bool& field);
    void number(QLatin1StringView key, JsonNumber& field);
    // The value unchanged, of whatever kind; a missing key leaves the field alone.
    void value(QLatin1StringView key, QJsonValue& field);
    // Stops the reading (a nested reader failed).
    void fail() { ok_ = false; }
    // The key whose value stopped the reading; empty while ok() or when a nested reader stopped it.
    QLatin1StringView stoppedAt() const { return stoppedAt_; }

private:
    void stop(QLatin1StringView key) {
        ok_ = false;
        stoppedAt_ = key;
    }
    template <class T, class Convert> void read(QLatin1StringView key, T& field, Convert convert);
    QJsonValue valueOf(QLatin1StringView key) const {
        return inLine_ ? line_.value(key).toJsonValue() : object_.value(key);
    }

    QJsonObject object_;
    JsonLineValue line_;
    bool inLine_ = false;
    bool ok_ = true;
    QLatin1StringView stoppedAt_;
};

// One row of a body's field table: the JSON key, the field, and whether the body reads and writes it.
// The field's type picks the rule: QString the text rule, qint64 and quint64 the integer rule, bool the
// flag rule, JsonNumber the reflective number, QJsonValue the value unchanged.
enum class Out {
    Never,
    Yes,      // texts when not empty, integers and flags always, numbers and values when present
    Positive, // integers only when 1 or more
    WhenTrue, // flags only when true, as true
};

template <class T> struct Field {
    QLatin1StringView key;
    std::variant<QString T::*, qint64 T::*, quint64 T::*, bool T::*, JsonNumber T::*, QJsonValue T::*> member;
    bool in = true;
    Out out = Out::Yes;
};

// Reads the table's fields in table order; false when a value stopped the reading.
template <class T, std::size_t N> bool readFields(FieldReader reader, T& self, const Field<T> (&fields)[N]) {
    for (const Field<T>& f : fields) {
        if (!f.in)
            continue;
        std::visit(
            [&](auto member) {
                using V = std::remove_reference_t<decltype(self.*member)>;
                if constexpr (std::is_same_v<V, QString>)
                    reader.text(f.key, self.*member);
                else if constexpr (std::is_same_v<V, qint64> || std::is_same_v<V, quint64>)
                    reader.integer(f.key, self.*member);
                else if constexpr (std::is_same_v<V, bool>)
                    reader.flag(f.key, self.*member);
                else if constexpr (std::is_same_v<V, JsonNumber>)
                    reader.number(f.key, self.*member);
                else
                    reader.value(f.key, self.*member);
            },
            f.member);
        if (!reader.ok())
            return false;
    }
    return true;
}

template <class T, std::size_t N>
bool readFields(const QJsonObject& object, T& self, const Field<T> (&fields)[N]) {
    return readFields(FieldReader(object), self, fields);
}

// Reads only when value is an object; anything else leaves the fields alone (and is no failure).
template <class T, std::size_t N>
bool readFields(const QJsonValue& value, T& self, const Field<T> (&fields)[N]) {
    return !value.isObject() || readFields(FieldReader(value.toObject()), self, fields);
}

template <class T, std::size_t N>
bool readFields(const JsonLineValue& value, T& self, const Field<T> (&fields)[N]) {
    return !value.isObject() || readFields(FieldReader(value), self, fields);
}

template <class T, std::size_t N> QJsonObject writeFields(const T& self, const Field<T> (&fields)[N]) {
    QJsonObject out;
    for (const Field<T>& f : fields) {
        if (f.out == Out::Never)
            continue;
        std::visit(
            [&](auto member) {
                const auto& v = self.*member;
                using V = std::remove_cvref_t<decltype(v)>;
                if constexpr (std::is_same_v<V, QString>) {
                    QwShopProtocolUtils::qwSetObject(v, f.key, out);
                } else if constexpr (std::is_same_v<V, qint64> || std::is_same_v<V, quint64>) {
                    if (f.out != Out::Positive || v >= 1)
                        out.insert(f.key, static_cast<qint64>(v));
                } else if constexpr (std::is_same_v<V, bool>) {
                    if (f.out != Out::WhenTrue || v)
                        out.insert(f.key, v);
                } else if constexpr (std::is_same_v<V, JsonNumber>) {
                    QwShopProtocolUtils::qwSetObject(v.toJson(), f.key, out);
                } else {
                    QwShopProtocolUtils::qwSetObject(v, f.key, out);
                }
            },
            f.member);
    }
    return out;
}

// Reads a list into items one by one, each added once read. An item that stops reading ends the list
// there and is not added; false then, so that whatever holds the list stops as well.
template <class Item> bool readList(const QJsonValue& value, QList<Item>& list) {
    if (!value.isArray())
        return true;
    list.clear();
    for (const QJsonValue& element : value.toArray()) {
        Item item;
        if (!item.serialize(element))
            return false;
        list.append(std::move(item));
    }
    return true;
}

template <class Item> QJsonArray writeList(const QList<Item>& list) {
    QJsonArray out;
    for (const Item& item : list)
        out.append(item.deserialize());
    return out;
}

// A body read from an object and written as an object, both by its table.
#define QW_TABLE_BODY(Class, fields)                                                                         \
    void Class::serialize(const QJsonValue& body) {                                                          \
        readFields(body, *this, fields);                                                                     \
    }                                                                                                        \
    QJsonValue Class::deserialize() const {                                                                  \
        return writeFields(*this, fields);                                                                   \
    }

// A list item read from an object and written as an object, both by its table.
#define QW_TABLE_ITEM(Class, fields)                                                                         \
    bool Class::serialize(const QJsonValue& value) {                                                         \
        return readFields(value, *this, fields);                                                             \
    }                                                                                                        \
    QJsonObject Class::deserialize() const {                                                                 \
        return writeFields(*this, fields);                                                                   \
    }
