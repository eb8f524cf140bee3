#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QSizeF>
#include <QString>

#include <optional>

class QFont;

// Text helpers shared by the whole system. A null QString stands for "no
// text", as opposed to an empty one; answers that may be missing are
// std::optional. None of them throws or keeps state.
class NSString_Extensions {
public:
    // Cipher operation codes.
    static constexpr int Encrypt = 0;
    static constexpr int Decrypt = 1;

    // Canonically equivalent texts are the same; nothing (a null text) is never the same.
    static bool isSame(const QString& text, const QString& other);
    // True for nothing and for the null value; an empty text is not null.
    static bool isNullString(const QString& value);
    static bool isNullString(const QJsonValue& value);
    // True for nothing and for a text that is empty once spaces and tabs are
    // trimmed from both ends (line breaks are kept).
    static bool isEmptyString(const QString& text);
    // The value when it is a non-empty text, else "".
    static QString fromHtmlString(const QJsonValue& value);
    // Non-zero bytes of the UTF-16 form: a display-width count (1 for ASCII, 2 for most CJK).
    static qsizetype stringLength(const QString& text);

    // The leading number of a text, as the platform's text-to-number reading
    // does: leading white space, a sign, digits; 0 when there is none.
    static qint64 integerValue(const QString& text);
    static double doubleValue(const QString& text);
    static float floatValue(const QString& text);

    // Escapes every UTF-8 byte but ASCII letters, digits, "-", "." and "_": for single query values.
    static QString URLEncodedString(const QString& text);
    // Replaces every percent escape; nothing for a malformed escape or bytes that are not UTF-8.
    static std::optional<QString> URLDecodeString(const QString& text);
    // Escapes only what may never stand in an address, keeping its structure: for whole addresses.
    static QString UrlUtf8(const QString& text);
    // The data as UTF-8 with its percent escapes replaced; nothing when either step fails.
    static std::optional<QString> stringWithUTF8FormatData(const QByteArray& data);
    // The decoded value of the argument "name=" ("=" is added when missing). Only
    // the first occurrence of the name counts, and only when it starts the
    // address or follows "?", "&" or "#"; otherwise nothing.
    static std::optional<QString> getParamValueFromUrl(const QString& url, const QString& paramName);
    static QString stringByCharWithUTF8(const char* bytes);
    // The ASCII digits of the text; nothing for an empty text.
    static std::optional<QString> mobilePhoneFilter(const QString& text);
    // The text without the characters an address or file name must not hold; "temp" when none is left.
    static QString convertFileName(const QString& text);
    static QSizeF sizeForNSStringText(const QString& text, const QFont& font,
                                      const QSizeF& constrainedToSize);

    // The text's JSON object or array; nothing for a text that is not JSON
    // (reported as an interface error, with the text masked).
    static std::optional<QJsonValue> JSONStrToObj(const QString& text);

    // MD5 as 32 upper-case hex digits, SHA-1 as 40 lower-case hex digits, of the UTF-8 bytes.
    static QString md5(const QString& text);
    static QString SHA1digest(const QString& text);

    // DES-ECB (8-byte key) and triple DES-CBC (24-byte key, the configured IV),
    // both with PKCS#7 padding. Encrypting gives Base64, decrypting takes
    // Base64 and gives the UTF-8 text; nothing when that fails. Key texts
    // shorter than the key are filled out with zero bytes.
    static std::optional<QString> DES(const QString& text, int encryptOrDecrypt, const QString& key);
    static std::optional<QString> TripleDES(const QString& text, int encryptOrDecrypt, const QString& key);
    // The IV of triple DES, a setting.
    static QByteArray tripleDESIV();

    // Base64 of the UTF-8 bytes, and back; nothing when the input is not
    // Base64 or its bytes are not UTF-8.
    static QString encodeBase64(const QString& text);
    static std::optional<QString> decodeBase64(const QString& text);

    // Strict UTF-8: nothing when the bytes are not UTF-8.
    static std::optional<QString> fromUtf8Strict(const QByteArray& bytes);
};
