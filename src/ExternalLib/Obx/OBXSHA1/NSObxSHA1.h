#pragma once

#include <QByteArray>
#include <QString>

// The keyed digest of the storage signatures: HMAC-SHA1 (RFC 2104) with a Base64 result.
class NSObxSHA1 {
public:
    // Base64 of HMAC-SHA1(key, message), 28 characters. The key is taken as its
    // UTF-8 bytes (the storage keys are ASCII), the message as UTF-8.
    static QString getSHA1Byte(const QString& key, const QString& message);
    // The raw 20-byte HMAC-SHA1 of the message under the key bytes.
    static QByteArray hmacSha1(const QByteArray& key, const QByteArray& message);
    static QString base64EncodedData(const QByteArray& bytes);
};
