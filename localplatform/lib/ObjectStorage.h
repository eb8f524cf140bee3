#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

#include <atomic>

class QHttpServer;
class QHttpServerRequest;

// The maker's object storage: objects by name, written by signed PUT and read
// by signed, time-limited GET. Every signature is checked against the one key
// pair the storage hands out; a request with a bad or missing signature is
// refused with 403. Objects added with putPublicObject() are also served to
// unsigned GETs (voice clips and other plain downloads). The storage must
// outlive the server it is installed on.
class ObjectStorage {
public:
    ObjectStorage(QString accessKey, QString secretKey);
    ~ObjectStorage();

    // Adds the storage routes: PUT of any path, GET of a stored object's path or with a signature.
    void install(QHttpServer& server);

    QString accessKey() const { return accessKey_; }
    QString secretKey() const { return secretKey_; }

    void putPublicObject(const QString& name, const QByteArray& bytes);
    bool hasObject(const QString& name) const;
    QByteArray object(const QString& name) const;
    // Requests refused for their signature or expiry so far.
    int refusedCount() const;

    // HMAC-SHA1 of the bytes under the key bytes: the storage's own check of signatures.
    static QByteArray digest(const QByteArray& key, const QByteArray& text);
    // Base64 of digest() over the UTF-8 key and text.
    static QString sign(const QString& secretKey, const QString& text);

private:
    struct Object {
        QByteArray bytes;
        bool isPublic = false;
    };

    bool claims(const QHttpServerRequest& request) const;
    bool verifyPut(const QHttpServerRequest& request, const QString& name) const;
    bool verifyGet(const QHttpServerRequest& request, const QString& name) const;
    void refuse(const QString& why) const;

    const QString accessKey_;
    const QString secretKey_;
    mutable QMutex mutex_;
    QHash<QString, Object> objects_;
    mutable std::atomic<int> refused_ = 0;
};
