/*
 * Checks colour parsing, formatting, conversion between RGB and HSV, and the colours derived
 * through HSV. Most tests walk a table of inputs and expected results, with a trace naming the
 * failing row. Exact checks compare packed 8-bit values, while float checks carry a tolerance
 * sized to the rounding of the step under test.
 */
#include "Utility/UIColor_Extensions.h"
#include "Utility/UIColor_QWCategory.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using C = UIColor_Extensions;
using Q = UIColor_QWCategory;

// Pairs are read one by one up to the first non-hex digit, so "1Z" counts as 1, while a pair with
// no leading digit, as in "zz", rejects the text. A 0X may stand before the #, but not after it.
TEST(HexColour, ReadsSixHexDigitsAfterOptionalPrefixes) {
    const struct {
        const char* text;
        QColor colour;
    } cases[] = {
        {"#b3b3b3", QColor(179, 179, 179)},
        {"#B3B3B3", QColor(179, 179, 179)},
        {"b3b3b3", QColor(179, 179, 179)},
        {"0xb3b3b3", QColor(179, 179, 179)},
        {"0Xb3b3b3", QColor(179, 179, 179)},
        {"  #b3b3b3\n", QColor(179, 179, 179)},
        {"0X#b3b3b3", QColor(179, 179, 179)},
        {"0XFFF799", QColor(255, 247, 153)},
        {"#000333", QColor(0, 3, 51)},
        {"#1Z0000", QColor(1, 0, 0)},
        // Everything else is the clear colour.
        {"#fff", QColor(0, 0, 0, 0)},
        {"#0Xb3b3b3", QColor(0, 0, 0, 0)},
        {"b3b3b3ff", QColor(0, 0, 0, 0)},
        {"#b3b3b", QColor(0, 0, 0, 0)},
        {"#zzzzzz", QColor(0, 0, 0, 0)},
        {"#b3 3b3", QColor(0, 0, 0, 0)},
        {"", QColor(0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(C::colorWithHexString(QString::fromUtf8(c.text)).rgba(), c.colour.rgba());
    }
    // A null string is a separate input from the empty one in the table.
    EXPECT_EQ(C::colorWithHexString(QString()).alpha(), 0);
    EXPECT_FLOAT_EQ(C::colorWithHexString(QStringLiteral("0XFFF799")).greenF(), 247 / 255.0f);
}

TEST(HexColour, ComponentHelpers) {
    EXPECT_EQ(C::color(255, 128, 0, 0.5f).rgba(), QColor(255, 128, 0, 128).rgba());
    // The tolerance demands more than 8-bit alpha: 64/255 is 0.25098, which would miss 0.25 by
    // about 0.001.
    EXPECT_NEAR(C::color(255, 128, 0, 0.25f).alphaF(), 0.25f, 1e-4);
    EXPECT_EQ(C::colorFromRGB(0x12AB34).rgba(), QColor(0x12, 0xAB, 0x34).rgba());

    const QImage image = C::createImageWithColor(QColor(10, 20, 30));
    EXPECT_EQ(image.size(), QSize(1, 1));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(10, 20, 30));

    const struct {
        int value;
        const char* hex;
    } cases[] = {{0, "00"}, {5, "05"}, {10, "0A"}, {58, "3A"}, {160, "A0"}, {171, "AB"}, {255, "FF"}};
    for (const auto& c : cases) {
        EXPECT_EQ(C::ToHex(c.value), QString::fromUtf8(c.hex)) << c.value;
    }
    // The alpha of 0.3 leaves no trace in the text.
    EXPECT_EQ(C::colorToHex(255, 128, 0, 0.3f), QStringLiteral("#FF8000"));
}

TEST(HsvColour, ConvertsBothWays) {
    const struct {
        float r, g, b;
        float h, s, v;
    } cases[] = {
        {1, 0, 0, 0, 1, 1},
        {0, 1, 0, 120, 1, 1},
        {0, 0, 1, 240, 1, 1},
        {1, 1, 0, 60, 1, 1},
        {1, 0, 1, 300, 1, 1},
        {0.5f, 0.25f, 0.25f, 0, 0.5f, 0.5f},
        {0, 0, 0, -1, 0, 0},
        // A grey has no hue rather than one that is not a number.
        {0.5f, 0.5f, 0.5f, -1, 0, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        float h = 0, s = 0, v = 0;
        RGBtoHSV(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_NEAR(h, c.h, 1e-4);
        EXPECT_NEAR(s, c.s, 1e-6);
        EXPECT_NEAR(v, c.v, 1e-6);
        float r = 0, g = 0, b = 0;
        // The computed values are fed back in, so a hue of -1 must be accepted and still give the
        // grey or black it came from.
        HSVtoRGB(h, s, v, &r, &g, &b);
        EXPECT_NEAR(r, c.r, 1e-5);
        EXPECT_NEAR(g, c.g, 1e-5);
        EXPECT_NEAR(b, c.b, 1e-5);
    }
    float r = -1, g = -1, b = -1;
    // A hue far outside 0 to 360 must still yield numbers; which colour comes out is left open.
    HSVtoRGB(1e30f, 1, 1, &r, &g, &b);
    EXPECT_FALSE(std::isnan(r) || std::isnan(g) || std::isnan(b));
}

// QColor keeps 16 bits a component, so a hue comes back to within a hundredth of a degree.
TEST(HsvColour, HighlightAndShadowKeepHueAndAlpha) {
    // This base has hue 20, saturation 0.75 and value 0.6, so the highlight expects 0.3 and 0.72
    // and the shadow 0.45 and 0.36, all short of the limit of 1.
    const QColor base = QColor::fromRgbF(0.6f, 0.3f, 0.15f, 0.7f);
    const float hue = Q::hue(base);
    const QColor light = Q::highlight(base);
    EXPECT_NEAR(Q::hue(light), hue, 1e-2);
    EXPECT_NEAR(Q::saturation(light), Q::saturation(base) * 0.4f, 1e-3);
    EXPECT_NEAR(Q::value(light), Q::value(base) * 1.2f, 1e-3);
    EXPECT_NEAR(light.alphaF(), 0.7f, 1e-3);
    const QColor dark = Q::shadow(base);
    EXPECT_NEAR(Q::hue(dark), hue, 1e-2);
    EXPECT_NEAR(Q::saturation(dark), Q::saturation(base) * 0.6f, 1e-3);
    EXPECT_NEAR(Q::value(dark), Q::value(base) * 0.6f, 1e-3);

    // Red has hue 0, so adding 120 degrees lands on pure green.
    const QColor shifted = Q::addHue(QColor::fromRgbF(1, 0, 0), 120, 0, 0);
    EXPECT_NEAR(shifted.greenF(), 1, 1e-4);
    EXPECT_NEAR(shifted.redF(), 0, 1e-4);
    EXPECT_NEAR(Q::copyWithAlpha(base, 0.2f).alphaF(), 0.2f, 1e-3);
    EXPECT_EQ(Q::colorWithHue(240, 1, 1, 1).rgba(), QColor(0, 0, 255).rgba());
}

TEST(HsvColour, ColorWithHexSkipsTheFirstCharacter) {
    EXPECT_EQ(Q::colorWithHex(QStringLiteral("#FF8000"))->rgba(), QColor(255, 128, 0).rgba());
    // Only the six digits after the skipped character count; the trailing "dd" is ignored.
    EXPECT_EQ(Q::colorWithHex(QStringLiteral("x0a0b0cdd"))->rgba(), QColor(10, 11, 12).rgba());
    EXPECT_FALSE(Q::colorWithHex(QStringLiteral("#FF800")));
    EXPECT_FALSE(Q::colorWithHex(QString()));
}

} // namespace
