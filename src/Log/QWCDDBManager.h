#pragma once

#include <QString>

// The log store's stack: made once at launch, on the main thread. For now it
// only fixes where the store lies; the console and its log pages fill it in.
class QWCDDBManager {
public:
    static QWCDDBManager& sharedInstance();

    // "1111_log.s" in the app's Documents folder.
    QString storePath() const { return storePath_; }

private:
    QWCDDBManager();

    QString storePath_;
};
