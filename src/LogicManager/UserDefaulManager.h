#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

// Sends a crash report to the bug-log service; the HTTP layer provides it.
class CrashLogUploader {
public:
    virtual ~CrashLogUploader() = default;
    // Calls done(true) once the service accepted the report.
    virtual void uploadCrashLog(const QString& text, std::function<void(bool ok)> done) = 0;
};

// The one place that names the keys kept in the user defaults: the remembered
// accounts, newest first, and the small flags that outlive an agent's store.
// Class operations only; every write goes through to the file at once.
// Passwords live in the secret store under the account's name, never in the
// defaults; a gesture pattern is kept as a salted hash.
class UserDefaulManager {
public:
    // "KUseGesPass" when the agent declined the gesture lock.
    static const QString kGestureDeclined;

    // Reading accounts.
    static QVariantList getAllLoginUsers();
    static QStringList getAllLoginUserName();
    // The newest account, or an empty map when there is none.
    static QVariantMap getLastLoginUser();
    static QVariantMap getUserInfoByName(const QString& name);
    static QVariantMap getAutoLoginUser();
    static bool isSetLoginGes();
    static int GetLastPrecense();
    static QString GetLastPrecenseStr();
    static int getSavePwdStatus();
    // The remembered password of an account, from the secret store; answered on the main thread.
    static void readPassword(const QString& name, std::function<void(std::optional<QString> password)> done);
    // Whether the pattern is the newest account's gesture pattern.
    static bool matchLastLoginGes(const QString& pattern);

    // Writing accounts.
    static void saveLastLoginUser(const QString& name, const QString& pass, const QString& pin, int isSavePwd,
                                  int presence);
    static void saveLastLoginUser(const QVariantMap& entry);
    static void deleteUser(const QString& name);
    static void UpdateLastLoginPresence(int presence);
    static void UpdateLastLoginSavePass(int isSavePwd);
    // Stores the password of the newest account; nothing removes it.
    static void UpdateLastLoginPassWD(const std::optional<QString>& password);
    static void UpdateLastLoginGesErrorCount(int count);
    // The empty text (no lock) and kGestureDeclined are kept as they are, a pattern as its hash.
    static void UpdateLastLoginGes(const QString& pattern);
    // The agent could not unlock: the pattern is forgotten and automatic sign-in ends, in one write. Apart,
    // a crash between them could leave automatic sign-in on with no lock, and the next start would offer
    // to set a new pattern and sign in with it.
    static void forgetGestureAndAutoLogin();
    static void UpdateLastLoginPin(const QString& pin);
    static void UpdateLastLoginNick(const QString& nick);
    static void UpdateLastLoginUserHead(const QString& url);
    static void UpdateLastLoginUserInfo(const std::optional<QVariantMap>& info);

    // Other keys.
    static void setAutoLogin(bool on);
    static void saveFilters(const QStringList& words);
    static QStringList getFilters();
    static void setFoceOffLine(bool on);
    static bool getFoceOffLine();
    static void addCrashLog(const QString& text);
    // Uploads the pending crash text off the main thread; it is removed only
    // after the upload succeeded.
    static void reportCrashLog();
    static void setCrashLogUploader(CrashLogUploader* uploader);
    static void updateLastVisitMessage(const QString& text);
    static QString getLastVisitMessage();
    // The launch address of the workbench app (a setting, empty when none is configured).
    static QString getWorkbenchAppUrl();
    // The height the input bar leaves for the keyboard while its text field has focus (a setting, 0 by
    // default: a desktop has no on-screen keyboard; 216 makes room for a phone's).
    static float getKeyboardHeight();
    static void setDidEnterBackgroundTime();
    // At least 10 whole minutes in the background, while signed in when it went there.
    static bool isShowGestureWillEnterForegroundTime(bool enterBackisLogined);
    static void saveCallParms(const QVariantMap& params);
    static QVariantMap getCallParms();
    static void cleanCallParams();
    static void saveHttp(const QVariant& value);
    static void saveTcp(const QVariant& value);
    static QVariant getLastHttp();
    static QVariant getLastTcp();
    static QString GUID();

private:
    // Sets one key of the newest entry and keeps it first.
    static void updateLastLogin(const QString& key, const QVariant& value);
    static void storeUsers(const QVariantList& users);
};
