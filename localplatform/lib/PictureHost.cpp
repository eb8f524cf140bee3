/*
 * Serves stored pictures over HTTP and takes in new ones from multipart form posts. An upload is
 * parsed first, then filed under a fresh random folder, and the reply names the address from which
 * the download route will serve it. Downloads look for a matching size variant, then for the
 * stored picture. The picture tables, the upload list, the canned reply and the log of requested
 * paths share one mutex, which every accessor takes.
 */
#include "PictureHost.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

namespace {

// Width, height and path run together: 80 by 60 of "/a.jpg" gives "80x60/a.jpg". pictureFor()
// rebuilds this key from the text of the request, so both forms must stay alike.
QString variantKey(const QString& path, QSize size) {
    return QStringLiteral("%1x%2%3").arg(size.width()).arg(size.height()).arg(path);
}

// Header names compare without regard to case, as HTTP requires; the first match wins and a
// missing header gives an empty value.
QByteArray headerValue(const QHttpServerRequest& request, const QByteArray& name) {
    for (const auto& [key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

// The value of a parameter such as name="pin" in a header line.
QString parameter(const QByteArray& headers, const QByteArray& name) {
    // The leading semicolon or space keeps name= from matching inside filename=, whose "name"
    // follows an "e".
    const QRegularExpression pattern(QStringLiteral("[; ]%1=\"([^\"]*)\"").arg(QString::fromLatin1(name)));
    return pattern.match(QString::fromUtf8(headers)).captured(1);
}

} // namespace

void PictureHost::install(QHttpServer& server) {
    server.route(QStringLiteral("/file/uploadFile.action"), QHttpServerRequest::Method::Post,
                 [this](const QHttpServerRequest& request) {
                     return QHttpServerResponse(QByteArrayLiteral("application/json"),
                                                receiveUpload(request));
                 });
    // The pattern is anchored by the router; "/ee/" followed by anything.
    server.route(QStringLiteral("/ee/.*"), QHttpServerRequest::Method::Get,
                 [this](const QHttpServerRequest& request) {
                     bool found = false;
                     const QByteArray bytes = pictureFor(request.url().path(QUrl::FullyDecoded), &found);
                     // The flag, not the bytes, decides on 404, so a picture stored with no bytes
                     // is still answered as found.
                     if (!found) {
                         return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
                     }
                     return QHttpServerResponse(QByteArrayLiteral("image/jpeg"), bytes);
                 });
}

void PictureHost::addPicture(const QString& path, const QByteArray& bytes) {
    QMutexLocker lock(&mutex_);
    pictures_.insert(path, bytes);
}

void PictureHost::addVariant(const QString& path, QSize size, const QByteArray& bytes) {
    QMutexLocker lock(&mutex_);
    variants_.insert(variantKey(path, size), bytes);
}

void PictureHost::setUploadReply(const QByteArray& body) {
    QMutexLocker lock(&mutex_);
    uploadReply_ = body;
}

QList<PictureHost::Upload> PictureHost::uploads() const {
    QMutexLocker lock(&mutex_);
    return uploads_;
}

QStringList PictureHost::requestedPaths() const {
    QMutexLocker lock(&mutex_);
    return requested_;
}

QByteArray PictureHost::pictureFor(const QString& requestPath, bool* found) {
    // "/ee/s80x60_tql/a.jpg" yields "80", "60" and "/a.jpg"; the third part keeps its leading
    // slash, as the stored paths do.
    static const QRegularExpression variant(QStringLiteral("^/ee/s([0-9.]+)x([0-9.]+)_tql(/.*)$"));
    QMutexLocker lock(&mutex_);
    // Logged before the lookup, so requests that end in 404 are listed too.
    requested_.append(requestPath);
    QString path;
    if (requestPath.startsWith(u"/ee/tql")) {
        // Drops the seven characters of "/ee/tql". A request of neither form leaves the path
        // empty.
        path = requestPath.mid(7);
    } else if (const QRegularExpressionMatch m = variant.match(requestPath); m.hasMatch()) {
        path = m.captured(3);
        const QString key = m.captured(1) + u'x' + m.captured(2) + path;
        if (variants_.contains(key)) {
            *found = true;
            return variants_.value(key);
        }
    }
    // A size without its own variant is answered with the stored picture.
    *found = pictures_.contains(path);
    return pictures_.value(path);
}

QByteArray PictureHost::receiveUpload(const QHttpServerRequest& request) {
    const QByteArray type = headerValue(request, "Content-Type");
    const qsizetype at = type.indexOf("boundary=");
    Upload upload;
    // The boundary starts nine characters on, after "boundary=". A file name and a non-empty pin
    // are both required; a form refused here is neither recorded nor stored.
    if (at < 0 || !parseForm(request.body(), type.mid(at + 9), &upload) || upload.fileName.isEmpty() ||
        upload.fields.value(QStringLiteral("pin")).isEmpty()) {
        return QJsonDocument(QJsonObject{{"code", 101}, {"desc", "bad upload form"}})
            .toJson(QJsonDocument::Compact);
    }
    QMutexLocker lock(&mutex_);
    // With a canned reply the upload is recorded but its picture is not stored, so its path stays
    // empty.
    if (!uploadReply_.isEmpty()) {
        uploads_.append(upload);
        return uploadReply_;
    }
    // A folder of its own per upload; the name stays last, so that a "gif" is still fetched whole.
    const QString folder = u'/' + QUuid::createUuid().toString(QUuid::Id128) + u'/';
    // The path keeps the plain file name while the address carries it percent-encoded. The
    // download route decodes the request path, so "a b.jpg", sent as "a%20b.jpg", finds its entry
    // again.
    upload.path = folder + upload.fileName;
    uploads_.append(upload);
    pictures_.insert(upload.path, upload.picture);
    const QString address = QStringLiteral("http://%1/ee/tql%2%3")
                                .arg(QString::fromUtf8(headerValue(request, "Host")), folder,
                                     QString::fromLatin1(QUrl::toPercentEncoding(upload.fileName)));
    return QJsonDocument(QJsonObject{{"code", 0}, {"path", address}}).toJson(QJsonDocument::Compact);
}

// Walks from delimiter to delimiter, one part per round. On false the upload may already hold
// earlier parts, so the caller must discard it.
bool PictureHost::parseForm(const QByteArray& body, const QByteArray& boundary, Upload* upload) {
    if (boundary.isEmpty()) {
        return false;
    }
    // Every delimiter is CR LF "--" boundary; the first one may lack its CR LF.
    const QByteArray delimiter = "\r\n--" + boundary;
    // The added line break lets one search pattern also find a delimiter at the very start of the
    // body.
    const QByteArray data = "\r\n" + body;
    qsizetype pos = data.indexOf(delimiter);
    bool closed = false;
    while (pos >= 0) {
        const qsizetype start = pos + delimiter.size();
        // Two dashes after the delimiter mark the end of the form; whatever follows is ignored.
        if (data.mid(start, 2) == "--") {
            closed = true;
            break;
        }
        const qsizetype next = data.indexOf(delimiter, start);
        const qsizetype headersEnd = data.indexOf("\r\n\r\n", start);
        // A part needs a following delimiter and a blank line before it. A blank line found beyond
        // that delimiter belongs to a later part.
        if (next < 0 || headersEnd < 0 || headersEnd > next) {
            return false;
        }
        const QByteArray headers = data.mid(start, headersEnd - start);
        // Skips the four bytes of the blank line and stops before the line break that belongs to
        // the delimiter.
        QByteArray content = data.mid(headersEnd + 4, next - headersEnd - 4);
        const QString name = parameter(headers, "name");
        if (name == u"upload") {
            upload->fileName = parameter(headers, "filename");
            upload->picture = content;
        } else {
            // The text parts carry one line break of their own before the delimiter.
            if (content.endsWith("\r\n")) {
                content.chop(2);
            }
            upload->fields.insert(name, QString::fromUtf8(content));
        }
        pos = next;
    }
    // Stays false for a body without delimiters or one cut off before the closing one.
    return closed;
}
