/*
 * Converts colours between red-green-blue and hue-saturation-value, and builds colour adjustments
 * on that pair. An adjustment reads the colour with hsvOf, changes the three numbers and goes back
 * through fromHsv; alpha travels beside them, since the conversion does not carry it. The
 * functions keep no state.
 */
#include "Utility/UIColor_QWCategory.h"

#include <algorithm>
#include <cmath>

void RGBtoHSV(float red, float green, float blue, float* hue, float* saturation, float* value) {
    const float largest = std::max({red, green, blue});
    const float smallest = std::min({red, green, blue});
    const float delta = largest - smallest;
    *value = largest;
    // A grey has no hue; dividing by its zero delta would give one that is not a number.
    if (largest == 0 || delta == 0) {
        *saturation = 0;
        *hue = -1;
        return;
    }
    *saturation = delta / largest;
    // The largest component picks the base angle (0, 120 or 240) and the other two shift it by up
    // to 60 degrees. Red 1, green 0.5, blue 0 gives 60 * 0.5 = 30. The exact comparison works
    // because largest is a copy of one of the three.
    if (red == largest) {
        *hue = 60 * ((green - blue) / delta);
    } else if (green == largest) {
        *hue = 60 * (2 + (blue - red) / delta);
    } else {
        *hue = 60 * (4 + (red - green) / delta);
    }
    // Only the red case can go below zero: red 1, green 0, blue 0.5 gives -30, which becomes 330.
    if (*hue < 0) {
        *hue += 360;
    }
}

void HSVtoRGB(float hue, float saturation, float value, float* red, float* green, float* blue) {
    if (saturation == 0) {
        *red = *green = *blue = value;
        return;
    }
    // The whole part of hue / 60 picks one of six sectors and the fraction f is the place inside
    // it. Hue 30 with saturation and value 1 gives sector 0, f 0.5, p 0 and t 0.5, so red 1, green
    // 0.5, blue 0.
    const float h = hue / 60;
    const float sector = std::floor(h);
    const float f = h - sector;
    const float p = value * (1 - saturation);
    const float q = value * (1 - saturation * f);
    const float t = value * (1 - saturation * (1 - f));
    // The sector is compared as a float: a hue far out of range must not overflow an integer.
    if (sector == 0) {
        *red = value, *green = t, *blue = p;
    } else if (sector == 1) {
        *red = q, *green = value, *blue = p;
    } else if (sector == 2) {
        *red = p, *green = value, *blue = t;
    } else if (sector == 3) {
        *red = p, *green = q, *blue = value;
    } else if (sector == 4) {
        *red = t, *green = p, *blue = value;
    } else {
        *red = value, *green = p, *blue = q;
    }
}

namespace {

struct Hsv {
    float hue;
    float saturation;
    float value;
};

// Alpha is dropped here, so callers that build a new colour pass color.alphaF() on themselves.
Hsv hsvOf(const QColor& color) {
    Hsv hsv{};
    RGBtoHSV(color.redF(), color.greenF(), color.blueF(), &hsv.hue, &hsv.saturation, &hsv.value);
    return hsv;
}

QColor fromHsv(const Hsv& hsv, float alpha) {
    float red = 0;
    float green = 0;
    float blue = 0;
    HSVtoRGB(hsv.hue, hsv.saturation, hsv.value, &red, &green, &blue);
    return QColor::fromRgbF(red, green, blue, alpha);
}

} // namespace

std::optional<QColor> UIColor_QWCategory::colorWithHex(const QString& hex) {
    // Seven characters keep the slices at 1, 3 and 5 in range; characters after the seventh are
    // ignored.
    if (hex.size() < 7) {
        return std::nullopt;
    }
    // A pair that is not hex reads as 0.
    const auto component = [&](qsizetype at) { return QStringView(hex).sliced(at, 2).toInt(nullptr, 16); };
    const int red = component(1);
    const int green = component(3);
    const int blue = component(5);
    return QColor::fromRgbF(red / 255.0f, green / 255.0f, blue / 255.0f, 1.0f);
}

QColor UIColor_QWCategory::colorWithHue(float hue, float saturation, float value, float alpha) {
    return fromHsv({hue, saturation, value}, alpha);
}

// A grey stays grey whatever the factors: its saturation of 0 stays 0 when multiplied, and
// HSVtoRGB then never looks at the hue of -1.
QColor UIColor_QWCategory::multiplyHue(const QColor& color, float hue, float saturation, float value) {
    const Hsv hsv = hsvOf(color);
    return fromHsv({hsv.hue * hue, hsv.saturation * saturation, hsv.value * value}, color.alphaF());
}

QColor UIColor_QWCategory::addHue(const QColor& color, float hue, float saturation, float value) {
    const Hsv hsv = hsvOf(color);
    return fromHsv({hsv.hue + hue, hsv.saturation + saturation, hsv.value + value}, color.alphaF());
}

QColor UIColor_QWCategory::copyWithAlpha(const QColor& color, float alpha) {
    return QColor::fromRgbF(color.redF(), color.greenF(), color.blueF(), alpha);
}

QColor UIColor_QWCategory::highlight(const QColor& color) {
    return multiplyHue(color, 1, 0.4f, 1.2f);
}

QColor UIColor_QWCategory::shadow(const QColor& color) {
    return multiplyHue(color, 1, 0.6f, 0.6f);
}

float UIColor_QWCategory::hue(const QColor& color) {
    return hsvOf(color).hue;
}

float UIColor_QWCategory::saturation(const QColor& color) {
    return hsvOf(color).saturation;
}

float UIColor_QWCategory::value(const QColor& color) {
    return hsvOf(color).value;
}
