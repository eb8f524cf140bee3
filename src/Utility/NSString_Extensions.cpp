/*
 * Text helpers for parsing numbers, escaping and reading addresses, filtering, measuring, JSON,
 * digests and DES encryption. Conversions that can fail return nullopt, and bytes that come from
 * outside as escapes, Base64 or cipher output end in fromUtf8Strict, so malformed UTF-8 is
 * refused. Both ciphers share cipherText, which fits the key, pads or unpads, and converts Base64
 * around runCipher. Numeric parsing reads a leading number and ignores what follows it.
 */
#include "Utility/NSString_Extensions.h"

#include "Utility/Password.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/ErrorReporter.h"
#include "platform/log/Log.h"

#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStringDecoder>

#include <nettle/cbc.h>
#include <nettle/des.h>

#include <limits>

namespace {

// Everything but ASCII letters, digits, "-", "." and "_" in printable ASCII.
const QString fileNameUnsafe = QStringLiteral(":/?#[]@!$ &'()*+,;=\"<>%{}|\\^~`");

// Line breaks do not count, so isEmptyString answers false for "\n", while the no-break space and
// the ideographic space do count.
bool isSpaceOrTab(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

QString percentEncode(const QString& text, bool (*keep)(unsigned char)) {
    static const char digits[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    // Worst case: each byte becomes three characters.
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could give a negative
        // index into digits.
        const auto c = static_cast<unsigned char>(ch);
        if (keep(c)) {
            out.append(ch);
        } else {
            // Escaping works on UTF-8 bytes, so "é" becomes "%C3%A9".
            out.append('%').append(digits[c >> 4]).append(digits[c & 0xF]);
        }
    }
    return QString::fromLatin1(out);
}

bool isQueryValueSafe(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// What RFC 3986 lets stand in an address: unreserved and reserved characters.
bool isAddressSafe(unsigned char c) {
    if (c <= 0x20 || c >= 0x7F) {
        return false;
    }
    // The percent sign is not kept, so an address that already holds escapes is escaped again:
    // "%20" becomes "%2520".
    return !QByteArrayView("\"%<>\\^`{|}").contains(static_cast<char>(c));
}

// The length of the leading decimal number at `from` (sign, digits, fraction,
// exponent), 0 when there is none.
qsizetype leadingNumberLength(const QString& text, qsizetype from, bool withFraction) {
    qsizetype i = from;
    const auto digitAt = [&](qsizetype k) { return k < text.size() && text[k] >= u'0' && text[k] <= u'9'; };
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        ++i;
    }
    qsizetype digits = 0;
    while (digitAt(i)) {
        ++i;
        ++digits;
    }
    if (withFraction && i < text.size() && text[i] == u'.') {
        qsizetype k = i + 1;
        while (digitAt(k)) {
            ++k;
            ++digits;
        }
        // The dot belongs to the number only with a digit on at least one side: "5." and ".5"
        // count, a lone "." does not.
        if (digits > 0) {
            i = k;
        }
    }
    if (digits == 0) {
        return 0;
    }
    if (withFraction && i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype k = i + 1;
        if (k < text.size() && (text[k] == u'+' || text[k] == u'-')) {
            ++k;
        }
        // An "e" without digits after it is left out, so "12em" has length 2 and "1e5" has length
        // 3.
        if (digitAt(k)) {
            while (digitAt(k)) {
                ++k;
            }
            i = k;
        }
    }
    return i - from;
}

qsizetype skipSpaces(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) {
        ++i;
    }
    return i;
}

QByteArray keyBytes(const QString& key, qsizetype size) {
    // The cut counts bytes, not characters, so it may split a multi-byte character, and bytes past
    // the size have no effect. A shorter key such as "abc" at size 8 gets five zero bytes.
    QByteArray bytes = key.toUtf8().left(size);
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

QByteArray pkcs7Pad(QByteArray data) {
    // The pad is 1 to 8 and is added even to whole blocks: 13 bytes gain three bytes of value 3,
    // 16 bytes gain eight of value 8. That lets pkcs7Unpad read the count from the last byte
    // without ambiguity.
    const int pad = DES_BLOCK_SIZE - data.size() % DES_BLOCK_SIZE;
    data.append(QByteArray(pad, static_cast<char>(pad)));
    return data;
}

std::optional<QByteArray> pkcs7Unpad(QByteArray data) {
    if (data.isEmpty()) {
        return std::nullopt;
    }
    const int pad = static_cast<unsigned char>(data.back());
    // This range check must come before the loop, which would otherwise start at a negative index
    // when pad exceeds the data.
    if (pad < 1 || pad > DES_BLOCK_SIZE || pad > data.size()) {
        return std::nullopt;
    }
    // Decrypting with a wrong key usually shows up here, as last bytes that do not form a valid
    // pad.
    for (qsizetype i = data.size() - pad; i < data.size(); ++i) {
        if (static_cast<unsigned char>(data[i]) != pad) {
            return std::nullopt;
        }
    }
    data.chop(pad);
    return data;
}

// Runs single DES (ECB) or triple DES (CBC) over whole blocks; the caller pads.
QByteArray runCipher(bool triple, bool decrypt, const QByteArray& key, const QByteArray& input) {
    QByteArray output(input.size(), '\0');
    auto* dst = reinterpret_cast<uint8_t*>(output.data());
    const auto* src = reinterpret_cast<const uint8_t*>(input.constData());
    if (triple) {
        des3_ctx ctx;
        des3_set_key(&ctx, reinterpret_cast<const uint8_t*>(key.constData()));
        // CBC overwrites the vector as it runs, so each call needs its own fresh copy. Single DES
        // below runs in ECB mode and uses none.
        QByteArray iv = NSString_Extensions::tripleDESIV();
        auto* ivBytes = reinterpret_cast<uint8_t*>(iv.data());
        if (decrypt) {
            cbc_decrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(des3_decrypt), DES3_BLOCK_SIZE, ivBytes,
                        input.size(), dst, src);
        } else {
            cbc_encrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(des3_encrypt), DES3_BLOCK_SIZE, ivBytes,
                        input.size(), dst, src);
        }
    } else {
        des_ctx ctx;
        // A weak key only makes des_set_key answer 0; it still sets the key up.
        des_set_key(&ctx, reinterpret_cast<const uint8_t*>(key.constData()));
        if (decrypt) {
            des_decrypt(&ctx, input.size(), dst, src);
        } else {
            des_encrypt(&ctx, input.size(), dst, src);
        }
    }
    return output;
}

std::optional<QString> cipherText(bool triple, const QString& text, int encryptOrDecrypt,
                                  const QString& key) {
    const QByteArray keyData = keyBytes(key, triple ? DES3_KEY_SIZE : DES_KEY_SIZE);
    // Anything other than Decrypt encrypts, so an unknown mode value never reaches the Base64
    // path.
    if (encryptOrDecrypt != NSString_Extensions::Decrypt) {
        const QByteArray cipher = runCipher(triple, false, keyData, pkcs7Pad(text.toUtf8()));
        Log::info(QStringLiteral("SUCCESS"));
        return QString::fromLatin1(cipher.toBase64());
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
    // runCipher takes whole blocks only, and padded cipher text is never empty, so both cases are
    // refused before decryption.
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() % DES_BLOCK_SIZE != 0) {
        return std::nullopt;
    }
    const auto plain = pkcs7Unpad(runCipher(triple, true, keyData, decoded.decoded));
    if (!plain) {
        return std::nullopt;
    }
    Log::info(QStringLiteral("SUCCESS"));
    // Valid padding is not enough: plain bytes that are not UTF-8 still give nullopt.
    return NSString_Extensions::fromUtf8Strict(*plain);
}

} // namespace

bool NSString_Extensions::isSame(const QString& text, const QString& other) {
    // QString's == treats null and empty as equal, so null is ruled out first; two null texts are
    // not the same either.
    if (text.isNull() || other.isNull()) {
        return false;
    }
    // The normalized comparison makes a precomposed "é" equal to "e" followed by a combining
    // accent; the plain one first spares that work for identical texts.
    return text == other ||
           text.normalized(QString::NormalizationForm_D) == other.normalized(QString::NormalizationForm_D);
}

bool NSString_Extensions::isNullString(const QString& value) {
    return value.isNull();
}

bool NSString_Extensions::isNullString(const QJsonValue& value) {
    return value.isNull() || value.isUndefined();
}

bool NSString_Extensions::isEmptyString(const QString& text) {
    if (text.isNull()) {
        return true;
    }
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text[begin])) {
        ++begin;
    }
    while (end > begin && isSpaceOrTab(text[end - 1])) {
        --end;
    }
    return begin == end;
}

QString NSString_Extensions::fromHtmlString(const QJsonValue& value) {
    // Numbers and booleans are not converted; they give "" just as null does.
    return value.isString() ? value.toString() : QStringLiteral("");
}

qsizetype NSString_Extensions::stringLength(const QString& text) {
    qsizetype count = 0;
    for (const QChar c : text) {
        // Counts the non-zero bytes of each UTF-16 unit: "a" adds 1 and "中" (U+4E2D) adds 2, but
        // U+4E00, whose low byte is zero, adds 1.
        count += (c.row() != 0 ? 1 : 0) + (c.cell() != 0 ? 1 : 0);
    }
    return count;
}

qint64 NSString_Extensions::integerValue(const QString& text) {
    qsizetype i = skipSpaces(text);
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Accumulated negatively so that the lowest value fits; saturates on overflow.
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i].unicode() - u'0';
        // Tests whether the next step would pass the lowest value, before it can overflow.
        // Division rounds toward zero, which makes the bound exact: at -922337203685477580 a digit
        // 8 still fits, while a digit 9 saturates.
        if (value < (lowest + digit) / 10) {
            return negative ? lowest : std::numeric_limits<qint64>::max();
        }
        value = value * 10 - digit;
    }
    if (negative) {
        return value;
    }
    // The lowest value has no positive counterpart, so "9223372036854775808" without a minus gives
    // the maximum instead of an overflowing negation.
    return value == lowest ? std::numeric_limits<qint64>::max() : -value;
}

double NSString_Extensions::doubleValue(const QString& text) {
    const qsizetype from = skipSpaces(text);
    const qsizetype length = leadingNumberLength(text, from, true);
    if (length == 0) {
        return 0;
    }
    // The C locale fixes the dot as decimal sign whatever the device's region: "12.5kg" gives
    // 12.5, and "1,5" gives 1 because the scan stops at the comma.
    return QLocale::c().toDouble(QStringView(text).mid(from, length));
}

float NSString_Extensions::floatValue(const QString& text) {
    return static_cast<float>(doubleValue(text));
}

QString NSString_Extensions::URLEncodedString(const QString& text) {
    return percentEncode(text, isQueryValueSafe);
}

std::optional<QString> NSString_Extensions::URLDecodeString(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Nothing to replace: the text goes back as it came, and a null text stays null.
    if (!bytes.contains('%')) {
        return text;
    }
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%') {
            out.append(bytes[i]);
            continue;
        }
        // An escape cut off by the end of the text, such as "%4", counts as malformed and fails
        // the whole text. A "+" is not an escape and stays a plus.
        const int high = i + 1 < bytes.size() ? hexValue(bytes[i + 1]) : -1;
        const int low = i + 2 < bytes.size() ? hexValue(bytes[i + 2]) : -1;
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    // Decoding waits until all bytes are gathered, because one character can span several escapes:
    // "%E4%B8%AD" is the single character "中".
    return fromUtf8Strict(out);
}

QString NSString_Extensions::UrlUtf8(const QString& text) {
    return percentEncode(text, isAddressSafe);
}

std::optional<QString> NSString_Extensions::stringWithUTF8FormatData(const QByteArray& data) {
    const auto text = fromUtf8Strict(data);
    if (!text) {
        return std::nullopt;
    }
    return URLDecodeString(*text);
}

std::optional<QString> NSString_Extensions::getParamValueFromUrl(const QString& url,
                                                                 const QString& paramName) {
    // Callers may pass "id" or "id="; including the sign keeps "id" from matching "idx=".
    const QString name = paramName.endsWith(u'=') ? paramName : paramName + u'=';
    const qsizetype at = url.indexOf(name);
    if (at < 0) {
        return std::nullopt;
    }
    // The name must follow a separator, so "id" is not read out of "?uid=5". A match at the very
    // start counts as if a "?" stood before it.
    const QChar before = at == 0 ? QLatin1Char('?') : url[at - 1];
    if (before != u'?' && before != u'&' && before != u'#') {
        return std::nullopt;
    }
    const qsizetype start = at + name.size();
    const qsizetype end = url.indexOf(u'&', start);
    // Without a further "&" the value runs to the end of the text. An empty value gives a present
    // "", while an absent parameter gives nullopt.
    return URLDecodeString(url.mid(start, end < 0 ? -1 : end - start));
}

QString NSString_Extensions::stringByCharWithUTF8(const char* bytes) {
    // Unlike fromUtf8Strict, this puts replacement characters in place of malformed bytes and does
    // not fail.
    return QString::fromUtf8(bytes);
}

std::optional<QString> NSString_Extensions::mobilePhoneFilter(const QString& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    QString digits;
    for (const QChar c : text) {
        // Only ASCII digits pass, so "+86 138" gives "86138". A non-empty text without digits
        // yields a present but empty result, not nullopt.
        if (c >= u'0' && c <= u'9') {
            digits.append(c);
        }
    }
    return digits;
}

QString NSString_Extensions::convertFileName(const QString& text) {
    QString name;
    for (const QChar c : text) {
        // Unsafe characters are dropped, not replaced: "a/b c.txt" becomes "abc.txt", so different
        // inputs can end up with the same name. Letters outside ASCII stay.
        if (!fileNameUnsafe.contains(c)) {
            name.append(c);
        }
    }
    if (name.isEmpty()) {
        name = QStringLiteral("temp");
    }
    Log::info(name);
    return name;
}

QSizeF NSString_Extensions::sizeForNSStringText(const QString& text, const QFont& font,
                                                const QSizeF& constrainedToSize) {
    const QRectF bounds(QPointF(0, 0), constrainedToSize);
    // The given width decides where lines wrap at words. Text is not cut to the rectangle, so the
    // returned size can exceed the constraint.
    return QFontMetricsF(font).boundingRect(bounds, Qt::TextWordWrap, text).size();
}

std::optional<QJsonValue> NSString_Extensions::JSONStrToObj(const QString& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || document.isNull()) {
        // Reply texts may carry tokens: the report names only the length and a masked start.
        ErrorReporter::report(QStringLiteral("json"), QStringLiteral("jsonErr"), QStringLiteral("2"),
                              QStringLiteral("unreadable JSON text %1").arg(Log::mask(text)));
        return std::nullopt;
    }
    if (document.isArray()) {
        return QJsonValue(document.array());
    }
    return QJsonValue(document.object());
}

QString NSString_Extensions::md5(const QString& text) {
    // The digest's letters are upper-cased here, while SHA1digest hands on its result as Password
    // gives it; a comparison must use matching case.
    return Password::md5(text).toUpper();
}

QString NSString_Extensions::SHA1digest(const QString& text) {
    return Password::sha1(text);
}

std::optional<QString> NSString_Extensions::DES(const QString& text, int encryptOrDecrypt,
                                                const QString& key) {
    return cipherText(false, text, encryptOrDecrypt, key);
}

std::optional<QString> NSString_Extensions::TripleDES(const QString& text, int encryptOrDecrypt,
                                                      const QString& key) {
    return cipherText(true, text, encryptOrDecrypt, key);
}

QByteArray NSString_Extensions::tripleDESIV() {
    // Read on every call, so a changed setting takes effect at once. Decryption needs the vector
    // used for encryption: with another one, the first block comes out wrong. The value is cut or
    // zero-filled to one block.
    const QVariant value = UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("TripleDESIV"));
    return keyBytes(value.isValid() ? value.toString() : QStringLiteral("bolt Ram"), DES_BLOCK_SIZE);
}

QString NSString_Extensions::encodeBase64(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toBase64());
}

std::optional<QString> NSString_Extensions::decodeBase64(const QString& text) {
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
    // Fails on characters outside the Base64 alphabet; bytes that decode but are not UTF-8 fail in
    // the next step. Unlike cipherText, an empty text is accepted.
    if (!decoded) {
        return std::nullopt;
    }
    return fromUtf8Strict(decoded.decoded);
}

std::optional<QString> NSString_Extensions::fromUtf8Strict(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would hold it
    // back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The explicit QString matters: decode returns a lazy object, and the conversion that sets the
    // error flag runs on this assignment, before hasError is asked.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}
