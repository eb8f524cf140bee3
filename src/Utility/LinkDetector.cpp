#include "Utility/LinkDetector.h"

#include <algorithm>
#include <optional>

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

// The end of an address once the punctuation that closes the sentence around it is left out: a closing
// bracket with no opening one in the address ("(见 http://a.example/p)", "[http://a.example/x]") is the
// sentence's.
qsizetype trimmedEnd(QStringView text, qsizetype start, qsizetype end) {
    const QStringView run = text.sliced(start, end - start);
    qsizetype unmatchedRound = run.count(u')') - run.count(u'(');
    qsizetype unmatchedSquare = run.count(u']') - run.count(u'[');
    while (end > start) {
        const QChar last = text[end - 1];
        if (QStringView(u".,;:!?'").contains(last)) {
            --end;
        } else if (last == u')' && unmatchedRound > 0) {
            --unmatchedRound;
            --end;
        } else if (last == u']' && unmatchedSquare > 0) {
            --unmatchedSquare;
            --end;
        } else {
            break;
        }
    }
    return end;
}

bool isWordChar(QChar c) {
    return isAsciiLetterOrDigit(c) || c == u'_';
}

bool isOpenBracket(QChar c) {
    return c == u'(' || c == u'\uFF08';
}

bool isCloseBracket(QChar c) {
    return c == u')' || c == u'\uFF09';
}

// A dash between the groups of a number, the full-width one of Chinese input included.
bool isDash(QChar c) {
    return c == u'-' || c == u'\uFF0D';
}

bool isSpace(QChar c) {
    return c == u' ' || c == u'\u00A0' || c == u'\u3000';
}

bool isCurrencySign(QChar c) {
    switch (c.unicode()) {
    case u'$':
    case u'\u00A3': // £
    case u'\u00A5': // ¥
    case u'\u20AC': // €
    case u'\uFF04': // ＄
    case u'\uFFE1': // ￡
    case u'\uFFE5': // ￥
        return true;
    default:
        return false;
    }
}

// The longest extension after a fixed line ("010-12345678-801").
constexpr qsizetype kMaxExtensionDigits = 5;

// The longest number that may be called: the international limit.
constexpr qsizetype kMaxTelephoneDigits = 15;

// The shortest and the longest group of a number written in groups as a bank card is
// ("6228 0571 2345 6789 012", "3782 822463 10005").
constexpr qsizetype kMinCardGroupDigits = 3;
constexpr qsizetype kMaxCardGroupDigits = 6;

// A group of digits within a number as written.
struct DigitGroup {
    qsizetype start = 0; // its first digit
    qsizetype end = 0;   // after its last digit
    bool bracketed = false;
    // Parted from the group before by a single space, where one number may end and another start.
    bool looseBefore = false;
    // Parted from the group before by a dash.
    bool dashBefore = false;

    qsizetype size() const { return end - start; }
    // Whether it may be a group of a number written in groups as a bank card is.
    bool cardSized() const { return size() >= kMinCardGroupDigits && size() <= kMaxCardGroupDigits; }
};

// Digits as written from one place on: a "+" in front, groups parted by a single dash or space, one
// group in brackets (an area code, or the group after a country code).
struct DigitRun {
    qsizetype start = 0;
    qsizetype end = 0;
    bool plus = false;
    std::vector<DigitGroup> groups;
};

DigitRun readDigitRun(QStringView text, qsizetype limit, qsizetype start) {
    DigitRun run{start, start, text[start] == u'+', {}};
    qsizetype at = run.plus ? start + 1 : start;
    bool loose = false;
    bool dash = false;
    bool bracketSeen = false;
    while (true) {
        const bool mayBracket = !bracketSeen && run.groups.size() == (run.plus ? 1u : 0u);
        const bool bracketed = mayBracket && at < limit && isOpenBracket(text[at]);
        const qsizetype from = bracketed ? at + 1 : at;
        qsizetype to = from;
        while (to < limit && isDigit(text[to])) {
            ++to;
        }
        if (to == from || (bracketed && (to >= limit || !isCloseBracket(text[to])))) {
            break;
        }
        run.groups.push_back({from, to, bracketed, loose, dash});
        bracketSeen = bracketSeen || bracketed;
        at = bracketed ? to + 1 : to;
        run.end = at;
        loose = false;
        dash = false;
        // An area code in brackets: "(010)", "（0755）".
        const bool areaCode = bracketed && to - from >= 3 && to - from <= 4;
        if (at + 1 < limit && (isDash(text[at]) || text[at] == u' ') &&
            (isDigit(text[at + 1]) || isOpenBracket(text[at + 1]))) {
            // A space after an area code in brackets belongs to the number: "(010) 1234 5678"; one after
            // a whole number in brackets, or after one or two digits in brackets (a list's marker: "(1)"),
            // parts it from the next.
            loose = text[at] == u' ' && !areaCode;
            dash = isDash(text[at]);
            ++at;
        } else if (!(bracketed && (areaCode || run.plus) && at < limit && isDigit(text[at]))) {
            // Digits go on right after the brackets of an area code ("(010)12345678", "+44 (20)7946 0958");
            // after a list's marker ("(1)13800138000") or a whole number in brackets they are a run of
            // their own.
            break;
        }
    }
    return run;
}

// Whether a number may start at the place: not inside a word, a code ("SKU-1"), a decimal, a sum
// or a time, not after a currency sign (or one and a space: "€ 100") or an "@".
bool mayStartNumber(QStringView text, qsizetype start) {
    if (start == 0) {
        return true;
    }
    const QChar c = text[start - 1];
    const QChar before = start >= 2 ? text[start - 2] : QChar();
    if (isCurrencySign(c) || (isSpace(c) && isCurrencySign(before))) {
        return false;
    }
    switch (c.unicode()) {
    case u'-':
    case u'\uFF0D':
    case u'.':
    case u'+':
        return !isWordChar(before);
    case u':':
        return !isDigit(before);
    case u'@':
        return false;
    default:
        return !isWordChar(c);
    }
}

// Whether a number may end at the place: not going on into a word, a decimal, a code, a time, an
// e-mail address or a sum in yuan ("100元", "100 元").
bool mayEndNumber(QStringView text, qsizetype end) {
    if (end >= text.size()) {
        return true;
    }
    const QChar c = text[end];
    const QChar next = end + 1 < text.size() ? text[end + 1] : QChar();
    if (c == u'元' || (isSpace(c) && next == u'元')) {
        return false;
    }
    switch (c.unicode()) {
    case u'-':
    case u'\uFF0D':
    case u'.':
        return !isWordChar(next);
    case u':':
        return !isDigit(next);
    case u'@':
        return false;
    default:
        return !isWordChar(c);
    }
}

// The length of the area code that a fixed line's digits start with, 0 when they start with none:
// "010" and "020" to "029", else "0" and three digits from "03".
qsizetype areaCodeLength(QStringView digits) {
    if (digits.size() < 3 || digits[0] != u'0') {
        return 0;
    }
    switch (digits[1].unicode()) {
    case u'0':
        return 0;
    case u'1':
        return digits[2] == u'0' ? 3 : 0;
    case u'2':
        return 3;
    default:
        return 4;
    }
}

enum class Telephone { None, Mobile, Service, FixedLine, International };

using Sizes = std::vector<qsizetype>;

// What the groups of a number written as at home read as, by their digits and how they are grouped.
Telephone homeKind(QStringView digits, const Sizes& sizes, bool bracketFirst) {
    if (!bracketFirst && digits.size() == 11 && digits[0] == u'1' && digits[1] >= u'3') {
        // A mobile number: "13800138000", "138 0013 8000".
        return sizes == Sizes{11} || sizes == Sizes{3, 4, 4} ? Telephone::Mobile : Telephone::None;
    }
    if (!bracketFirst && digits.size() == 10 && (digits.startsWith(u"400") || digits.startsWith(u"800"))) {
        // A service number: "4001234567", "400-123-4567", "400-6655-888", "4006-555-888".
        return sizes == Sizes{10} || sizes == Sizes{3, 3, 4} || sizes == Sizes{3, 4, 3} ||
                       sizes == Sizes{4, 3, 3} || sizes == Sizes{3, 7}
                   ? Telephone::Service
                   : Telephone::None;
    }
    // A fixed line: its area code, then seven or eight digits that do not start with 0.
    const qsizetype area = areaCodeLength(digits);
    const qsizetype local = digits.size() - area;
    if (area == 0 || !(local == 8 || (local == 7 && area == 4)) || digits[area] == u'0') {
        return Telephone::None;
    }
    const bool grouped = sizes.size() == 1
                             ? !bracketFirst
                             : sizes[0] == area && std::all_of(sizes.begin() + 1, sizes.end(),
                                                               [](qsizetype s) { return s >= 3; });
    return grouped ? Telephone::FixedLine : Telephone::None;
}

// How long the numbers of some countries are after their code, the number as dialled from abroad.
struct NumberPlan {
    const char16_t* code;
    qsizetype shortest;
    qsizetype longest;
};

constexpr NumberPlan kNumberPlans[] = {
    {u"1", 10, 10},  // the United States, Canada and their neighbours
    {u"7", 10, 10},  // Russia, Kazakhstan
    {u"33", 9, 9},   // France
    {u"34", 9, 9},   // Spain
    {u"44", 7, 10},  // the United Kingdom
    {u"49", 6, 11},  // Germany
    {u"60", 8, 10},  // Malaysia
    {u"61", 9, 9},   // Australia
    {u"65", 8, 8},   // Singapore
    {u"66", 8, 9},   // Thailand
    {u"81", 9, 10},  // Japan
    {u"82", 8, 10},  // Korea
    {u"84", 9, 10},  // Viet Nam
    {u"91", 10, 10}, // India
    {u"852", 8, 8},  // Hong Kong
    {u"853", 8, 8},  // Macao
    {u"886", 8, 9},  // Taiwan
};

// The plan of the country whose code the number starts with: its first group when it is written in
// groups, the start of its digits when it is written whole.
const NumberPlan* planOf(QStringView digits, const Sizes& sizes) {
    for (const NumberPlan& plan : kNumberPlans) {
        const QStringView code(plan.code);
        if (digits.startsWith(code) && (sizes.size() == 1 || sizes[0] == code.size())) {
            return &plan;
        }
    }
    return nullptr;
}

// What the groups of a number after a "+" read as: its country code, then the number. After China's
// (86, no other code starts so) the number is one as written at home, a fixed line's area code without
// its 0 ("+86 10 1234 5678"), and so it has the length of one: what follows it is no more of it
// ("+86 10 1234 5678 123台"). Another country's number is grouped after a code of one to three digits;
// where its country's plan is known it has the length the plan gives it, so what follows it, one or two
// digits or more, is no more of it ("+44 20 7946 0958 123号") and its own last pair is ("+49 30 123 456
// 78"). Elsewhere one or two digits a space after the others (shortLast) are a word of the sentence
// ("+86 138 0013 8000 12台"), as they are after any other number.
Telephone abroadKind(QStringView digits, Sizes sizes, bool shortLast) {
    if (sizes[0] >= 2 && digits.startsWith(u"86")) {
        if (shortLast) {
            return Telephone::None;
        }
        sizes[0] -= 2;
        if (sizes[0] == 0) {
            sizes.erase(sizes.begin());
        }
        const QStringView national = digits.sliced(2);
        if (sizes.empty()) {
            return Telephone::None;
        }
        const Telephone kind = homeKind(national, sizes, false);
        if (kind != Telephone::None || national[0] == u'0') {
            return kind;
        }
        ++sizes[0];
        return homeKind(u'0' + national.toString(), sizes, false);
    }
    const bool reads =
        digits.size() >= 8 && digits[0] != u'0' &&
        (sizes.size() == 1 ||
         (sizes[0] <= 3 && std::all_of(sizes.begin() + 1, sizes.end(), [](qsizetype s) { return s >= 2; })));
    if (const NumberPlan* plan = planOf(digits, sizes)) {
        const qsizetype national = digits.size() - QStringView(plan->code).size();
        return reads && national >= plan->shortest && national <= plan->longest ? Telephone::International
                                                                                : Telephone::None;
    }
    return reads && !shortLast ? Telephone::International : Telephone::None;
}

// The groups of one run as telephone numbers: what a stretch of them reads as, and where a number may end.
class GroupReading {
public:
    GroupReading(QStringView text, const DigitRun& run)
        : text_(text), run_(run), groups_(run.groups), endOk_(mayEndNumber(text, run.end)) {}

    // What the groups first to last read as on their own; None when their digits are more than a number
    // may have.
    Telephone kindOf(size_t first, size_t last) const {
        QString digits;
        std::vector<qsizetype> sizes;
        for (size_t i = first; i <= last; ++i) {
            digits += text_.sliced(groups_[i].start, groups_[i].size());
            sizes.push_back(groups_[i].size());
        }
        if (digits.size() > kMaxTelephoneDigits) {
            return Telephone::None;
        }
        const bool plus = first == 0 && run_.plus;
        const bool prefix0086 = !plus && last > first && startsWith0086(first);
        if (plus || prefix0086) {
            const bool shortLast = last > first && groups_[last].looseBefore && groups_[last].size() <= 2;
            if (prefix0086) {
                sizes[0] -= 2;
                return abroadKind(QStringView(digits).sliced(2), sizes, shortLast);
            }
            return abroadKind(digits, sizes, shortLast);
        }
        // A whole number in brackets: "（13800138000）".
        const bool wholeInBrackets = last == first && groups_[first].bracketed;
        return homeKind(digits, sizes, groups_[first].bracketed && !wholeInBrackets);
    }

    // Whether a number of that kind may end after the group: at the end of the run where the text lets it,
    // before a group a space away, or before a fixed line's extension that ends the run.
    bool mayEndAfter(size_t last, Telephone kind) const {
        if (last + 1 == groups_.size()) {
            return endOk_;
        }
        const bool extension = kind == Telephone::FixedLine && last + 2 == groups_.size() &&
                               groups_[last + 1].dashBefore &&
                               groups_[last + 1].size() <= kMaxExtensionDigits && endOk_;
        return groups_[last + 1].looseBefore || extension;
    }

    // Whether the groups from this one on begin with a whole telephone number ("138 0013 8000" in
    // "400 820 8820 138 0013 8000"): such groups are a second number, not more groups of a card.
    bool wholeNumberAt(size_t first) const {
        qsizetype digits = 0;
        for (size_t last = first; last < groups_.size(); ++last) {
            digits += groups_[last].size();
            if (digits > kMaxTelephoneDigits) {
                return false;
            }
            const Telephone kind = kindOf(first, last);
            if (kind != Telephone::None && mayEndAfter(last, kind)) {
                return true;
            }
        }
        return false;
    }

    // Whether the group may be one of a bank card's: of a card's size, and among the digits around it by
    // spaces alone. Digits joined to others by a dash, a slash or a dot, full-width ones too, are a date, a
    // time or a code ("2024-06-12", "2024／06／12", "12.06.2024"), and so are those a year's mark follows
    // ("2024年", "2024 年"); a year with its month or day one space away is a date written with spaces
    // ("2024 06 12", "12 06 2024").
    bool cardGroup(size_t i) const {
        const DigitGroup& group = groups_[i];
        if (!group.cardSized() || group.dashBefore || (i + 1 < groups_.size() && groups_[i + 1].dashBefore)) {
            return false;
        }
        const auto joins = [](QChar c) {
            return isDash(c) || c == u'/' || c == u'.' || c == u'\uFF0F' || c == u'\uFF0E';
        };
        const qsizetype before = group.start - 1;
        if (i == 0 && before >= 1 && joins(text_[before]) && isDigit(text_[before - 1])) {
            return false;
        }
        const qsizetype after = group.end;
        const qsizetype mark = after < text_.size() && isSpace(text_[after]) ? after + 1 : after;
        if (i + 1 == groups_.size() && after < text_.size() &&
            ((mark < text_.size() && text_[mark] == u'年') ||
             (joins(text_[after]) && after + 1 < text_.size() && isDigit(text_[after + 1])))) {
            return false;
        }
        const bool dayAfter =
            i + 1 < groups_.size() && groups_[i + 1].looseBefore && groups_[i + 1].size() <= 2;
        const bool dayBefore = i > 0 && group.looseBefore && groups_[i - 1].size() <= 2;
        return !(isYear(group) && (dayAfter || dayBefore));
    }

    // Four digits from 1900 to 2099.
    bool isYear(const DigitGroup& group) const {
        const QStringView digits = text_.sliced(group.start, group.size());
        return digits.size() == 4 && (digits.startsWith(u"19") || digits.startsWith(u"20"));
    }

    // "0086" as a group of its own is the "+86" of a number written to be dialled from abroad.
    bool startsWith0086(size_t first) const {
        return !groups_[first].bracketed &&
               text_.sliced(groups_[first].start, groups_[first].size()) == u"0086";
    }

private:
    QStringView text_;
    const DigitRun& run_;
    const std::vector<DigitGroup>& groups_;
    bool endOk_;
};

// The telephone numbers among the run's groups, longest first from each place a number may start.
void findTelephoneNumbers(QStringView text, const DigitRun& run, std::vector<LinkDetector::Link>& links) {
    const std::vector<DigitGroup>& groups = run.groups;
    const GroupReading reading(text, run);
    const bool startOk = mayStartNumber(text, run.start);
    // The last group of the number found before, when one was.
    std::optional<size_t> lastFound;
    size_t first = 0;
    while (first < groups.size()) {
        size_t found = groups.size();
        if (first == 0 ? startOk : groups[first].looseBefore) {
            const bool fromAbroad = (first == 0 && run.plus) || reading.startsWith0086(first);
            qsizetype digits = 0;
            // Some of the groups are parted by single spaces.
            bool spaced = false;
            for (size_t last = first; last < groups.size(); ++last) {
                digits += groups[last].size();
                spaced = spaced || (last > first && groups[last].looseBefore);
                if (digits > kMaxTelephoneDigits) {
                    break;
                }
                const bool more = last + 1 < groups.size();
                // A card goes on, before the number or after it, only with a group of a card's size a
                // space away: one or two digits, or a long run such as an order number, are words of the
                // sentence ("方式1 138 0013 8000", "9:30 138 0013 8000", "138 0013 8000 9点前打"), and a
                // whole number is a number of its own ("138 0013 8000 139 0013 9000").
                // No card begins with a country code: what follows a number from abroad is the sentence's.
                const bool cardBefore = first > 0 && reading.cardGroup(first - 1) && lastFound != first - 1;
                const bool cardGoesOn = more && !fromAbroad && groups[last + 1].looseBefore &&
                                        reading.cardGroup(last + 1) && !reading.wholeNumberAt(last + 1);
                if (spaced && (cardBefore || cardGoesOn)) {
                    // Groups a space apart with more groups a space away are one longer number written
                    // in groups, as a bank card is: no telephone number starts or ends inside it.
                    continue;
                }
                const Telephone kind = reading.kindOf(first, last);
                if (kind != Telephone::None && reading.mayEndAfter(last, kind)) {
                    found = last;
                }
            }
        }
        if (found == groups.size()) {
            ++first;
            continue;
        }
        const bool plus = first == 0 && run.plus;
        // The brackets around an area code are part of the number; those around a whole number are not.
        const bool wholeInBrackets = found == first && groups[first].bracketed;
        const qsizetype start =
            plus ? run.start : groups[first].start - (groups[first].bracketed && !wholeInBrackets ? 1 : 0);
        const qsizetype end = groups[found].end + (groups[found].bracketed && !wholeInBrackets ? 1 : 0);
        QString target = plus ? QStringLiteral("tel:+") : QStringLiteral("tel:");
        for (size_t i = first; i <= found; ++i) {
            if (i > first) {
                target += u'-';
            }
            target += text.sliced(groups[i].start, groups[i].size());
        }
        links.push_back({start, end - start, target});
        lastFound = found;
        first = found + 1;
    }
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
        const bool numberStart =
            isDigit(c) || ((c == u'+' || isOpenBracket(c)) && i + 1 < n && isDigit(text[i + 1]));
        if (numberStart) {
            const DigitRun run = readDigitRun(text, n, i);
            if (!run.groups.empty()) {
                findTelephoneNumbers(text, run, links);
                i = run.end;
                continue;
            }
        }
        ++i;
    }
    return links;
}
