/*
 * Builds fonts sized in pixels, so screen DPI does not scale them.
 */
#include "platform/ui/Theme.h"

namespace Theme {

QFont font(int pointSize, bool bold) {
    QFont f(QString::fromLatin1(kFontFamily));
    f.setPixelSize(pointSize);
    f.setBold(bold);
    return f;
}

} // namespace Theme
