/*
 * Computes HMAC-SHA1 on top of nettle's plain SHA-1 and turns it into text. getSHA1Byte hands
 * UTF-8 bytes to hmacSha1, which runs sha1 over the key filled up by padded, and base64EncodedData
 * encodes the result. No state is kept between calls.
 */
#include "ExternalLib/Obx/OBXSHA1/NSObxSHA1.h"

#include <nettle/sha1.h>

namespace {

constexpr int kBlockSize = 64;

// Hashes both parts as one continuous message, which spares building a joined copy.
QByteArray sha1(const QByteArray& first, const QByteArray& second) {
    sha1_ctx ctx;
    sha1_init(&ctx);
    sha1_update(&ctx, size_t(first.size()), reinterpret_cast<const uint8_t*>(first.constData()));
    sha1_update(&ctx, size_t(second.size()), reinterpret_cast<const uint8_t*>(second.constData()));
    QByteArray digest(SHA1_DIGEST_SIZE, Qt::Uninitialized);
    sha1_digest(&ctx, SHA1_DIGEST_SIZE, reinterpret_cast<uint8_t*>(digest.data()));
    return digest;
}

// The key must be at most 64 bytes here, since resize would cut a longer one.
QByteArray padded(QByteArray key, char pad) {
    key.resize(kBlockSize, '\0');
    for (char& byte : key) {
        byte = char(byte ^ pad);
    }
    return key;
}

} // namespace

QByteArray NSObxSHA1::hmacSha1(const QByteArray& key, const QByteArray& message) {
    // A key longer than one block is replaced by its digest; a shorter one is filled with zero bytes.
    const QByteArray keyBytes = key.size() > kBlockSize ? sha1(key, QByteArray()) : key;
    const QByteArray inner = sha1(padded(keyBytes, 0x36), message);
    return sha1(padded(keyBytes, 0x5c), inner);
}

QString NSObxSHA1::getSHA1Byte(const QString& key, const QString& message) {
    return base64EncodedData(hmacSha1(key.toUtf8(), message.toUtf8()));
}

QString NSObxSHA1::base64EncodedData(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}
