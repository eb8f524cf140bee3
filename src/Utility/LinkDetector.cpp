#include "Utility/LinkDetector.h"

#include <algorithm>

namespace {

bool isDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool isAsciiLetterOrDigit(QChar c) {
    const char16_t u = c.unicode();
    return isDigit(c) || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// An address runs on printable ASCII up to a space, a quote, an angle bracket or
// any other character (a Chinese comma right after an address ends it).
bool isAddressChar(QChar c) {
    const char16_t u = c.unicode();
    if (u <= 0x20 || u >= 0x7f) {
        return false;
    }
    switch (u) {
    case u'<':
    case u'>':
    case u'"':
    case u'`':
    case u'{':
    case u'}':
    case u'|':
    case u'^':
    case u'\\':
        return false;
    default:
        return true;
    }
}

qsizetype schemeLength(QStringView rest) {
    for (const QLatin1String scheme : {QLatin1String("https://"), QLatin1String("http://")}) {
        if (rest.startsWith(scheme, Qt::CaseInsensitive)) {
            return scheme.size();
        }
    }
    return 0;
}

// The end of an address once the punctuation that closes the sentence around it is left out.
qsizetype trimmedEnd(QStringView text, qsizetype start, qsizetype end) {
    const QStringView run = text.sliced(start, end - start);
    qsizetype unmatched = run.count(u')') - run.count(u'(');
    while (end > start) {
        const QChar last = text[end - 1];
        if (QStringView(u".,;:!?'").contains(last)) {
            --end;
        } else if (last == u')' && unmatched > 0) {
            --unmatched;
            --end;
        } else {
            break;
        }
    }
    return end;
}

// "2024-01-05" reads as a date, not a number to call.
bool looksLikeDate(QStringView number) {
    const auto groups = number.split(u'-');
    return groups.size() == 3 && groups[0].size() == 4 && groups[1].size() <= 2 && groups[2].size() <= 2;
}

} // namespace

std::vector<LinkDetector::Link> LinkDetector::find(QStringView text) {
    std::vector<Link> links;
    const qsizetype n = std::min(text.size(), kScanLimit);
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        const QChar before = i > 0 ? text[i - 1] : QChar();
        if ((c == u'h' || c == u'H') && !isAsciiLetterOrDigit(before)) {
            if (const qsizetype scheme = schemeLength(text.sliced(i, n - i))) {
                qsizetype j = i + scheme;
                while (j < n && isAddressChar(text[j])) {
                    ++j;
                }
                const qsizetype end = trimmedEnd(text, i + scheme, j);
                const QString address = text.sliced(i, end - i).toString();
                const QUrl url(address, QUrl::StrictMode);
                if (end > i + scheme && url.isValid() && !url.host().isEmpty()) {
                    links.push_back({i, end - i, address});
                    i = end;
                } else {
                    i = j;
                }
                continue;
            }
        }
        const bool plus = c == u'+' && i + 1 < n && isDigit(text[i + 1]);
        if ((isDigit(c) || plus) && !isAsciiLetterOrDigit(before) && before != u'+' && before != u'-' &&
            before != u'.') {
            qsizetype j = plus ? i + 1 : i;
            int digits = 0;
            while (j < n) {
                if (isDigit(text[j])) {
                    ++digits;
                    ++j;
                } else if (text[j] == u'-' && j + 1 < n && isDigit(text[j + 1]) && isDigit(text[j - 1])) {
                    ++j;
                } else {
                    break;
                }
            }
            const QChar after = j < text.size() ? text[j] : QChar();
            const bool decimal = after == u'.' && j + 1 < text.size() && isDigit(text[j + 1]);
            const QStringView number = text.sliced(i, j - i);
            if (digits >= 7 && digits <= 15 && !isAsciiLetterOrDigit(after) && !decimal &&
                !looksLikeDate(number)) {
                links.push_back({i, j - i, QStringLiteral("tel:") + number.toString()});
            }
            i = j;
            continue;
        }
        ++i;
    }
    return links;
}
