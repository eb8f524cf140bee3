#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSize>
#include <QString>

class QHttpServer;
class QHttpServerRequest;

// The maker's picture services on the local platform: the distribution hosts
// ("/ee/tql<path>" for the stored size, "/ee/s<w>x<h>_tql<path>" for a size
// variant) and the image-upload service ("/file/uploadFile.action", a
// multipart form). Like the maker's, it gives every upload an address of its
// own, whatever name the form gives the picture (the app names every chat
// picture alike), and serves the picture at the path its reply names. The host
// must outlive the server it is installed on.
class PictureHost {
public:
    struct Upload {
        QString fileName;
        QByteArray picture;
        QHash<QString, QString> fields;
        // Where it is served: what follows "/ee/tql" in its address; "" when it was not stored.
        QString path;
    };

    void install(QHttpServer& server);

    // Stores a picture under its path (what follows "/ee/tql"), and optionally one size variant of it.
    void addPicture(const QString& path, const QByteArray& bytes);
    void addVariant(const QString& path, QSize size, const QByteArray& bytes);
    // Answers the next uploads with this body instead of the stored-picture reply; empty restores it.
    void setUploadReply(const QByteArray& body);

    QList<Upload> uploads() const;
    // The paths of the picture GETs received, oldest first.
    QStringList requestedPaths() const;

    // The parts of a multipart body: the uploaded picture and the text fields; nothing when unreadable.
    static bool parseForm(const QByteArray& body, const QByteArray& boundary, Upload* upload);

private:
    QByteArray pictureFor(const QString& requestPath, bool* found);
    QByteArray receiveUpload(const QHttpServerRequest& request);

    mutable QMutex mutex_;
    QHash<QString, QByteArray> pictures_;
    QHash<QString, QByteArray> variants_;
    QByteArray uploadReply_;
    QList<Upload> uploads_;
    QStringList requested_;
};
