/*
 * Cuts an address down to its last path component, ignoring the query and trailing slashes.
 */
#include "Utility/QWIMString.h"

QString QWIMString::fileRealName(const QString& text) {
    QString path = text.section(u'?', 0, 0);
    // "a/b/?x=1" becomes "a/b" and gives "b"; stopping at one character keeps a lone "/".
    while (path.size() > 1 && path.endsWith(u'/')) {
        path.chop(1);
    }
    // Taking the last section of "/" would give an empty text.
    if (path == QStringLiteral("/")) {
        return path;
    }
    return path.section(u'/', -1);
}
