#pragma once

#include "Utility/LinkDetector.h"

#include <QString>
#include <QStringView>

#include <vector>

// What a screen shows of a text from outside. Laying out megabytes of text
// keeps the window's thread busy for seconds, so a text longer than
// kShownLength UTF-16 units shows its start and a line saying that it was cut.
// The stored text stays whole: copying a message copies all of it.
class LongText {
public:
    static constexpr qsizetype kShownLength = 4000;
    // The UTF-8 bytes of a text to read for showing it: kShownLength characters of three bytes each
    // and more, so that a text cut to these bytes is still longer than what shows.
    static constexpr int kReadBytes = 4 * int(kShownLength);

    // The text as it is when short enough, else its start (never half a
    // surrogate pair) and the cut mark.
    static QString shown(const QString& text);
    // How many of the text's characters show: all of a short text, else the start that shown() keeps.
    static qsizetype shownLength(const QString& text);
    static bool isCut(const QString& text) { return text.size() > kShownLength; }
    // What shown() puts after the start of a cut text.
    static QString cutMark() { return QStringLiteral("…\n（消息过长，仅显示开头部分）"); }
    // What of the text is cut off after what shows: nothing of a short text.
    static QStringView cutOff(const QString& text);
    // The links of a text that show whole: those found in the whole text that end before the cut or at
    // it, placed in what shows. What shows of a link the cut runs through is another address or
    // number, and no link. shown: what shows before the cut (the text's start as written, or as drawn
    // with a face one character); rest: what is cut off after it (cutOff()).
    static std::vector<LinkDetector::Link> linksShown(QStringView shown, QStringView rest);
};
