#include "Utility/LongText.h"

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
    return text.left(shownLength(text)) + QStringLiteral("…\n（消息过长，仅显示开头部分）");
}
