#pragma once

#include <QByteArray>
#include <QString>

// AES-CBC with PKCS#7 padding and upper-case hex output, for the two texts the
// client enciphers: the sign-in token made from the password, and the user pin
// of the locate query. The keys and the initialisation vector are settings
// whose defaults are the values the servers expect.
class CRijndael {
public:
    // Settings keys: the keys as hex digits (48 for the token's AES-192, 32 for
    // the pin's AES-128) and the initialisation vector as its 16 raw characters.
    static const QString kLoginKeySetting;
    static const QString kTrackerKeySetting;
    static const QString kIvSetting;

    // Enciphers the bytes up to the first zero byte; the tracker flag picks the
    // pin key, otherwise the token key. Answers "0" when a setting does not
    // give a usable key or vector.
    static QString EncryptString2(const QByteArray& text, bool tracker);
};
