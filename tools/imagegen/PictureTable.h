#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// The table of the application's drawn pictures, one per line:
//
//   icon    <name> <Material icon name> <side px> <tint> [<disc colour>]
//   face    <name> <emoji> <side px>
//   bigface <name> <emoji> <side px> <bounce|turn|pulse>
//
// Colours are "#RRGGBB" or "#AARRGGBB". A "#" standing alone (followed by a
// space or the line's end) starts a comment; blank lines are skipped. Names are unique, and so are the faces'
// emoji: each face stands for one meaning.
class PictureTable {
public:
    enum class Kind { Icon, Face, BigFace };
    enum class Motion { None, Bounce, Turn, Pulse };

    struct Picture {
        Kind kind = Kind::Icon;
        QString name;
        QString glyph; // the Material icon name, or the emoji itself
        int side = 0;
        QColor tint;
        QColor disc; // invalid for none
        Motion motion = Motion::None;
        int line = 0;
    };

    // The pictures, or nothing with the first error ("line 3: ...") in error.
    [[nodiscard]] static std::optional<QList<Picture>> parse(const QString& text, QString* error);
};
