#pragma once

#include <QMutex>
#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

// The typed key-value store behind the persisted keys: an INI file readable
// only by its owner, written through on every change.
class UserDefaults {
public:
    explicit UserDefaults(const QString& filePath);
    ~UserDefaults();

    // The process-wide store; its file lies in the app's configuration folder
    // unless setStandardPath() chose another one first.
    static UserDefaults& standardUserDefaults();
    static void setStandardPath(const QString& filePath);

    QVariant objectForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;
    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    QVariantList arrayForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;
    bool hasKey(const QString& key) const;

    void setObject(const QString& key, const QVariant& value);
    void setBool(const QString& key, bool value) { setObject(key, value); }
    void setInteger(const QString& key, qint64 value) { setObject(key, value); }
    void setString(const QString& key, const QString& value) { setObject(key, value); }
    void removeObjectForKey(const QString& key);
    // Sets each key to its value (an invalid or null value removes the key) and writes the file once. The
    // file is replaced whole on each write, so a record kept under several keys and written here is found
    // after a crash either as it was or as it became, never in part.
    void setObjects(const QVariantMap& values);

    // Values answered for keys that were never written (the settings bundle's defaults).
    void registerDefaults(const QVariantMap& defaults);

    QString filePath() const { return path_; }

private:
    void secure() const;
    void syncLocked();

    QString path_;
    mutable QMutex mutex_;
    std::unique_ptr<QSettings> settings_;
    QVariantMap registered_;
};
