/*
 * Builds one compact JSON text by appending to a single buffer, where first_ alone decides whether
 * a comma goes before the next piece. Whatever writes a value or key passes through separate(), so
 * a caller only has to nest its begin and end calls and follow each key with one value. String
 * members of objects go through maskable(), which in a traced writer notes the byte range of a
 * secret value. trace() later copies the buffer around those ranges and puts the masked text in
 * their place.
 */
#include "protocol/JsonLineWriter.h"

#include "platform/log/Log.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

#include <charconv>

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Writes the escape of one unit at p and returns the place after it, at most six bytes on; the
// caller must have made that room.
char* escapeUnit(char* p, char16_t unit) {
    *p++ = '\\';
    switch (unit) {
    case u'"':
        *p++ = '"';
        break;
    case u'\\':
        *p++ = '\\';
        break;
    case u'\b':
        *p++ = 'b';
        break;
    case u'\f':
        *p++ = 'f';
        break;
    case u'\n':
        *p++ = 'n';
        break;
    case u'\r':
        *p++ = 'r';
        break;
    case u'\t':
        *p++ = 't';
        break;
    default:
        *p++ = 'u';
        *p++ = kHex[unit >> 12];
        *p++ = kHex[(unit >> 8) & 0xf];
        *p++ = kHex[(unit >> 4) & 0xf];
        *p++ = kHex[unit & 0xf];
    }
    return p;
}

// Appends text as a quoted JSON string. Room is made for three bytes a unit (no character takes more
// in UTF-8); the first escape makes room for the six of \uXXXX for every unit left.
void appendString(QByteArray& out, QStringView text) {
    const qsizetype start = out.size();
    // The two extra bytes are the quotes. A surrogate pair is two units and takes four bytes,
    // within the six counted for it.
    out.resize(start + 3 * text.size() + 2);
    char* p = out.data() + start;
    *p++ = '"';
    const char16_t* c = text.utf16();
    const char16_t* const end = c + text.size();
    bool roomForEscapes = false;
    while (c < end) {
        const char16_t u = *c++;
        if (u >= 0x20 && u < 0x80 && u != u'"' && u != u'\\') {
            *p++ = static_cast<char>(u);
        } else if (u < 0x80 || (QChar::isSurrogate(u) &&
                                !(QChar::isHighSurrogate(u) && c < end && QChar::isLowSurrogate(*c)))) {
            if (!roomForEscapes) {
                const qsizetype at = p - out.data();
                // c already stands past the current unit, so the + 1 inside the brackets counts
                // that unit again and the last + 1 is the closing quote. In a"b the quote is met
                // with one unit left, which makes room for 6 * 2 + 1 = 13 bytes. Resizing may move
                // the buffer, so p is found again from its offset.
                out.resize(at + 6 * (end - c + 1) + 1);
                p = out.data() + at;
                roomForEscapes = true;
            }
            p = escapeUnit(p, u);
        } else if (u < 0x800) {
            *p++ = static_cast<char>(0xc0 | (u >> 6));
            *p++ = static_cast<char>(0x80 | (u & 0x3f));
        } else if (!QChar::isSurrogate(u)) {
            *p++ = static_cast<char>(0xe0 | (u >> 12));
            *p++ = static_cast<char>(0x80 | ((u >> 6) & 0x3f));
            *p++ = static_cast<char>(0x80 | (u & 0x3f));
        } else {
            // The test above let only a high surrogate followed by a low one get here, so reading
            // one more unit stays inside the text. The pair D83D DE00 becomes U+1F600, written as
            // F0 9F 98 80.
            const char32_t point = QChar::surrogateToUcs4(u, *c++);
            *p++ = static_cast<char>(0xf0 | (point >> 18));
            *p++ = static_cast<char>(0x80 | ((point >> 12) & 0x3f));
            *p++ = static_cast<char>(0x80 | ((point >> 6) & 0x3f));
            *p++ = static_cast<char>(0x80 | (point & 0x3f));
        }
    }
    *p++ = '"';
    // Cuts off the room that was not used; until here the buffer ends in bytes that are no part of
    // the text.
    out.resize(p - out.data());
}

// Most keys differ from every secret key in length already.
template <class Key> bool isSecret(Key key) {
    for (QLatin1StringView secret : JsonLineWriter::secretKeys()) {
        if (key.size() == secret.size() && key == secret)
            return true;
    }
    return false;
}

} // namespace

JsonLineWriter::JsonLineWriter(bool traced) : traced_(traced) {
    out_.reserve(512);
}

// Called once before each key and each value. In [1,2] the bracket leaves first_ true, so 1 gets
// no comma and clears it, and 2 then gets one.
void JsonLineWriter::separate() {
    if (!first_)
        out_.append(',');
    first_ = false;
}

void JsonLineWriter::raw(QLatin1StringView text) {
    separate();
    out_.append(text);
}

void JsonLineWriter::beginObject() {
    raw(QLatin1StringView("{"));
    first_ = true;
}

void JsonLineWriter::endObject() {
    out_.append('}');
    // An empty object leaves first_ true from its opening; without this the next sibling would
    // follow with no comma, as in {}{}.
    first_ = false;
}

void JsonLineWriter::beginArray() {
    raw(QLatin1StringView("["));
    first_ = true;
}

void JsonLineWriter::endArray() {
    out_.append(']');
    first_ = false;
}

void JsonLineWriter::key(QLatin1StringView key) {
    separate();
    out_.append('"').append(key).append("\":", 2);
    // The value after the colon must not get a comma; writing it clears the flag again for the
    // next key.
    first_ = true;
}

void JsonLineWriter::string(QStringView text) {
    separate();
    appendString(out_, text);
}

void JsonLineWriter::integer(qint64 number) {
    separate();
    // The longest 64-bit number, -9223372036854775808, has 20 characters, so the conversion always
    // fits. to_chars writes no terminator, hence the length taken from its end pointer.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    out_.append(digits, result.ptr - digits);
}

void JsonLineWriter::verbatim(QLatin1StringView key, QByteArrayView json) {
    this->key(key);
    // Adds no comma straight after a key, but clears first_, so that the next member gets its own.
    separate();
    out_.append(json);
}

void JsonLineWriter::boolean(bool flag) {
    raw(flag ? QLatin1StringView("true") : QLatin1StringView("false"));
}

void JsonLineWriter::number(const QJsonValue& value) {
    // A JSON number is held as a 64-bit integer (a whole double up to 2^53 becomes one) or as a double, and
    // Qt writes the kind it holds: 1e16 held as a double is "1e+16", as an integer all its digits.
    const QCborValue kept = QCborValue::fromJsonValue(value);
    if (kept.isInteger()) {
        integer(kept.toInteger());
        return;
    }
    const double d = value.toDouble();
    // JSON has no text for infinity or NaN.
    if (!qIsFinite(d)) {
        raw(QLatin1StringView("null"));
        return;
    }
    // Only this branch separates for itself: integer() and raw() do so in the others, and a second
    // call would put a comma before the number.
    separate();
    out_.append(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
}

void JsonLineWriter::maskable(bool secret, QStringView text) {
    separate();
    // Taken after separate(), so that the comma stays outside the range that trace() replaces.
    const qsizetype begin = out_.size();
    appendString(out_, text);
    if (secret)
        secrets_.append({begin, out_.size(), text.toString()});
}

void JsonLineWriter::value(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        raw(QLatin1StringView("null"));
        break;
    case QJsonValue::Bool:
        boolean(value.toBool());
        break;
    case QJsonValue::Double:
        number(value);
        break;
    case QJsonValue::String:
        string(value.toString());
        break;
    case QJsonValue::Array:
        beginArray();
        for (const QJsonValue& item : value.toArray())
            this->value(item);
        endArray();
        break;
    case QJsonValue::Object: {
        beginObject();
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            const QString key = it.key();
            // Keys of a given object may need escapes, so they are not written by key(), which
            // copies its text as it is. The comma and colon steps are repeated here for that
            // reason.
            separate();
            appendString(out_, key);
            out_.append(':');
            first_ = true;
            const QJsonValue item = it.value();
            if (item.isString())
                maskable(traced_ && isSecretKey(QStringView(key)), item.toString());
            else
                this->value(item);
        }
        endObject();
        break;
    }
    }
}

// Returns before the key is written, since a key without a value would break the object.
void JsonLineWriter::member(QLatin1StringView key, const QString& text) {
    if (text.isEmpty())
        return;
    this->key(key);
    maskable(traced_ && isSecretKey(key), text);
}

void JsonLineWriter::field(QLatin1StringView key, QStringView text) {
    this->key(key);
    maskable(traced_ && isSecretKey(key), text);
}

void JsonLineWriter::member(QLatin1StringView key, const QJsonValue& value) {
    if (value.isUndefined())
        return;
    // Texts take the other overload, which drops empty ones and masks secret ones; a null is not
    // undefined and is written as null.
    if (value.isString()) {
        member(key, value.toString());
        return;
    }
    this->key(key);
    this->value(value);
}

// Call it once, after the outermost value is closed: each call adds another line feed to the
// buffer.
QByteArray JsonLineWriter::line() {
    out_.append('\n');
    return out_;
}

QString JsonLineWriter::trace() const {
    QByteArrayView text(out_);
    // The trace may be taken before or after line(); the line feed is left out either way.
    if (text.endsWith('\n'))
        text.chop(1);
    if (secrets_.isEmpty())
        return QString::fromUtf8(text);
    QByteArray masked;
    masked.reserve(text.size());
    qsizetype from = 0;
    // The ranges were noted while the buffer only grew, so they are in order and do not overlap.
    // In {"token":"abc"} the range is 9 to 14: bytes 0 to 8 are copied, the masked text is written
    // with quotes of its own, and copying goes on from the closing brace.
    for (const Secret& secret : secrets_) {
        masked.append(text.sliced(from, secret.begin - from));
        appendString(masked, Log::mask(secret.value));
        from = secret.end;
    }
    masked.append(text.sliced(from));
    return QString::fromUtf8(masked);
}

std::span<const QLatin1StringView> JsonLineWriter::secretKeys() {
    static constexpr QLatin1StringView keys[] = {
        QLatin1StringView("aid"),          QLatin1StringView("token"),      QLatin1StringView("loginToken"),
        QLatin1StringView("apnsToken"),    QLatin1StringView("apns_token"), QLatin1StringView("obxAccessKey"),
        QLatin1StringView("obxSecretKey"),
    };
    return keys;
}

bool JsonLineWriter::isSecretKey(QLatin1StringView key) {
    return isSecret(key);
}

bool JsonLineWriter::isSecretKey(QStringView key) {
    return isSecret(key);
}
