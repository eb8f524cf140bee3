#pragma once

#include <QString>

// The app's folders, all under the app-data folder (which tests move with
// UserStore::setRootDir). The Library folders are made when missing, and made
// the owner's alone when they are not, and answered even when that failed.
class Sandbox {
public:
    // Library/tmp: the console's document root.
    static QString tmpPath();
    static QString libCachePath();
    static QString libPrefPath();
    static QString docPath();
    static QString appPath();

    // Whether the folder exists, else whether creating it (with its parents) worked.
    static bool touch(const QString& path);
    // Whether the file exists, else whether creating it empty worked.
    static bool touchFile(const QString& path);
    static bool remove(const QString& path);
};
