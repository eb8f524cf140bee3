/*
 * Turns hex text or 0-255 components into QColor and components back into hex text. Text is
 * trimmed and upper-cased, loses its prefixes, and is then cut into three pairs that must each
 * give a number. All numeric routes share one scaling, component divided by 255, and no state is
 * kept between calls.
 */
#include "Utility/UIColor_Extensions.h"

#include <optional>

namespace {

// Knows upper-case letters only, which is enough because colorWithHexString upper-cases the text
// first.
int hexDigit(QChar c) {
    if (c >= u'0' && c <= u'9') {
        return c.unicode() - u'0';
    }
    if (c >= u'A' && c <= u'F') {
        return c.unicode() - u'A' + 10;
    }
    return -1;
}

// The leading hex digits of a two-character pair, as a scanner reads them:
// "B3" is 179, "1Z" is 1; nothing when the pair does not begin with a digit.
std::optional<int> hexPair(QStringView pair) {
    const int high = hexDigit(pair.at(0));
    if (high < 0) {
        return std::nullopt;
    }
    const int low = hexDigit(pair.at(1));
    return low < 0 ? high : high * 16 + low;
}

float unit(int component) {
    return static_cast<float>(component) / 255.0f;
}

} // namespace

QColor UIColor_Extensions::colorWithHexString(const QString& hex) {
    const QColor clear(0, 0, 0, 0);
    QString text = hex.trimmed().toUpper();
    if (text.size() < 6) {
        return clear;
    }
    if (text.startsWith(u"0X")) {
        text.remove(0, 2);
    }
    if (text.startsWith(u'#')) {
        text.remove(0, 1);
    }
    // After both prefixes are gone exactly six digits must remain, which also keeps the three
    // slices below in range: "0x#b3b3b3" becomes "#B3B3B3", then "B3B3B3".
    if (text.size() != 6) {
        return clear;
    }
    const QStringView digits(text);
    const auto red = hexPair(digits.sliced(0, 2));
    const auto green = hexPair(digits.sliced(2, 2));
    const auto blue = hexPair(digits.sliced(4, 2));
    if (!red || !green || !blue) {
        return clear;
    }
    return QColor::fromRgbF(unit(*red), unit(*green), unit(*blue), 1.0f);
}

QColor UIColor_Extensions::color(int red, int green, int blue, float alpha) {
    return QColor::fromRgbF(unit(red), unit(green), unit(blue), alpha);
}

QColor UIColor_Extensions::colorFromRGB(quint32 rgb) {
    return QColor::fromRgbF(unit((rgb >> 16) & 0xFF), unit((rgb >> 8) & 0xFF), unit(rgb & 0xFF), 1.0f);
}

QImage UIColor_Extensions::createImageWithColor(const QColor& color) {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

QString UIColor_Extensions::colorToHex(int red, int green, int blue, float) {
    return u'#' + ToHex(red) + ToHex(green) + ToHex(blue);
}

QString UIColor_Extensions::ToHex(int value) {
    // The mask keeps the result at two digits: 256 gives "00" and -1 gives "FF".
    return QString::asprintf("%02X", static_cast<unsigned>(value) & 0xFFu);
}
