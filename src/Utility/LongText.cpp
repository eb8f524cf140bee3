#include "Utility/LongText.h"

#include "Utility/LinkDetector.h"

qsizetype LongText::shownLength(const QString& text) {
    if (!isCut(text)) {
        return text.size();
    }
    return text[kShownLength - 1].isHighSurrogate() ? kShownLength - 1 : kShownLength;
}

QString LongText::shown(const QString& text) {
    if (!isCut(text)) {
        return text;
    }
    return text.left(shownLength(text)) + cutMark();
}

bool LongText::cutsALink(const QString& text) {
    if (!isCut(text)) {
        return false;
    }
    // The detector looks at the text's start only, which holds the cut.
    const qsizetype cut = shownLength(text);
    for (const LinkDetector::Link& link : LinkDetector::find(text)) {
        if (link.start < cut && link.start + link.length > cut) {
            return true;
        }
    }
    return false;
}
