#pragma once

#include <QString>

// File-name helpers for texts that hold addresses.
class QWIMString {
public:
    // The last path component of the address without its query: "a/b/c.jpg?x=1" gives "c.jpg".
    static QString fileRealName(const QString& text);
};
