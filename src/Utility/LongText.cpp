#include "Utility/LongText.h"

#include <algorithm>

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

QStringView LongText::cutOff(const QString& text) {
    return QStringView(text).sliced(shownLength(text));
}

std::vector<LinkDetector::Link> LongText::linksShown(QStringView shown, QStringView rest) {
    if (rest.isEmpty()) {
        return LinkDetector::find(shown);
    }
    // The detector reads no further than its limit from the start, so neither need the rest.
    QString whole = shown.toString();
    whole += rest.left(std::max<qsizetype>(0, LinkDetector::kScanLimit - shown.size()));
    std::vector<LinkDetector::Link> links = LinkDetector::find(whole);
    std::erase_if(links,
                  [&](const LinkDetector::Link& link) { return link.start + link.length > shown.size(); });
    return links;
}
