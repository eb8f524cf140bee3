#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;
class QHttpServerResponse;
class QTcpSocket;

// The maker's object storage: objects by name, written by signed PUT and read
// by signed, time-limited GET. Every signature is checked against the one key
// pair the storage hands out; a request with a bad or missing signature is
// refused with 403. Objects added with putPublicObject() are also served to
// unsigned GETs (voice clips and other plain downloads). Faults of its own
// can refuse, delay or never answer its requests. The storage must outlive
// the server it is installed on; the faults are set on the server's thread.
class ObjectStorage {
public:
    // A fault applied to every following storage request until cleared.
    enum class Fault {
        None,
        Refuse, // answer with the given HTTP status, the request left undone
        Delay,  // do the request at once, answer it after delayMs, measured by Clock
        Hang,   // never answer; the request is held undone until the fault is cleared or the storage ends
    };
    ObjectStorage(QString accessKey, QString secretKey);
    ~ObjectStorage();
    ObjectStorage(const ObjectStorage&) = delete;
    ObjectStorage& operator=(const ObjectStorage&) = delete;

    // Adds the storage routes: PUT of any path, GET of a stored object's path or with a signature.
    void install(QHttpServer& server);

    QString accessKey() const { return accessKey_; }
    QString secretKey() const { return secretKey_; }

    void putPublicObject(const QString& name, const QByteArray& bytes);
    bool hasObject(const QString& name) const;
    QByteArray object(const QString& name) const;
    // Requests refused for their signature or expiry so far.
    int refusedCount() const;
    // Requests that reached the storage so far, whatever a fault then did with them.
    int requestCount() const { return requests_; }

    // Clearing a hang closes the links of the requests it held, unanswered.
    void setFault(Fault fault, int httpStatus = 503, qint64 delayMs = 0);
    void clearFault() { setFault(Fault::None); }
    // Requests held unanswered by a hang now.
    int heldCount() const { return int(held_.size()); }

    // HMAC-SHA1 of the bytes under the key bytes: the storage's own check of signatures.
    static QByteArray digest(const QByteArray& key, const QByteArray& text);
    // Base64 of digest() over the UTF-8 key and text.
    static QString sign(const QString& secretKey, const QString& text);

private:
    struct Object {
        QByteArray bytes;
        bool isPublic = false;
    };

    struct Held;

    void serve(const QHttpServerRequest& request, QHttpServerResponder&& responder);
    QHttpServerResponse answer(const QHttpServerRequest& request);
    bool claims(const QHttpServerRequest& request) const;
    bool verifyPut(const QHttpServerRequest& request, const QString& name) const;
    bool verifyGet(const QHttpServerRequest& request, const QString& name) const;
    void refuse(const QString& why) const;

    const QString accessKey_;
    const QString secretKey_;
    mutable QMutex mutex_;
    QHash<QString, Object> objects_;
    mutable std::atomic<int> refused_ = 0;
    std::atomic<int> requests_ = 0;

    Fault fault_ = Fault::None;
    int faultStatus_ = 503;
    qint64 faultDelayMs_ = 0;
    std::vector<std::unique_ptr<Held>> held_;
};
