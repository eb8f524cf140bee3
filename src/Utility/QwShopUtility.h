#pragma once

#include <QDateTime>
#include <QString>

// Input rules of the registration screens, the new-message sound and
// vibration, and minutes of the day for the do-not-disturb window.
class QwShopUtility {
public:
    // Plays the bundled sound as an alert, at most once per 1.5 s. False when
    // too soon or when the sound file is not usable; a sound that is not in
    // the bundle plays the one this operation last used. Main thread only.
    static bool playAlert(const QString& name, const QString& type);
    // The same as a plain sound, with its own 1.5 s gap and remembered sound.
    static bool playSound(const QString& name, const QString& type);
    // Whether playAlert (playSound) would play now, its gap since the last it played gone by: what decides
    // whether to play may be left unasked while it would not. Main thread only.
    static bool canPlayAlert();
    static bool canPlaySound();
    // One vibration.
    static bool playShark();

    // Hours times 60 plus minutes of the date's time of day in the device zone.
    static int hourAndMinituesDatetoMinitues(const QDateTime& date);

    // True when the whole text matches the regular expression.
    static bool match(const QString& text, const QString& regex);
    static bool validPhoneNumber(const QString& text);
    // 4 to 20 characters: letters of any script, digits, "_", "-" and CJK ideographs.
    static bool validUserName(const QString& text);
    // 6 to 20 characters in at most three runs of one kind each (ASCII
    // letters, digits, symbols), at least two kinds.
    static bool validPassword(const QString& text);
};
