#include "ExternalLib/Obx/Class/ToolKits.h"

#include "platform/dispatch/Clock.h"
#include "protocol/QwShopProtocolUtils.h"

#include <QLocale>
#include <QUrl>

#include <nettle/sha1.h>

QString ToolKits::dateWithGMT() {
    return QLocale(QLocale::English)
        .toString(Clock::instance().now().toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
}

QString ToolKits::urlEncode(const QString& text) {
    // toPercentEncoding leaves "~" alone; the storage signs with it encoded.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArray(), QByteArrayLiteral("~")));
}

QString ToolKits::SHA1digest(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    sha1_ctx ctx;
    sha1_init(&ctx);
    sha1_update(&ctx, size_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.constData()));
    QByteArray digest(SHA1_DIGEST_SIZE, Qt::Uninitialized);
    sha1_digest(&ctx, SHA1_DIGEST_SIZE, reinterpret_cast<uint8_t*>(digest.data()));
    return QString::fromLatin1(digest.toHex());
}

QByteArray ToolKits::decodeHexString(const QString& hex) {
    const auto digit = [](QChar c) {
        const int u = c.unicode();
        return (u >= 'A' ? u - 'A' + 10 : u - '0') & 0x0f;
    };
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        bytes.append(char(digit(hex[i]) * 16 + digit(hex[i + 1])));
    }
    return bytes;
}

QString ToolKits::base64Encoded(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

QString ToolKits::guid() {
    return QwShopProtocolUtils::createUUID();
}
