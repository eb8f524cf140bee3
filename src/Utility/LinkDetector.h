#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

#include <vector>

// Finds what a person can tap in a text from outside: web addresses
// ("http://" or "https://" and a host) and telephone numbers (7 to 15 digits,
// an optional "+" in front, single dashes between digits, not part of a word
// or a date). One pass over at most kScanLimit characters and no regular
// expression, so a hostile text costs no more than its start.
class LinkDetector {
public:
    static constexpr qsizetype kScanLimit = 16 * 1024;

    struct Link {
        qsizetype start = 0;
        qsizetype length = 0;
        // The address as written, or "tel:" and the number as written.
        QString target;

        bool operator==(const Link&) const = default;
    };

    // The links in order, none overlapping.
    static std::vector<Link> find(QStringView text);
};
