#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

#include <vector>

// Finds what a person can tap in a text from outside: web addresses
// ("http://" or "https://" and a host) and what reads as a telephone number.
// A telephone number is a mainland mobile number (11 digits, "13" to "19"), a
// fixed line with its area code ("010-12345678", "(0755) 8888 8888", and
// without its extension in "010-12345678-801"), a service number
// ("400-123-4567", "800 820 8820") or a number with "+" or "0086" and its
// country code ("+86 138 0013 8000", "+1 415 555 0132", "0086-13800138000"),
// written whole or in groups parted by single dashes (full-width ones too) or
// spaces, or whole in brackets ("（13800138000）"). Order numbers, prices
// ("¥ 100", "100元"), dates, times and runs of digits inside a longer number
// or a word are none of these, nor is a part of a longer run of groups a space
// apart ("6222 0755 8888 8888", a bank card, whose groups have three to six
// digits; one or two digits or a longer run before or after a number are no
// more of it: "138 0013 8000 9点前打", "9:30 138 0013 8000", "(1) 138 0013 8000",
// "+86 138 0013 8000 12台", and nor is a whole number: "138 0013 8000 139 0013
// 9000" are two, nor a date, however written: "138 0013 8000 2024 06 12"
// calls). A number after China's code has the length it has at home, one
// after the code of a country whose numbers' length is known has that length
// ("+44 20 7946 0958 123号" calls the line alone, "+49 30 123 456 78" all of
// it), and no card begins with a country code ("+86 10 1234 5678 123台"
// calls the line alone); digits right after a list's marker are a number
// ("(1)13800138000"). One pass over at most
// kScanLimit characters and no regular expression, so a hostile text costs no
// more than its start.
class LinkDetector {
public:
    static constexpr qsizetype kScanLimit = 16 * 1024;

    struct Link {
        qsizetype start = 0;
        qsizetype length = 0;
        // The address as written, or "tel:" and the number's digit groups joined by "-" (its "+" kept):
        // "(010) 1234 5678" calls "tel:010-1234-5678".
        QString target;

        bool operator==(const Link&) const = default;
    };

    // The links in order, none overlapping.
    static std::vector<Link> find(QStringView text);
};
