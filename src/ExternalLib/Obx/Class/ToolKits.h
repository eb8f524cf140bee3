#pragma once

#include <QByteArray>
#include <QString>

// The storage toolkit. guid() is also the source of fresh identifiers for the
// whole system (client message ids, upload tags, temporary names).
class ToolKits {
public:
    // The current time as an HTTP date: "Sat, 05 Jan 2026 10:00:00 GMT", English names, always GMT.
    static QString dateWithGMT();
    // UTF-8 bytes with every byte but ASCII letters, digits, "-", "." and "_" written as "%XX".
    static QString urlEncode(const QString& text);
    // 40 lower-case hex digits of the SHA-1 of the text's UTF-8 bytes.
    static QString SHA1digest(const QString& text);
    // Pairs of hex digits (either case) to bytes; an odd last digit is ignored.
    static QByteArray decodeHexString(const QString& hex);
    // Standard Base64 with padding, no line breaks.
    static QString base64Encoded(const QByteArray& bytes);
    // A new random UUID, 8-4-4-4-12, upper-case.
    static QString guid();
};
