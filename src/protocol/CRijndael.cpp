/*
 * Enciphers one text per call: the key and vector are looked up and checked, the text is cut at a
 * zero byte and padded, and nettle's CBC runs over it in one go before the result becomes hex.
 * Nothing is kept between calls, so a changed setting counts from the next one. The length of the
 * decoded key, not the tracker flag, selects AES-192 or AES-128.
 */
#include "protocol/CRijndael.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"

#include <nettle/aes.h>
#include <nettle/cbc.h>

const QString CRijndael::kLoginKeySetting = QStringLiteral("protocol/loginTokenKey");
const QString CRijndael::kTrackerKeySetting = QStringLiteral("protocol/trackerPinKey");
const QString CRijndael::kIvSetting = QStringLiteral("protocol/cipherIv");

namespace {

constexpr int kBlock = AES_BLOCK_SIZE;

QString setting(const QString& key, const char* fallback) {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // A stored setting wins even when its value is unusable; the fallback only stands in for an
    // absent one.
    return defaults.hasKey(key) ? defaults.stringForKey(key) : QString::fromLatin1(fallback);
}

// Only upper-case hex digits count, as the key texts are written.
bool decodeKey(const QString& hex, QByteArray& key) {
    if (hex.size() != 32 && hex.size() != 48) {
        return false;
    }
    // fromHex skips characters that are not hex digits, so without this check a bad digit would
    // give a key that is too short.
    for (QChar c : hex) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    key = QByteArray::fromHex(hex.toLatin1());
    return true;
}

void encrypt128(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
    aes128_encrypt(static_cast<const aes128_ctx*>(ctx), length, dst, src);
}

void encrypt192(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
    aes192_encrypt(static_cast<const aes192_ctx*>(ctx), length, dst, src);
}

} // namespace

QString CRijndael::EncryptString2(const QByteArray& text, bool tracker) {
    QByteArray key;
    const QString keyText =
        tracker ? setting(kTrackerKeySetting, "39E6C1A85F0B7D24E1C9063AB58F72D4")
                : setting(kLoginKeySetting, "7C31A9E04B6D25F8C0E91B374A5D6E82B9F0C3172D4E6A58");
    const QByteArray iv = setting(kIvSetting, "9381726354617283").toLatin1();
    // Must come before the cipher calls: nettle reads a fixed number of key and vector bytes and
    // is not told their real length.
    if (!decodeKey(keyText, key) || iv.size() != kBlock) {
        Log::info(QStringLiteral("CRijndael: the cipher key or vector setting is not usable"));
        return QStringLiteral("0");
    }

    QByteArray plain = text.left(text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0'));
    // Between 1 and 16: a text of 5 bytes gets 11 bytes of value 11, one of 16 bytes gets a whole
    // extra block.
    const int pad = kBlock - plain.size() % kBlock;
    plain.append(QByteArray(pad, char(pad)));

    QByteArray cipher(plain.size(), Qt::Uninitialized);
    // cbc_encrypt leaves the last cipher block in the vector it is given, so it works on a copy.
    QByteArray chain = iv;
    const auto* in = reinterpret_cast<const uint8_t*>(plain.constData());
    auto* out = reinterpret_cast<uint8_t*>(cipher.data());
    auto* ivBytes = reinterpret_cast<uint8_t*>(chain.data());
    if (key.size() == 24) {
        aes192_ctx ctx;
        aes192_set_encrypt_key(&ctx, reinterpret_cast<const uint8_t*>(key.constData()));
        cbc_encrypt(&ctx, encrypt192, kBlock, ivBytes, plain.size(), out, in);
    } else {
        aes128_ctx ctx;
        aes128_set_encrypt_key(&ctx, reinterpret_cast<const uint8_t*>(key.constData()));
        cbc_encrypt(&ctx, encrypt128, kBlock, ivBytes, plain.size(), out, in);
    }
    return QString::fromLatin1(cipher.toHex().toUpper());
}
