#pragma once

#include <QColor>
#include <QFont>

// The app's look in one place: the light theme with the brand blue bars.
namespace Theme {

inline const QColor kBrandBlue{0x4A, 0x6C, 0xB9};
inline const QColor kBackground{0xF2, 0xF2, 0xF2};
inline const QColor kSeparator{0xDB, 0xD9, 0xD8};
inline const QColor kText{0x33, 0x33, 0x33};
inline const QColor kDetailText{0x99, 0x99, 0x99};
inline const QColor kLink{0x00, 0x73, 0xE4};
inline const QColor kDestructive{0xE5, 0x3A, 0x3A};
inline const QColor kSelectedRow{0xD9, 0xD9, 0xD9};

inline constexpr const char* kFontFamily = "WenQuanYi Micro Hei";

// A font of the app family at a size in points (one point is one pixel here).
QFont font(int pointSize, bool bold = false);

} // namespace Theme
