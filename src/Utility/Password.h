#pragma once

#include <QString>

#include <optional>

// Digests, ciphers and escapes applied to a text (the receiver comes first).
class Password {
public:
    static QString URLEncodedString(const QString& text);
    static std::optional<QString> URLDecodedString(const QString& text);

    // 32 lower-case hex digits of the MD5 of the UTF-8 bytes.
    static QString md5(const QString& text);
    // 40 lower-case hex digits of the SHA-1 of the UTF-8 bytes.
    static QString sha1(const QString& text);

    // DES and triple DES of the text with the key (see NSString_Extensions::DES).
    static std::optional<QString> DESWithKey(const QString& text, const QString& key, int encryptOrDecrypt);
    static std::optional<QString> TripleDESWithKey(const QString& text, const QString& key,
                                                   int encryptOrDecrypt);

    static QString encodeBase64(const QString& text);
    static std::optional<QString> decodeBase64(const QString& text);

    // The key that enciphers the remembered password, a setting.
    static QString savedPasswordDESKey();
};
