#include "protocol/JsonLineReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Whole numbers of up to this many digits lie inside the 64-bit range, where Qt keeps them as they are.
constexpr int kMaxDigits = 18;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// How a text is written: plain ASCII, other UTF-8, with escapes, or (read in an envelope alone) holding a
// control character, which it keeps as the character itself.
enum Form : std::uint8_t { Ascii, Utf8, Escaped, Raw };

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Code points that every reader agrees on: no surrogates, no noncharacters.
bool plainCodePoint(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF) && (c < 0xFDD0 || c > 0xFDEF) &&
           (c & 0xFFFE) != 0xFFFE;
}

// The length of the well-formed UTF-8 sequence of a plain code point at p, 0 when there is none.
int utf8Sequence(const unsigned char* p, const unsigned char* end) {
    const unsigned char lead = p[0];
    int length = 0;
    char32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else {
        return 0;
    }
    if (end - p < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    return c >= least && plainCodePoint(c) ? length : 0;
}

void appendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

// The bytes that stand for themselves in a JSON text: printable ASCII but the quote and the backslash.
constexpr auto kPlainAscii = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c)
        plain[size_t(c)] = c != '"' && c != '\\';
    return plain;
}();

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Past the text whose opening quote is at `at`, by its quotes and backslashes alone; past the line's end
// when it does not close.
qsizetype pastText(QByteArrayView line, qsizetype at) {
    for (++at; at < line.size() && line[at] != '"'; ++at) {
        if (line[at] == '\\')
            ++at;
    }
    return at + 1;
}

} // namespace

JsonLineReader::Fault JsonLineReader::measure(QByteArrayView line) {
    // Per open container, from the outermost: its keys so far, or -1 for a list.
    int keys[kMaxDepth + 1];
    int depth = 0;
    int values = 1; // the line's own value
    // A list has just opened: its first element, if it has one, is still to be counted.
    bool listOpened = false;
    const char* p = line.data();
    const char* const end = p + line.size();
    for (; p < end; ++p) {
        const char c = *p;
        if (listOpened && c != ']' && !isSpace(c)) {
            listOpened = false;
            if (++values > kMaxValues)
                return Fault::TooManyValues;
        }
        switch (c) {
        case '"':
            // To the closing quote; an escape takes the byte after it along, unless that is a control
            // character, which no escape makes JSON.
            for (++p; p < end && *p != '"'; ++p) {
                if (*p == '\\' && p + 1 < end && static_cast<unsigned char>(p[1]) >= 0x20)
                    ++p;
                else if (static_cast<unsigned char>(*p) < 0x20)
                    return Fault::ControlCharacter;
            }
            break;
        case '{':
        case '[':
            if (depth == kMaxDepth)
                return Fault::TooDeep;
            keys[depth++] = c == '{' ? 0 : -1;
            listOpened = c == '[';
            break;
        case '}':
        case ']':
            if (depth > 0)
                --depth;
            listOpened = false;
            break;
        case ':':
            if (depth > 0 && keys[depth - 1] >= 0 && ++keys[depth - 1] > kMaxKeys)
                return Fault::TooManyKeys;
            if (++values > kMaxValues)
                return Fault::TooManyValues;
            break;
        case ',':
            if (depth > 0 && keys[depth - 1] < 0 && ++values > kMaxValues)
                return Fault::TooManyValues;
            break;
        default:
            break;
        }
    }
    return Fault::None;
}

QByteArrayView JsonLineReader::memberSource(QByteArrayView line, QLatin1StringView key) {
    qsizetype at = 0;
    const auto skipSpace = [&] {
        while (at < line.size() && isSpace(line[at]))
            ++at;
    };
    // Past the text whose opening quote is at `at`; false when it does not close.
    const auto skipText = [&] {
        for (++at; at < line.size() && line[at] != '"'; ++at) {
            if (line[at] == '\\')
                ++at;
        }
        return ++at <= line.size();
    };
    skipSpace();
    if (at >= line.size() || line[at] != '{')
        return {};
    ++at;
    QByteArrayView found;
    while (true) {
        skipSpace();
        const qsizetype keyBegin = at;
        if (at >= line.size() || line[at] != '"' || !skipText())
            return {};
        const QByteArrayView name = line.sliced(keyBegin + 1, at - keyBegin - 2);
        // A key written with escapes is the text Qt reads from it.
        const bool match =
            name.contains('\\')
                ? QJsonDocument::fromJson('[' + line.sliced(keyBegin, at - keyBegin).toByteArray() + ']')
                          .array()
                          .at(0)
                          .toString() == key
                : name == QByteArrayView(key.data(), key.size());
        skipSpace();
        if (at >= line.size() || line[at] != ':')
            return {};
        ++at;
        skipSpace();
        const qsizetype valueBegin = at;
        if (at < line.size() && line[at] == '"') {
            if (!skipText())
                return {};
        } else if (at < line.size() && (line[at] == '{' || line[at] == '[')) {
            at = pastContainer(line, at);
            if (at > line.size())
                return {};
        } else {
            while (at < line.size() && line[at] != ',' && line[at] != '}' && !isSpace(line[at]))
                ++at;
        }
        // Of a key written twice, Qt keeps the last.
        if (match)
            found = line.sliced(valueBegin, at - valueBegin);
        skipSpace();
        if (at >= line.size() || line[at] != ',')
            return found;
        ++at;
    }
}

bool JsonLineReader::parse(QByteArrayView line) {
    return read(line, false);
}

bool JsonLineReader::parseEnvelope(QByteArrayView line, std::span<const QLatin1StringView> members) {
    members_ = members;
    return read(line, true);
}

bool JsonLineReader::read(QByteArrayView line, bool envelopeOnly) {
    line_ = line;
    at_ = 0;
    failed_ = false;
    envelopeOnly_ = envelopeOnly;
    fault_ = Fault::None;
    values_ = 0;
    declined_ = false;
    nodes_.clear();
    skipSpace();
    if (at_ >= line_.size() || line_[at_] != '{')
        return false;
    value(0, true);
    skipSpace();
    return !failed_ && at_ == line_.size();
}

JsonLineValue JsonLineReader::root() const {
    return JsonLineValue(this, nodes_.empty() ? -1 : 0);
}

void JsonLineReader::skipSpace() {
    while (at_ < line_.size() && isSpace(line_[at_]))
        ++at_;
}

// Records the value at the current place and everything in it; answers its node, -1 when it failed.
int JsonLineReader::value(int depth, bool open) {
    skipSpace();
    if (failed_ || at_ >= line_.size()) {
        fail();
        return -1;
    }
    // Counted as it is met, so that the pass ends at the bound: past it nothing more is recorded.
    if (++values_ > kMaxValues) {
        fail(Fault::TooManyValues);
        return -1;
    }
    const char c = line_[at_];
    if (c == '"')
        return string();
    const int index = int(nodes_.size());
    nodes_.push_back(Node{Kind::Null, Ascii, int(at_), 0, 0, 0, 0});
    if (c == '{' || c == '[') {
        const bool object = c == '{';
        nodes_[index].kind = object ? Kind::Object : Kind::Array;
        if (depth == kMaxDepth) {
            fail(Fault::TooDeep);
            return -1;
        }
        if (!open) {
            skipContainer();
        } else {
            const char close = object ? '}' : ']';
            ++at_;
            skipSpace();
            if (at_ < line_.size() && line_[at_] == close) {
                ++at_;
            } else {
                int keys = 0;
                while (!failed_) {
                    // Of the envelope alone, what the root holds, and what "from" and "to" hold.
                    bool openMember = !envelopeOnly_;
                    // A member of an envelope that is none of its own, passed over unread.
                    bool passOver = false;
                    if (object) {
                        skipSpace();
                        if (!envelopeOnly_ && ++keys > kMaxKeys) {
                            fail(Fault::TooManyKeys);
                            break;
                        }
                        if (at_ >= line_.size() || line_[at_] != '"' || string() < 0) {
                            fail();
                            break;
                        }
                        const Node& name = nodes_.back();
                        if (envelopeOnly_) {
                            // A key with a control character or other than ASCII names none of the
                            // envelope's members, but one with escapes may name one in disguise: Qt's to
                            // read.
                            if (name.form == Escaped) {
                                fail();
                                break;
                            }
                            const QByteArrayView key = line_.sliced(name.begin, name.length);
                            passOver = name.form != Ascii || (depth == 0 && !isMember(key));
                            openMember = !passOver && depth == 0 && (key == "from" || key == "to");
                            if (passOver) {
                                nodes_.pop_back();
                            } else if (++keys > kMaxKeys) {
                                fail(Fault::TooManyKeys);
                                break;
                            }
                        } else if (name.form != Ascii) {
                            // Keys are the protocol's own plain names; any other key is left to Qt.
                            fail();
                            break;
                        }
                        skipSpace();
                        if (at_ >= line_.size() || line_[at_] != ':') {
                            fail();
                            break;
                        }
                        ++at_;
                    }
                    if (passOver ? !skipValue() : value(depth + 1, openMember) < 0)
                        break;
                    skipSpace();
                    if (at_ < line_.size() && line_[at_] == ',') {
                        ++at_;
                    } else if (at_ < line_.size() && line_[at_] == close) {
                        ++at_;
                        break;
                    } else {
                        fail();
                    }
                }
            }
        }
    } else if (c == 't' || c == 'f' || c == 'n') {
        static constexpr struct {
            QByteArrayView word;
            Kind kind;
        } literals[] = {{"true", Kind::True}, {"false", Kind::False}, {"null", Kind::Null}};
        bool known = false;
        for (const auto& literal : literals) {
            if (line_.sliced(at_).startsWith(literal.word)) {
                nodes_[index].kind = literal.kind;
                at_ += literal.word.size();
                known = true;
                break;
            }
        }
        if (!known)
            fail();
    } else if (!number(nodes_[index])) {
        fail();
    }
    if (failed_)
        return -1;
    Node& node = nodes_[index];
    node.length = int(at_ - node.begin);
    node.next = int(nodes_.size());
    return index;
}

// Passes over the value at the current place, recording, counting and judging nothing of it: a text's
// quotes and a container's brackets alone tell where it ends. False when it does not end.
bool JsonLineReader::skipValue() {
    skipSpace();
    if (at_ >= line_.size()) {
        fail();
        return false;
    }
    const char c = line_[at_];
    if (c == '{' || c == '[') {
        skipContainer();
    } else if (c == '"') {
        at_ = pastText(line_, at_);
        if (at_ > line_.size())
            fail();
    } else {
        const qsizetype from = at_;
        while (at_ < line_.size() && line_[at_] != ',' && line_[at_] != '}' && line_[at_] != ']' &&
               !isSpace(line_[at_]))
            ++at_;
        if (at_ == from)
            fail();
    }
    return !failed_;
}

bool JsonLineReader::isMember(QByteArrayView key) const {
    return std::ranges::any_of(members_, [key](QLatin1StringView member) {
        return key == QByteArrayView(member.data(), member.size());
    });
}

// From the container's opening bracket to just past its closing one, minding only its nesting and where
// its texts end: what it holds is neither recorded, nor counted, nor held to a bound.
void JsonLineReader::skipContainer() {
    at_ = pastContainer(line_, at_);
    if (at_ > line_.size())
        fail();
}

// Past the object or list that opens at `at`, by its brackets and its texts' quotes alone; past the line's
// end when it does not close.
qsizetype JsonLineReader::pastContainer(QByteArrayView line, qsizetype at) {
    qsizetype open = 0;
    while (at < line.size()) {
        const char c = line[at++];
        if (c == '"') {
            at = pastText(line, at - 1);
        } else if (c == '{' || c == '[') {
            ++open;
        } else if ((c == '}' || c == ']') && --open == 0) {
            return at;
        }
    }
    return line.size() + 1;
}

// A number as JSON writes it: an optional minus, digits without a leading zero, a fraction, an exponent.
// Short whole numbers are read here, as Qt keeps them; any other is read by Qt from its text, which
// rounds a long number to a double or, when that double is whole and in range, to an integer, and
// refuses one out of a double's range.
bool JsonLineReader::number(Node& node) {
    const bool negative = line_[at_] == '-';
    qsizetype p = at_ + (negative ? 1 : 0);
    const qsizetype first = p;
    qint64 n = 0;
    for (; p < line_.size() && isDigit(line_[p]); ++p) {
        if (p - first < kMaxDigits)
            n = n * 10 + (line_[p] - '0');
    }
    const qsizetype digits = p - first;
    if (digits == 0 || (digits > 1 && line_[first] == '0'))
        return false;
    bool whole = true;
    const auto moreDigits = [&] {
        const qsizetype from = p;
        while (p < line_.size() && isDigit(line_[p]))
            ++p;
        return p > from;
    };
    if (p < line_.size() && line_[p] == '.') {
        whole = false;
        ++p;
        if (!moreDigits())
            return false;
    }
    if (p < line_.size() && (line_[p] == 'e' || line_[p] == 'E')) {
        whole = false;
        ++p;
        if (p < line_.size() && (line_[p] == '+' || line_[p] == '-'))
            ++p;
        if (!moreDigits())
            return false;
    }
    if (whole && digits <= kMaxDigits && !(negative && n == 0)) {
        node.kind = Kind::Integer;
        node.integer = negative ? -n : n;
    } else {
        const QByteArray list = '[' + line_.sliced(at_, p - at_).toByteArray() + ']';
        const QJsonValue read = QJsonDocument::fromJson(list).array().at(0);
        if (!read.isDouble())
            return false;
        const qint64 integer = read.toInteger(0);
        if (integer == read.toInteger(1)) {
            node.kind = Kind::Integer;
            node.integer = integer;
        } else {
            node.kind = Kind::Real;
            node.real = read.toDouble();
        }
    }
    at_ = p;
    return true;
}

// A string from its opening quote on.
int JsonLineReader::string() {
    const qsizetype begin = ++at_;
    std::uint8_t form = Ascii;
    const auto* bytes = reinterpret_cast<const unsigned char*>(line_.data());
    const auto* end = bytes + line_.size();
    while (true) {
        // Plain ASCII and the three-byte characters that are all plain (the CJK ones among them), the bulk
        // of most texts, with no more than they need.
        qsizetype i = at_;
        while (i < line_.size()) {
            const unsigned char b = bytes[i];
            if (kPlainAscii[b]) {
                ++i;
            } else if (b >= 0xE1 && b <= 0xEC && i + 2 < line_.size() && (bytes[i + 1] & 0xC0) == 0x80 &&
                       (bytes[i + 2] & 0xC0) == 0x80) {
                if (form == Ascii)
                    form = Utf8;
                i += 3;
            } else {
                break;
            }
        }
        at_ = i;
        if (at_ >= line_.size()) {
            failed_ = true;
            return -1;
        }
        const unsigned char c = bytes[at_];
        if (c == '"')
            break;
        if (c < 0x20) {
            if (!envelopeOnly_) {
                fail(Fault::ControlCharacter);
                return -1;
            }
            // In an envelope read alone, the character is kept as it stands, and the fault noted.
            noteFault(Fault::ControlCharacter);
            form = Raw;
            ++at_;
            continue;
        }
        if (c == '\\') {
            if (form != Raw)
                form = Escaped;
            if (at_ + 1 >= line_.size()) {
                failed_ = true;
                return -1;
            }
            const char e = line_[at_ + 1];
            if (e == 'u') {
                char32_t unit = 0;
                for (int i = 0; i < 4; ++i) {
                    const int d = at_ + 2 + i < line_.size() ? hexDigit(line_[at_ + 2 + i]) : -1;
                    if (d < 0) {
                        failed_ = true;
                        return -1;
                    }
                    unit = unit * 16 + char32_t(d);
                }
                at_ += 6;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    // A pair names one code point; any other use of a surrogate is left to Qt.
                    char32_t low = 0;
                    bool pair = at_ + 6 <= line_.size() && line_[at_] == '\\' && line_[at_ + 1] == 'u';
                    for (int i = 0; pair && i < 4; ++i) {
                        const int d = hexDigit(line_[at_ + 2 + i]);
                        pair = d >= 0;
                        low = low * 16 + char32_t(d);
                    }
                    if (!pair || low < 0xDC00 || low > 0xDFFF ||
                        !plainCodePoint(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00))) {
                        failed_ = true;
                        return -1;
                    }
                    at_ += 6;
                } else if (!plainCodePoint(unit)) {
                    failed_ = true;
                    return -1;
                }
                continue;
            }
            if (!std::strchr("\"\\/bfnrt", e) || e == '\0') {
                // A control character after a backslash is one inside the text all the same: in an
                // envelope read alone it stands for itself, as Qt reads it.
                const bool control = static_cast<unsigned char>(e) < 0x20;
                if (control && envelopeOnly_) {
                    noteFault(Fault::ControlCharacter);
                    form = Raw;
                    at_ += 2;
                    continue;
                }
                fail(control ? Fault::ControlCharacter : Fault::None);
                return -1;
            }
            at_ += 2;
            continue;
        }
        if (c >= 0x80) {
            const int length = utf8Sequence(bytes + at_, end);
            if (length == 0) {
                failed_ = true;
                return -1;
            }
            if (form == Ascii)
                form = Utf8;
            at_ += length;
            continue;
        }
        ++at_;
    }
    nodes_.push_back(Node{Kind::String, form, int(begin), int(at_ - begin), int(nodes_.size()) + 1, 0, 0});
    ++at_;
    return int(nodes_.size()) - 1;
}

QString JsonLineReader::text(const Node& node) const {
    const char* p = line_.data() + node.begin;
    if (node.form == Ascii)
        return QString::fromLatin1(p, node.length);
    if (node.form == Utf8)
        return QString::fromUtf8(p, node.length);
    QByteArray utf8;
    utf8.reserve(node.length);
    for (int i = 0; i < node.length; ++i) {
        if (p[i] != '\\') {
            utf8.append(p[i]);
            continue;
        }
        const char e = p[++i];
        switch (e) {
        case 'b':
            utf8.append('\b');
            break;
        case 'f':
            utf8.append('\f');
            break;
        case 'n':
            utf8.append('\n');
            break;
        case 'r':
            utf8.append('\r');
            break;
        case 't':
            utf8.append('\t');
            break;
        case 'u': {
            const auto unit = [&](int at) {
                char32_t u = 0;
                for (int k = 0; k < 4; ++k)
                    u = u * 16 + char32_t(hexDigit(p[at + k]));
                return u;
            };
            char32_t c = unit(i + 1);
            i += 4;
            if (c >= 0xD800 && c <= 0xDBFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 3) - 0xDC00);
                i += 6;
            }
            appendUtf8(utf8, c);
            break;
        }
        default: // '"', '\\' and '/' stand for themselves
            utf8.append(e);
        }
    }
    return QString::fromUtf8(utf8);
}

QJsonValue JsonLineReader::jsonValue(int index) const {
    const Node& node = nodes_[index];
    switch (node.kind) {
    case Kind::Object:
    case Kind::Array: {
        // Rare (a value kept as received): Qt reads the value's own text.
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromRawData(line_.data() + node.begin, node.length));
        return node.kind == Kind::Object ? QJsonValue(document.object()) : QJsonValue(document.array());
    }
    case Kind::String:
        return QJsonValue(text(node));
    case Kind::Integer:
        return QJsonValue(node.integer);
    case Kind::Real:
        return QJsonValue(node.real);
    case Kind::True:
        return QJsonValue(true);
    case Kind::False:
        return QJsonValue(false);
    case Kind::Null:
        break;
    }
    return QJsonValue(QJsonValue::Null);
}

bool JsonLineValue::isObject() const {
    return node_ >= 0 && reader_->nodes_[node_].kind == JsonLineReader::Kind::Object;
}

bool JsonLineValue::isString() const {
    return node_ >= 0 && reader_->nodes_[node_].kind == JsonLineReader::Kind::String;
}

JsonLineValue JsonLineValue::value(QLatin1StringView key) const {
    if (!isObject())
        return {};
    const auto& nodes = reader_->nodes_;
    const char* line = reader_->line_.data();
    int found = -1;
    for (int i = node_ + 1; i < nodes[node_].next; i = nodes[i + 1].next) {
        const auto& name = nodes[i];
        if (name.length == key.size() && std::memcmp(line + name.begin, key.data(), key.size()) == 0) {
            if (found >= 0) {
                // Which of the two Qt keeps is Qt's to say.
                reader_->declined_ = true;
                return {};
            }
            found = i + 1;
        }
    }
    return JsonLineValue(reader_, found);
}

QString JsonLineValue::toString() const {
    return isString() ? reader_->text(reader_->nodes_[node_]) : QString();
}

QJsonValue JsonLineValue::toJsonValue() const {
    return node_ < 0 ? QJsonValue(QJsonValue::Undefined) : reader_->jsonValue(node_);
}

QByteArrayView JsonLineValue::source() const {
    if (node_ < 0)
        return QByteArrayView();
    const auto& node = reader_->nodes_[node_];
    const bool quoted = node.kind == JsonLineReader::Kind::String;
    return reader_->line_.sliced(node.begin - (quoted ? 1 : 0), node.length + (quoted ? 2 : 0));
}
