#pragma once

#include <QColor>
#include <QImage>
#include <QString>

// Colours written as hex text, and colours from 0-255 components.
class UIColor_Extensions {
public:
    // "#b3b3b3", "b3b3b3", "0XB3B3B3", "0x#b3b3b3" (white space around it is
    // ignored, letter case too) to an opaque colour. Any other text, a pair
    // that does not begin with a hex digit included, gives the clear colour
    // (all components 0, fully transparent), so a bad colour text makes the
    // element invisible instead of stopping anything.
    static QColor colorWithHexString(const QString& hex);
    // Components 0-255 each divided by 255, with the given alpha (0 to 1).
    static QColor color(int red, int green, int blue, float alpha);
    // 0xRRGGBB, opaque.
    static QColor colorFromRGB(quint32 rgb);
    // A 1 by 1 image filled with the colour, for button backgrounds.
    static QImage createImageWithColor(const QColor& color);
    // "#" and two upper-case hex digits for each of red, green and blue (0-255); alpha takes no part.
    static QString colorToHex(int red, int green, int blue, float alpha);
    // Two upper-case hex digits of a value 0-255: 58 gives "3A", 5 gives "05".
    static QString ToHex(int value);
};
