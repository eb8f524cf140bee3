#include "Utility/LongText.h"

QString LongText::shown(const QString& text) {
    if (!isCut(text)) {
        return text;
    }
    qsizetype end = kShownLength;
    if (text[end - 1].isHighSurrogate()) {
        --end;
    }
    return text.left(end) + QStringLiteral("…\n（消息过长，仅显示开头部分）");
}
