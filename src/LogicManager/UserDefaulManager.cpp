/*
 * Keeps the sign-in accounts and a number of app-wide values in UserDefaults, with the passwords
 * apart in the SecretStore under the account name. The accounts are one list of maps under a
 * single key, newest first, so the last login user is simply the first entry. Updates read that
 * entry, change it and write the whole list back through withFirst, which keeps names unique.
 * Gesture patterns are stored only as salted hashes and checked by deriving the hash again. A
 * crash log waits in the defaults until reportCrashLog has handed it to the uploader with success.
 */
#include "LogicManager/UserDefaulManager.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/secrets/SecretStore.h"
#include "protocol/QwShopProtocolUtils.h"

#include <QRandomGenerator>

#include <nettle/pbkdf2.h>

#include <atomic>

namespace {

const QString kLoginUsers = QStringLiteral("kLoginUsers");
const QString kAutoLogin = QStringLiteral("KUserAutoLogin");
const QString kFilterKey = QStringLiteral("kFilterKey");
const QString kFoceOffLine = QStringLiteral("KFoceOffLine");
const QString kCrashLog = QStringLiteral("kCrashLog");
const QString kVisitMessage = QStringLiteral("kVisitMessage");
const QString kBackgroundTime = QStringLiteral("kBackgroundTime");
const QString kCallBackParams = QStringLiteral("kCallBackParams");
const QString kWorkbenchAppUrl = QStringLiteral("WorkbenchAppUrl");
const QString kKeyboardHeight = QStringLiteral("KeyboardHeight");
const QString kHttpResponse = QStringLiteral("kHttpResponse");
const QString kTCPResponse = QStringLiteral("kTCPResponse");

const QString kUserName = QStringLiteral("KUserName");
const QString kUserPass = QStringLiteral("KUserPass");
const QString kUserPin = QStringLiteral("KUserPin");
const QString kUserNick = QStringLiteral("KUserNick");
const QString kUserHeadUrl = QStringLiteral("KUseHeadUrl");
const QString kUserGesPass = QStringLiteral("KUseGesPass");
const QString kUserGesError = QStringLiteral("KUserGesError");
const QString kIsSavePwd = QStringLiteral("kIsSavePwd");
const QString kUserPresence = QStringLiteral("KUserPresence");
const QString kUserInfo = QStringLiteral("KUserInfo");

const QString kDefaultVisitMessage = QStringLiteral("感谢对我们的支持、请点击小红心对本次服务做评价。");

// A gesture pattern is kept as "pbkdf2-sha256$<iterations>$<salt>$<hash>", Base64 parts.
const QString kGestureScheme = QStringLiteral("pbkdf2-sha256");
// Used for new hashes only: the count is stored with each hash and read back from there, so
// changing it leaves existing gestures valid.
constexpr unsigned kGestureIterations = 100000;
// A stored count above this is refused by matchLastLoginGes, so a damaged setting cannot hold the
// caller in an endless derivation.
constexpr unsigned kGestureIterationsLimit = 10000000;

// Not owned here. It is atomic because reportCrashLog reads it on a pool thread; the uploader has
// to outlive the uploads started through it.
std::atomic<CrashLogUploader*> crashUploader{nullptr};

UserDefaults& defaults() {
    return UserDefaults::standardUserDefaults();
}

// PBKDF2 with HMAC-SHA256 over the UTF-8 pattern, giving 32 bytes. Another output size would make
// stored hashes fail, since sameBytes compares the sizes first.
QByteArray derive(const QString& pattern, const QByteArray& salt, unsigned iterations) {
    const QByteArray key = pattern.toUtf8();
    QByteArray out(32, '\0');
    pbkdf2_hmac_sha256(size_t(key.size()), reinterpret_cast<const uint8_t*>(key.constData()), iterations,
                       size_t(salt.size()), reinterpret_cast<const uint8_t*>(salt.constData()),
                       size_t(out.size()), reinterpret_cast<uint8_t*>(out.data()));
    return out;
}

QString hashGesture(const QString& pattern) {
    QByteArray salt(16, '\0');
    // The salt is filled in 32-bit words, 16 / 4 = 4 of them, so its size has to stay a multiple
    // of 4 for every byte to be random.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
    // Base64 text contains no dollar sign, so matchLastLoginGes can split the result into exactly
    // four parts.
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kGestureScheme)
        .arg(kGestureIterations)
        .arg(QString::fromLatin1(salt.toBase64()),
             QString::fromLatin1(derive(pattern, salt, kGestureIterations).toBase64()));
}

// Goes through all bytes even after a difference, so the time taken does not tell how much of the
// hash agreed.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

// Keeps a password that came inside an entry out of the defaults.
QVariantMap withoutPassword(QVariantMap entry) {
    if (entry.contains(kUserPass)) {
        const QString name = entry.value(kUserName).toString();
        const QString pass = entry.take(kUserPass).toString();
        // The key has left the entry by now in either case; a secret is written only when both the
        // name and the password have text.
        if (!name.isEmpty() && !pass.isEmpty()) {
            SecretStore::shared().writeSecret(name, pass, nullptr);
        }
    }
    return entry;
}

// The accounts with the entry first and no other entry of its name. Written as one value, the list is
// never found without the account, as it would be between a removal and an insertion written apart.
QVariantList withFirst(const QVariantMap& entry) {
    // The new entry replaces the old one whole, nothing is merged: from A, B, C a new B gives B,
    // A, C. The result is only returned; the caller has to store it.
    const QString name = entry.value(kUserName).toString();
    QVariantList users = UserDefaulManager::getAllLoginUsers();
    users.removeIf([&](const QVariant& user) { return user.toMap().value(kUserName).toString() == name; });
    users.prepend(entry);
    return users;
}

void writePassword(const QString& name, const QString& pass) {
    SecretStore::shared().writeSecret(name, pass, [name](bool ok) {
        if (!ok) {
            Log::info(QStringLiteral("UserDefaulManager: password of %1 not kept").arg(name));
        }
    });
}

} // namespace

// Stands in the gesture field in place of a hash. isSetLoginGes counts it as no gesture, and as it
// does not split into four parts, no pattern matches it.
const QString UserDefaulManager::kGestureDeclined = QStringLiteral("WC-WOEE");

// Elements that are not maps are dropped here, so callers can convert each entry without checking.
// The stored order is kept, newest first.
QVariantList UserDefaulManager::getAllLoginUsers() {
    QVariantList users;
    for (const QVariant& v : defaults().arrayForKey(kLoginUsers)) {
        if (v.typeId() == QMetaType::QVariantMap) {
            users.append(v);
        }
    }
    return users;
}

QStringList UserDefaulManager::getAllLoginUserName() {
    QStringList names;
    for (const QVariant& v : getAllLoginUsers()) {
        names.append(v.toMap().value(kUserName).toString());
    }
    return names;
}

QVariantMap UserDefaulManager::getLastLoginUser() {
    const QVariantList users = getAllLoginUsers();
    return users.isEmpty() ? QVariantMap() : users.first().toMap();
}

// An unknown name gives an empty map, from which saveLastLoginUser then takes its starting values.
QVariantMap UserDefaulManager::getUserInfoByName(const QString& name) {
    for (const QVariant& v : getAllLoginUsers()) {
        if (v.toMap().value(kUserName).toString() == name) {
            return v.toMap();
        }
    }
    return {};
}

// An empty map means no automatic sign-in, either because the flag is off or because no account is
// stored.
QVariantMap UserDefaulManager::getAutoLoginUser() {
    return defaults().boolForKey(kAutoLogin) ? getLastLoginUser() : QVariantMap();
}

bool UserDefaulManager::isSetLoginGes() {
    const QString ges = getLastLoginUser().value(kUserGesPass).toString();
    return !ges.isEmpty() && ges != kGestureDeclined;
}

// Without an account or a stored presence the answer is 1, which GetLastPrecenseStr turns into
// "chat".
int UserDefaulManager::GetLastPrecense() {
    const QVariant presence = getLastLoginUser().value(kUserPresence);
    return presence.isValid() ? presence.toInt() : 1;
}

// Several numbers share a text: 3 and 4 both give "dnd", while 1 and any number without a case
// give "chat".
QString UserDefaulManager::GetLastPrecenseStr() {
    switch (GetLastPrecense()) {
    case 2:
        return QStringLiteral("busy");
    case 3:
    case 4:
        return QStringLiteral("dnd");
    case 6:
        return QStringLiteral("away");
    default:
        return QStringLiteral("chat");
    }
}

int UserDefaulManager::getSavePwdStatus() {
    return getLastLoginUser().value(kIsSavePwd).toInt();
}

void UserDefaulManager::readPassword(const QString& name, std::function<void(std::optional<QString>)> done) {
    SecretStore::shared().readSecret(name, std::move(done));
}

// Derives a hash from the given pattern with the salt and count stored beside the expected one,
// then compares the two. An empty, declined or malformed gesture field gives false.
bool UserDefaulManager::matchLastLoginGes(const QString& pattern) {
    const QStringList parts = getLastLoginUser().value(kUserGesPass).toString().split(QLatin1Char('$'));
    // An empty field splits into one empty part, so it fails here before anything is derived.
    if (parts.size() != 4 || parts[0] != kGestureScheme) {
        return false;
    }
    bool ok = false;
    const unsigned iterations = parts[1].toUInt(&ok);
    // The count comes from the settings, so text that is no number, zero and anything above the
    // limit are turned away before the costly derivation.
    if (!ok || iterations == 0 || iterations > kGestureIterationsLimit) {
        return false;
    }
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    return !expected.isEmpty() && sameBytes(derive(pattern, salt, iterations), expected);
}

// Builds the entry anew from a fixed set of keys. Head image, nick, gesture and error count are
// carried over from the old entry of that name; its other keys are not.
void UserDefaulManager::saveLastLoginUser(const QString& name, const QString& pass, const QString& pin,
                                          int isSavePwd, int presence) {
    const QVariantMap old = getUserInfoByName(name);
    const QString nick = old.value(kUserNick).toString();
    QVariantMap entry;
    entry.insert(kUserName, name);
    entry.insert(kUserHeadUrl, old.value(kUserHeadUrl).toString());
    // An account without a count starts at 5. The test is for the key, not the value, so a stored
    // 0 stays 0.
    entry.insert(kUserGesError, old.contains(kUserGesError) ? old.value(kUserGesError).toInt() : 5);
    entry.insert(kUserGesPass, old.value(kUserGesPass).toString());
    // An account whose nick is not known yet shows its sign-in name, until UpdateLastLoginNick
    // stores one.
    entry.insert(kUserNick, nick.isEmpty() ? name : nick);
    entry.insert(kUserPin, pin);
    entry.insert(kIsSavePwd, isSavePwd);
    entry.insert(kUserPresence, presence);
    storeUsers(withFirst(entry));
    // The password goes to the secret store only; the entry written above does not contain it. A
    // failed write is logged and leaves the account in the list.
    writePassword(name, pass);
}

// Stores the entry as given, in place of any entry of the same name. A caller that wants to keep
// old keys has to pass them in.
void UserDefaulManager::saveLastLoginUser(const QVariantMap& entry) {
    storeUsers(withFirst(withoutPassword(entry)));
}

// Writes the list only when the name was found; an unknown name changes nothing.
void UserDefaulManager::deleteUser(const QString& name) {
    QVariantList users = getAllLoginUsers();
    for (qsizetype i = 0; i < users.size(); ++i) {
        if (users[i].toMap().value(kUserName).toString() == name) {
            users.removeAt(i);
            storeUsers(users);
            return;
        }
    }
}

// Changes one key of the newest account and leaves its others as they are. Without an account it
// does nothing, so an update cannot create an entry that has no name.
void UserDefaulManager::updateLastLogin(const QString& key, const QVariant& value) {
    QVariantMap entry = getLastLoginUser();
    if (entry.isEmpty()) {
        return;
    }
    entry.insert(key, value);
    storeUsers(withFirst(withoutPassword(entry)));
}

// Replaces the whole list. forgetGestureAndAutoLogin writes the same key itself, because it has to
// join it with a second one.
void UserDefaulManager::storeUsers(const QVariantList& users) {
    defaults().setObject(kLoginUsers, users);
}

void UserDefaulManager::UpdateLastLoginPresence(int presence) {
    updateLastLogin(kUserPresence, presence);
}

void UserDefaulManager::UpdateLastLoginSavePass(int isSavePwd) {
    updateLastLogin(kIsSavePwd, isSavePwd);
}

// No value deletes the stored secret, whereas an empty text is written as a password like any
// other.
void UserDefaulManager::UpdateLastLoginPassWD(const std::optional<QString>& password) {
    const QVariantMap entry = getLastLoginUser();
    if (entry.isEmpty()) {
        return;
    }
    const QString name = entry.value(kUserName).toString();
    saveLastLoginUser(entry); // keeps it first, as every update of the newest entry does
    if (password) {
        writePassword(name, *password);
    } else {
        SecretStore::shared().deleteSecret(name, nullptr);
    }
}

void UserDefaulManager::UpdateLastLoginGesErrorCount(int count) {
    updateLastLogin(kUserGesError, count);
}

// The empty text clears the gesture and kGestureDeclined is kept readable, since isSetLoginGes
// compares against both; any other pattern is stored as its hash.
void UserDefaulManager::UpdateLastLoginGes(const QString& pattern) {
    const bool keepAsIs = pattern.isEmpty() || pattern == kGestureDeclined;
    updateLastLogin(kUserGesPass, keepAsIs ? pattern : hashGesture(pattern));
}

void UserDefaulManager::forgetGestureAndAutoLogin() {
    QVariantMap entry = getLastLoginUser();
    if (entry.isEmpty()) {
        setAutoLogin(false);
        return;
    }
    entry.insert(kUserGesPass, QString());
    // Both keys go in one write, so that automatic sign-in is not left on for an account whose
    // gesture is already gone.
    defaults().setObjects({{kLoginUsers, withFirst(withoutPassword(entry))}, {kAutoLogin, false}});
}

// An empty pin is ignored, so the stored one stays in force.
void UserDefaulManager::UpdateLastLoginPin(const QString& pin) {
    if (pin.isEmpty()) {
        return;
    }
    updateLastLogin(kUserPin, pin);
}

void UserDefaulManager::UpdateLastLoginNick(const QString& nick) {
    if (nick.isEmpty()) {
        Log::info(QStringLiteral("没有NickerName:"));
        return;
    }
    updateLastLogin(kUserNick, nick);
}

void UserDefaulManager::UpdateLastLoginUserHead(const QString& url) {
    if (url.isEmpty()) {
        Log::info(QStringLiteral("没有取得头像地址:%1").arg(url));
        return;
    }
    updateLastLogin(kUserHeadUrl, url);
}

// No value leaves the stored info alone; an empty map does replace it.
void UserDefaulManager::UpdateLastLoginUserInfo(const std::optional<QVariantMap>& info) {
    if (!info) {
        Log::info(QStringLiteral("Update UserInfo error"));
        return;
    }
    updateLastLogin(kUserInfo, *info);
}

void UserDefaulManager::setAutoLogin(bool on) {
    defaults().setBool(kAutoLogin, on);
}

void UserDefaulManager::saveFilters(const QStringList& words) {
    defaults().setObject(kFilterKey, words);
}

QStringList UserDefaulManager::getFilters() {
    QStringList words;
    for (const QVariant& v : defaults().arrayForKey(kFilterKey)) {
        words.append(v.toString());
    }
    return words;
}

void UserDefaulManager::setFoceOffLine(bool on) {
    defaults().setBool(kFoceOffLine, on);
}

bool UserDefaulManager::getFoceOffLine() {
    return defaults().boolForKey(kFoceOffLine);
}

// There is one slot: a newer log overwrites one that has not been uploaded yet.
void UserDefaulManager::addCrashLog(const QString& text) {
    Log::info(QStringLiteral("crash_log:%1").arg(text));
    defaults().setString(kCrashLog, text);
}

void UserDefaulManager::setCrashLogUploader(CrashLogUploader* uploader) {
    crashUploader.store(uploader);
}

// Works on a pool thread and returns at once. The log is removed only after a successful upload,
// so without an uploader or after a failure the next call tries again.
void UserDefaulManager::reportCrashLog() {
    dispatch::runOnPool([] {
        const QVariant stored = defaults().objectForKey(kCrashLog);
        if (!stored.isValid()) {
            return;
        }
        // The value may be a list as well as plain text; then its first element is the log, and an
        // empty list counts as empty text.
        const QString text =
            stored.typeId() == QMetaType::QVariantList || stored.typeId() == QMetaType::QStringList
                ? stored.toList().value(0).toString()
                : stored.toString();
        if (text.isEmpty()) {
            defaults().removeObjectForKey(kCrashLog);
            return;
        }
        // Loaded once, so that the null check and the call below use the same pointer even if
        // setCrashLogUploader runs in between.
        CrashLogUploader* uploader = crashUploader.load();
        if (uploader == nullptr) {
            Log::info(QStringLiteral("crash log kept: no uploader"));
            return;
        }
        uploader->uploadCrashLog(text, [text](bool ok) {
            if (!ok) {
                Log::info(QStringLiteral("crash log kept: upload failed"));
                return;
            }
            // A newer report that arrived meanwhile stays for the next upload.
            const QVariant now = defaults().objectForKey(kCrashLog);
            // Unpacked the same way as above, so that a log stored as a list compares equal to the
            // text that was sent.
            const QString nowText =
                now.typeId() == QMetaType::QVariantList || now.typeId() == QMetaType::QStringList
                    ? now.toList().value(0).toString()
                    : now.toString();
            if (nowText == text) {
                defaults().removeObjectForKey(kCrashLog);
            }
        });
    });
}

void UserDefaulManager::updateLastVisitMessage(const QString& text) {
    defaults().setString(kVisitMessage, text);
}

// A message that was never saved and one saved as empty both give the default text.
QString UserDefaulManager::getLastVisitMessage() {
    const QString text = defaults().stringForKey(kVisitMessage);
    return text.isEmpty() ? kDefaultVisitMessage : text;
}

QString UserDefaulManager::getWorkbenchAppUrl() {
    return defaults().stringForKey(kWorkbenchAppUrl);
}

float UserDefaulManager::getKeyboardHeight() {
    // A desktop has no on-screen keyboard to make room for; 216 (a phone's) stays available as the setting.
    constexpr float kDefault = 0;
    if (!defaults().hasKey(kKeyboardHeight)) {
        return kDefault;
    }
    // A height that is no number, or no sensible one, falls back to the default.
    const double height = defaults().doubleForKey(kKeyboardHeight);
    // The upper bound is exclusive: 1999 is kept, 2000 and -1 give the default. A NaN fails both
    // comparisons and so gives the default too.
    return height >= 0 && height < 2000 ? static_cast<float>(height) : kDefault;
}

void UserDefaulManager::setDidEnterBackgroundTime() {
    defaults().setObject(kBackgroundTime, Clock::instance().now());
}

// Asks for the gesture after at least 600 seconds in the background, and only for a signed-in
// user. Left at 10:00:00, a return at 10:09:59 is 599 seconds and gives false, one at 10:10:00
// gives true. Without a stored time the answer is false.
bool UserDefaulManager::isShowGestureWillEnterForegroundTime(bool enterBackisLogined) {
    const QDateTime since = defaults().objectForKey(kBackgroundTime).toDateTime();
    if (!since.isValid()) {
        return false;
    }
    return since.secsTo(Clock::instance().now()) >= 600 && enterBackisLogined;
}

void UserDefaulManager::saveCallParms(const QVariantMap& params) {
    defaults().setObject(kCallBackParams, params);
}

// A missing value or one of another type gives an empty map, so callers need not tell these cases
// apart.
QVariantMap UserDefaulManager::getCallParms() {
    const QVariant v = defaults().objectForKey(kCallBackParams);
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

void UserDefaulManager::cleanCallParams() {
    defaults().removeObjectForKey(kCallBackParams);
}

void UserDefaulManager::saveHttp(const QVariant&) {}

void UserDefaulManager::saveTcp(const QVariant&) {}

QVariant UserDefaulManager::getLastHttp() {
    return defaults().objectForKey(kHttpResponse);
}

QVariant UserDefaulManager::getLastTcp() {
    return defaults().objectForKey(kTCPResponse);
}

QString UserDefaulManager::GUID() {
    return QwShopProtocolUtils::createUUID();
}
