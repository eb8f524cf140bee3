/*
 * Hashes texts with nettle and passes the escape, cipher and Base64 calls on to
 * NSString_Extensions. The two digests share one path: UTF-8 bytes into a context, raw digest into
 * a buffer, buffer to hex. The key setting is read from the user defaults on each call.
 */
#include "Utility/Password.h"

#include "Utility/NSString_Extensions.h"
#include "platform/defaults/UserDefaults.h"

#include <QByteArray>

#include <nettle/md5.h>
#include <nettle/sha1.h>

QString Password::URLEncodedString(const QString& text) {
    return NSString_Extensions::URLEncodedString(text);
}

std::optional<QString> Password::URLDecodedString(const QString& text) {
    return NSString_Extensions::URLDecodeString(text);
}

// Gives lower-case digits, while NSString_Extensions::md5 gives upper-case ones, so the two
// results can't be compared as they stand. An empty text still has a digest.
QString Password::md5(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.constData()));
    // Sized beforehand because nettle writes the raw bytes straight into it; 16 bytes become 32
    // hex digits.
    QByteArray digest(MD5_DIGEST_SIZE, '\0');
    md5_digest(&ctx, digest.size(), reinterpret_cast<uint8_t*>(digest.data()));
    return QString::fromLatin1(digest.toHex());
}

QString Password::sha1(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    sha1_ctx ctx;
    sha1_init(&ctx);
    sha1_update(&ctx, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.constData()));
    QByteArray digest(SHA1_DIGEST_SIZE, '\0');
    sha1_digest(&ctx, digest.size(), reinterpret_cast<uint8_t*>(digest.data()));
    return QString::fromLatin1(digest.toHex());
}

// The key and the operation code change places on the way through.
std::optional<QString> Password::DESWithKey(const QString& text, const QString& key, int encryptOrDecrypt) {
    return NSString_Extensions::DES(text, encryptOrDecrypt, key);
}

std::optional<QString> Password::TripleDESWithKey(const QString& text, const QString& key,
                                                  int encryptOrDecrypt) {
    return NSString_Extensions::TripleDES(text, encryptOrDecrypt, key);
}

QString Password::encodeBase64(const QString& text) {
    return NSString_Extensions::encodeBase64(text);
}

std::optional<QString> Password::decodeBase64(const QString& text) {
    return NSString_Extensions::decodeBase64(text);
}

QString Password::savedPasswordDESKey() {
    const QVariant value =
        UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("SavedPasswordDESKey"));
    // The fallback applies only when no valid value is stored; a stored empty text is returned as
    // it is.
    return value.isValid() ? value.toString() : QStringLiteral("RvomTu");
}
