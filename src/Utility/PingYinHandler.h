#pragma once

#include <QString>

// Pinyin of contact names, for A-Z sections and search by Latin letters.
class PingYinHandler {
public:
    // One character per UTF-16 unit: the lower-case pinyin initial of each
    // character from U+4E00 to U+9FA5, every other unit as itself cut to its
    // low eight bits (ASCII unchanged). A cut unit whose code is 0 or above
    // 127 comes out as U+FFFD, which no section or search takes for a letter.
    static QString getPinYin(const QString& text);
    // The full pinyin of each Chinese character, without tones, "ü" as "v",
    // lower case, syllables joined with no separator; other characters are
    // kept as they are. "" for an empty text.
    static QString getAllPinYin(const QString& text);
};
