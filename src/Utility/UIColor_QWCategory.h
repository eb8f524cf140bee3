#pragma once

#include <QColor>
#include <QString>

#include <optional>

// Red, green, blue (0 to 1) to hue (degrees), saturation and value. Black and
// every grey have no hue: hue -1 and saturation 0.
void RGBtoHSV(float red, float green, float blue, float* hue, float* saturation, float* value);
// Hue (degrees), saturation and value to red, green and blue; saturation 0 gives grey.
void HSVtoRGB(float hue, float saturation, float value, float* red, float* green, float* blue);

// Hue, saturation and value helpers over RGB colours (alpha is kept).
class UIColor_QWCategory {
public:
    // "#RRGGBB" (the first character is skipped, whatever it is); nothing for a shorter text.
    static std::optional<QColor> colorWithHex(const QString& hex);
    static QColor colorWithHue(float hue, float saturation, float value, float alpha);
    static QColor multiplyHue(const QColor& color, float hue, float saturation, float value);
    static QColor addHue(const QColor& color, float hue, float saturation, float value);
    static QColor copyWithAlpha(const QColor& color, float alpha);
    // Paler and brighter: saturation times 0.4, value times 1.2.
    static QColor highlight(const QColor& color);
    // Duller and darker: saturation and value times 0.6.
    static QColor shadow(const QColor& color);
    static float hue(const QColor& color);
    static float saturation(const QColor& color);
    static float value(const QColor& color);
};
