#pragma once

#include "platform/defaults/UserDefaults.h"

#include <QTemporaryDir>

// Points the process-wide settings at a throw-away file before anything reads them.
inline const bool testDefaultsReady = [] {
    static QTemporaryDir dir;
    UserDefaults::setStandardPath(dir.filePath(QStringLiteral("UserDefaults.ini")));
    return true;
}();
