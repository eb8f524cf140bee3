#include "platform/defaults/UserDefaults.h"

#include "platform/log/Log.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>

#include <chrono>

namespace {
QString& standardPath() {
    static QString path;
    return path;
}

// Settings that reach the file only when synced. QSettings also syncs by itself, from the event loop of
// the thread it was made on, at any moment: while another thread is setting the keys of one record, that
// would write the record in part. Every change here is synced at once, under the lock, so nothing is lost.
class SettingsSyncedOnRequest final : public QSettings {
public:
    using QSettings::QSettings;

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest) {
            return true;
        }
        return QSettings::event(event);
    }
};
// QSettings locks its file around each write with a lock file that names its holder. A process killed
// between making that file and writing its name in it leaves a lock that QSettings only takes for left over
// once it is 30 s old: the next start would wait that long at its first write, on the main thread. A write
// holds the lock for milliseconds, so one a second old is left over and goes.
void clearLeftOverLock(const QString& path) {
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(std::chrono::seconds(1));
    if (lock.tryLock(std::chrono::seconds(3))) {
        lock.unlock();
    } else {
        Log::info(QStringLiteral("UserDefaults: %1 stays locked").arg(path));
    }
}
} // namespace

UserDefaults::UserDefaults(const QString& filePath) : path_(filePath) {
    secure();
    clearLeftOverLock(path_);
    settings_ = std::make_unique<SettingsSyncedOnRequest>(path_, QSettings::IniFormat);
}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standardUserDefaults() {
    static UserDefaults* defaults = [] {
        QString path = standardPath();
        if (path.isEmpty()) {
            path = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                   QStringLiteral("/UserDefaults.ini");
        }
        return new UserDefaults(path);
    }();
    return *defaults;
}

void UserDefaults::setStandardPath(const QString& filePath) {
    standardPath() = filePath;
}

// QSettings has no permission setting of its own and replaces its file on each
// sync, so the modes are set before the first write and again after each sync.
void UserDefaults::secure() const {
    QFileInfo info(path_);
    QDir().mkpath(info.absolutePath());
    QFile::setPermissions(info.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!info.exists()) {
        QFile file(path_);
        if (!file.open(QIODevice::WriteOnly)) {
            Log::info(QStringLiteral("UserDefaults: cannot create %1").arg(path_));
            return;
        }
    }
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
}

QVariant UserDefaults::objectForKey(const QString& key) const {
    QMutexLocker lock(&mutex_);
    QVariant value = settings_->value(key);
    if (!value.isValid()) {
        return registered_.value(key);
    }
    return value;
}

QString UserDefaults::stringForKey(const QString& key) const {
    QVariant v = objectForKey(key);
    return v.canConvert<QString>() ? v.toString() : QString();
}

bool UserDefaults::boolForKey(const QString& key) const {
    QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        return s == QLatin1String("true") || s == QLatin1String("yes") || s.toLongLong() != 0;
    }
    return v.toBool();
}

qint64 UserDefaults::integerForKey(const QString& key) const {
    return objectForKey(key).toLongLong();
}

double UserDefaults::doubleForKey(const QString& key) const {
    return objectForKey(key).toDouble();
}

QVariantList UserDefaults::arrayForKey(const QString& key) const {
    QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList ? v.toList()
                                                                                         : QVariantList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const {
    QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

bool UserDefaults::hasKey(const QString& key) const {
    QMutexLocker lock(&mutex_);
    return settings_->contains(key);
}

void UserDefaults::setObject(const QString& key, const QVariant& value) {
    setObjects({{key, value}});
}

void UserDefaults::setObjects(const QVariantMap& values) {
    QMutexLocker lock(&mutex_);
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!it.value().isValid() || it.value().isNull()) {
            settings_->remove(it.key());
        } else {
            settings_->setValue(it.key(), it.value());
        }
    }
    syncLocked();
}

void UserDefaults::removeObjectForKey(const QString& key) {
    QMutexLocker lock(&mutex_);
    settings_->remove(key);
    syncLocked();
}

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
    QMutexLocker lock(&mutex_);
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        registered_.insert(it.key(), it.value());
    }
}

void UserDefaults::syncLocked() {
    settings_->sync();
    if (settings_->status() != QSettings::NoError) {
        Log::info(QStringLiteral("UserDefaults: writing %1 failed").arg(path_));
    }
    secure();
}
