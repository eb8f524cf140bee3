/*
 * Reads the picture table into records, stopping at the first bad line. Each line loses its
 * comment and outer blanks, is split into fields and checked in order: kind, field count, name,
 * side, then what its kind adds. The names and emoji already seen are kept over the whole parse to
 * catch repeats. A picture joins the list only after its last check, so a returned list holds
 * complete records.
 */
#include "PictureTable.h"

#include <QRegularExpression>
#include <QSet>

namespace {

std::optional<QColor> colourFrom(const QString& text) {
    // QColor also understands colour names, so the pattern holds the table to the two hash forms.
    // With eight digits the alpha comes first: #80FF0000 is a half-transparent red.
    static const QRegularExpression pattern(QStringLiteral("^#([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$"));
    if (!pattern.match(text).hasMatch()) {
        return std::nullopt;
    }
    return QColor::fromString(text);
}

std::optional<PictureTable::Motion> motionFrom(const QString& text) {
    if (text == QLatin1String("bounce")) {
        return PictureTable::Motion::Bounce;
    }
    if (text == QLatin1String("turn")) {
        return PictureTable::Motion::Turn;
    }
    if (text == QLatin1String("pulse")) {
        return PictureTable::Motion::Pulse;
    }
    return std::nullopt;
}

} // namespace

std::optional<QList<PictureTable::Picture>> PictureTable::parse(const QString& text, QString* error) {
    static const QRegularExpression namePattern(QStringLiteral("^[A-Za-z0-9_]+$"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // The mark must have white space or the line's edge on both sides, so the colour #FF0000 is
    // not cut off as a comment.
    static const QRegularExpression comment(QStringLiteral("(^|\\s)#(\\s|$)"));
    QList<Picture> pictures;
    QSet<QString> names;
    QSet<QString> emoji;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        const auto commentStart = comment.match(line);
        if (commentStart.hasMatch()) {
            line.truncate(commentStart.capturedStart());
        }
        // Also removes the carriage return of a CRLF line, and leading blanks that would make the
        // first field empty.
        line = line.trimmed();
        if (line.isEmpty()) {
            continue;
        }
        // Writes through error without a check, so the caller must pass a real string. Lines are
        // counted from 1.
        auto fail = [&](const QString& why) {
            *error = QStringLiteral("line %1: %2").arg(i + 1).arg(why);
            return std::nullopt;
        };
        const QStringList fields = line.split(space);
        Picture picture;
        picture.line = i + 1;
        const QString& kind = fields[0];
        qsizetype expected = 4;
        if (kind == QLatin1String("icon")) {
            picture.kind = Kind::Icon;
            // Six fields mean an icon with a disc. Any other count is held against five, so four
            // fields are reported as "4 fields where icon kind takes 5".
            expected = fields.size() == 6 ? 6 : 5;
        } else if (kind == QLatin1String("face")) {
            picture.kind = Kind::Face;
        } else if (kind == QLatin1String("bigface")) {
            picture.kind = Kind::BigFace;
            expected = 5;
        } else {
            return fail(QStringLiteral("unknown kind \"%1\"").arg(kind));
        }
        // The reads of fields 1 to 5 below rely on this check.
        if (fields.size() != expected) {
            return fail(QStringLiteral("%1 fields where %2 kind takes %3")
                            .arg(fields.size())
                            .arg(kind)
                            .arg(expected));
        }
        picture.name = fields[1];
        if (!namePattern.match(picture.name).hasMatch()) {
            return fail(QStringLiteral("bad name \"%1\"").arg(picture.name));
        }
        if (names.contains(picture.name)) {
            return fail(QStringLiteral("\"%1\" is listed twice").arg(picture.name));
        }
        picture.glyph = fields[2];
        bool ok = false;
        picture.side = fields[3].toInt(&ok);
        // Both limits are allowed values, and text that is not a whole number is refused through
        // ok.
        if (!ok || picture.side < 8 || picture.side > 512) {
            return fail(QStringLiteral("side \"%1\" is not 8 to 512 pixels").arg(fields[3]));
        }
        if (picture.kind == Kind::Icon) {
            const auto tint = colourFrom(fields[4]);
            if (!tint) {
                return fail(QStringLiteral("bad colour \"%1\"").arg(fields[4]));
            }
            picture.tint = *tint;
            if (fields.size() == 6) {
                const auto disc = colourFrom(fields[5]);
                if (!disc) {
                    return fail(QStringLiteral("bad colour \"%1\"").arg(fields[5]));
                }
                picture.disc = *disc;
            }
        } else {
            // Faces and big faces share this set, so one emoji cannot serve as both. Icons are not
            // checked, and two of them may use the same glyph.
            if (emoji.contains(picture.glyph)) {
                return fail(QStringLiteral("%1 already stands for another face").arg(picture.glyph));
            }
            emoji.insert(picture.glyph);
        }
        if (picture.kind == Kind::BigFace) {
            const auto motion = motionFrom(fields[4]);
            if (!motion) {
                return fail(QStringLiteral("unknown motion \"%1\"").arg(fields[4]));
            }
            picture.motion = *motion;
        }
        names.insert(picture.name);
        pictures << picture;
    }
    return pictures;
}
