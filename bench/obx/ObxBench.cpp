// Moves 100 small files up and down through the storage client against the
// local object storage, and the same files with plain QNetworkAccessManager
// PUT and GET requests carrying the same signed headers and links. Prints the
// ratio plain time / client time for each direction. The storage's host is named
// as the local platform names it to the app: in the endpoints file the app reads
// and in the sign-in's answer.

#include "BenchRun.h"
#include "ExternalLib/Obx/Class/RequestHelper.h"
#include "ExternalLib/Obx/ObxManager.h"
#include "HttpServices.h"
#include "LocalEndpoints.h"
#include "NetManager/Endpoints.h"
#include "ObjectStorage.h"
#include "platform/defaults/UserDefaults.h"
#include "protocol/SessionFacts.h"
#include "request/RequestContext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const int kFiles = benchrun::pick(100, 10);
const int kRounds = benchrun::pick(5, 1);
constexpr double kTarget = 0.7;

struct File {
    QString name;
    QByteArray bytes;
    RequestHelper::Headers headers;
    QString link;
};

// Runs the transfers one after another (each starts when the previous ended); answers the elapsed ms.
double timed(const std::function<void(int, std::function<void()>)>& transfer) {
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    std::function<void(int)> next = [&](int i) {
        if (i == kFiles) {
            loop.quit();
            return;
        }
        transfer(i, [&next, i] { next(i + 1); });
    };
    next(0);
    loop.exec();
    return double(timer.nsecsElapsed()) / 1e6;
}

bool checked(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "obx_bench: %s failed\n", what);
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    UserDefaults::setStandardPath(dir.filePath(QStringLiteral("defaults.ini")));

    ObjectStorage storage(QStringLiteral("AK-bench"), QStringLiteral("SK-bench-secret"));
    HttpServices services;
    if (!checked(services.listen(), "listen")) {
        return 1;
    }
    storage.install(services.server());
    // The app fetches from a host on this machine only where its endpoints name that host: the storage's
    // is named in the file's "hosts" section, as the local platform writes it.
    const QJsonObject signIn = LocalEndpoints::storageSignIn(services, storage);
    const QString host = signIn.value(QStringLiteral("obxHost")).toString();
    const QString endpointsFile = dir.filePath(QStringLiteral("endpoints.json"));
    QFile file(endpointsFile);
    if (!checked(file.open(QIODevice::WriteOnly) &&
                     file.write(QJsonDocument(QJsonObject{{QStringLiteral("hosts"),
                                                           QJsonObject{{QStringLiteral("storage"), host}}}})
                                    .toJson()) > 0,
                 "writing the endpoints file")) {
        return 1;
    }
    file.close();
    if (const QString error = Endpoints::load(endpointsFile); !error.isEmpty()) {
        std::fprintf(stderr, "obx_bench: %s\n", qPrintable(error));
        return 1;
    }
    auto model = std::make_shared<NSObxModel>();
    model->setObxHostName(host);
    model->setObxAccessKey(signIn.value(QStringLiteral("obxAccessKey")).toString());
    model->setObxSercretkey(signIn.value(QStringLiteral("obxSecretKey")).toString());
    model->setObxTimeout(QStringLiteral("60"));
    ObxManager manager;
    manager.setObxModel(model);

    QList<File> files;
    for (int i = 0; i < kFiles; ++i) {
        File file;
        file.name = QStringLiteral("bench-%1.amr").arg(i);
        file.bytes = QByteArray(2048 + i, char('a' + i % 26));
        file.headers = RequestHelper::createUploadParams(*model, file.name, file.bytes, 1);
        file.link = RequestHelper::createOutLink(*model, file.name, 3600, 1);
        files.append(file);
    }

    QNetworkAccessManager plain;
    bool ok = true;
    const auto plainPut = [&](int i, std::function<void()> done) {
        QNetworkRequest request(QUrl(RequestHelper::createUploadUrl(*model, files[i].name, 1)));
        for (const auto& [name, value] : files[i].headers) {
            request.setRawHeader(name, value);
        }
        QNetworkReply* reply = plain.put(request, files[i].bytes);
        QObject::connect(reply, &QNetworkReply::finished, reply, [&ok, reply, done] {
            ok &= reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
            reply->deleteLater();
            done();
        });
    };
    const auto plainGet = [&](int i, std::function<void()> done) {
        QNetworkReply* reply =
            plain.get(QNetworkRequest(QUrl::fromEncoded(files[i].link.toUtf8(), QUrl::StrictMode)));
        QObject::connect(reply, &QNetworkReply::finished, reply, [&ok, &files, i, reply, done] {
            ok &= reply->readAll() == files[i].bytes;
            reply->deleteLater();
            done();
        });
    };
    const auto clientPut = [&](int i, std::function<void()> done) {
        manager.startUpLoad(RequestContext({}), files[i].name, 1, files[i].bytes,
                            QStringLiteral("up-%1").arg(i), 0,
                            [&ok, done](bool success, const QVariant&, bool failed, bool progress, int) {
                                if (!progress) {
                                    ok &= success && !failed;
                                    done();
                                }
                            });
    };
    const auto clientGet = [&](int i, std::function<void()> done) {
        manager.startDownLoad(
            RequestContext({}), files[i].link, 1, QStringLiteral("down-%1").arg(i), QSizeF(), 0,
            [&ok, &files, i, done](bool success, const QVariant& data, bool, bool progress, int) {
                if (!progress) {
                    ok &= success && data.toByteArray() == files[i].bytes;
                    done();
                }
            });
    };

    // Warm both paths up once, then keep the best of several alternating rounds.
    timed(plainPut);
    timed(clientPut);
    double best[4] = {1e18, 1e18, 1e18, 1e18};
    for (int round = 0; round < kRounds; ++round) {
        best[0] = std::min(best[0], timed(plainPut));
        best[1] = std::min(best[1], timed(clientPut));
        best[2] = std::min(best[2], timed(plainGet));
        best[3] = std::min(best[3], timed(clientGet));
    }
    if (!checked(ok && storage.refusedCount() == 0, "a transfer")) {
        return 1;
    }
    std::printf("upload   %d files: plain %.1f ms, client %.1f ms\n", kFiles, best[0], best[1]);
    std::printf("download %d files: plain %.1f ms, client %.1f ms\n", kFiles, best[2], best[3]);
    std::printf("RESULT obx_upload ratio=%.3f target=%.1f\n", best[0] / best[1], kTarget);
    std::printf("RESULT obx_download ratio=%.3f target=%.1f\n", best[2] / best[3], kTarget);
    return 0;
}
