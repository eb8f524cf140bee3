// The local platform as a program: the message server (TLS), the HTTP
// services with the object storage, the picture host and the HTTP-DNS service
// on loopback ports. It writes the endpoints file that points the
// application at them, the certificate authority the application must trust
// and a demo-account file readable only by its owner, opens its control
// service (control.json beside the endpoints file), then runs until stopped.
// With --control it is instead the control service's command-line client.
#include "ControlClient.h"
#include "ControlService.h"
#include "DemoContacts.h"
#include "DemoCustomers.h"
#include "DemoEvaluation.h"
#include "DemoShop.h"
#include "DemoSite.h"
#include "DemoSync.h"
#include "HttpDnsService.h"
#include "HttpServices.h"
#include "LocalEndpoints.h"
#include "MessageServer.h"
#include "ObjectStorage.h"
#include "PictureHost.h"
#include "SimulatorMedia.h"
#include "TestCertificates.h"
#include "WebPages.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>

#include <cstdio>

namespace {

// The name the message server's certificate carries: the one the application checks by default.
const QString kServerName = QStringLiteral("im.qwshop.example");
// The demo agent's pin: the control service is given it, and main looks its password up among the
// shop's accounts for the demo-account file.
const QString kDemoPin = QStringLiteral("demo_agent");

// QSaveFile writes to a temporary file and renames it over the path in commit(), so a reader finds
// the old content or the whole new one. A failed write makes commit() return false too, which is
// why the result of write() is not looked at.
bool writePrivateFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // Narrowed while the file is still empty, so that the password does not go into a file with
    // wider permissions.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(bytes);
    return file.commit();
}

// The demo shop's accounts: pin and password.
QJsonArray demoAccounts() {
    // A resource built into the program. When it cannot be opened the result is an empty array,
    // which main takes as a reason to stop.
    QFile file(QStringLiteral(":/localplatform/HttpServicesDemo.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Broken JSON ends in an empty array as well: a null document gives an empty object, its
    // missing value is undefined, and that converts to an empty array.
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("accounts")).toArray();
}

// Returns the exit status 1, so that a caller can report and leave in one statement.
int fail(const QString& text) {
    std::fprintf(stderr, "qw-localplatform: %s\n", qPrintable(text));
    return 1;
}

// The command-line client: sends the words to the platform whose folder is named, prints the answer.
int control(QCoreApplication& app, const QString& folder, const QStringList& words) {
    // Without a command it prints the usage and ends with 2, which a script can tell from the 1 of
    // a failed command.
    if (words.isEmpty()) {
        std::printf("%s", qPrintable(ControlService::usage()));
        return 2;
    }
    ControlClient client;
    // open() hands back the problem as text; an empty text means that it worked.
    if (const QString problem = client.open(folder); !problem.isEmpty()) {
        return fail(problem);
    }
    // Starts as a failure, so that an event loop ended without an answer does not count as
    // success.
    int status = 1;
    // The callback holds a reference to this function's status, which stays valid because exec()
    // below keeps the function running until quit().
    client.send(words, [&status](const ControlClient::Result& result) {
        std::fprintf(result.ok ? stdout : stderr, "%s\n", qPrintable(result.text.trimmed()));
        status = result.ok ? 0 : 1;
        QCoreApplication::quit();
    });
    app.exec();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qw-localplatform"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in for the platform's servers."));
    parser.addHelpOption();
    const QCommandLineOption dirOption(
        QStringLiteral("dir"),
        QStringLiteral("Folder for the endpoints file, certificates and demo account."),
        QStringLiteral("folder"), QStringLiteral("localplatform-run"));
    parser.addOption(dirOption);
    const QCommandLineOption demoOption(
        QStringLiteral("demo"),
        QStringLiteral("Let the demo shop's customers write to the demo agent now and then."));
    parser.addOption(demoOption);
    const QCommandLineOption controlOption(
        QStringLiteral("control"),
        QStringLiteral("Send the command that follows to the local platform running in this folder."),
        QStringLiteral("folder"));
    parser.addOption(controlOption);
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("With --control: the command and its arguments.\n") +
                                     ControlService::usage(),
                                 QStringLiteral("[command ...]"));
    // Ends the program itself on --help or an unknown option.
    parser.process(app);
    if (parser.isSet(controlOption)) {
        // Taken before any folder, certificate or server is made: the client only talks to a
        // platform that already runs.
        return control(app, parser.value(controlOption), parser.positionalArguments());
    }
    // Stray words stop the start, so that a command typed without --control does not bring up
    // another platform.
    if (!parser.positionalArguments().isEmpty()) {
        return fail(QStringLiteral("commands are sent with --control FOLDER"));
    }

    // Made absolute so that the printed paths hold from any working directory: started in /tmp
    // without --dir, this is /tmp/localplatform-run.
    const QString dir = QDir(parser.value(dirOption)).absolutePath();
    if (!QDir().mkpath(dir)) {
        return fail(QStringLiteral("cannot create %1").arg(dir));
    }
    // The folder will hold the certificates' private keys and the demo password, so other users
    // are kept out before those are written.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    TestCertificates certificates;
    // A complete set from an earlier run is kept, so the authority stays the same across restarts
    // in one folder.
    if (!certificates.generate(dir + QStringLiteral("/certs"), kServerName,
                               QStringLiteral("other.qwshop.example"))) {
        return fail(QStringLiteral("cannot make the test certificates (is openssl installed?)"));
    }

    // The authority at a fixed place, for the application to trust.
    const QString authorityFile = dir + QStringLiteral("/ca.pem");
    // QFile::copy() does not overwrite, so the copy of an earlier run has to go first. On a first
    // run there is nothing to remove, hence the ignored result.
    QFile::remove(authorityFile);
    if (!QFile::copy(certificates.authorityFile, authorityFile)) {
        return fail(QStringLiteral("cannot copy the certificate authority into %1").arg(dir));
    }

    const QJsonArray accounts = demoAccounts();
    if (accounts.isEmpty()) {
        return fail(QStringLiteral("the demo shop has no accounts"));
    }
    // Started ahead of the rest because its base address goes into the demo sync data and the
    // simulator's media, and its server carries the routes installed below.
    HttpServices services;
    if (!services.listen()) {
        return fail(QStringLiteral("the HTTP services cannot listen"));
    }
    MessageServer messageServer;
    for (const QJsonValue& account : accounts) {
        const QJsonObject a = account.toObject();
        messageServer.addAccount(a.value(QStringLiteral("pin")).toString(),
                                 a.value(QStringLiteral("pwd")).toString());
    }
    DemoShop::install(messageServer);
    DemoSync::install(messageServer, services.baseUrl());
    DemoContacts::install(messageServer);
    DemoEvaluation::install(messageServer);
    // The certificate goes in before listening starts; if it is refused, listen() is not tried and
    // the same message is printed.
    if (!messageServer.setTlsCertificate(certificates.serverCertificate, certificates.serverKey) ||
        !messageServer.listen()) {
        return fail(QStringLiteral("the message server cannot listen"));
    }

    // The port is read only now, after listen() has succeeded.
    services.setMessageServer(QStringLiteral("127.0.0.1"), messageServer.port(), true);
    // Fresh keys each run: nothing outside this process and its clients knows them.
    ObjectStorage storage(QUuid::createUuid().toString(QUuid::Id128),
                          QUuid::createUuid().toString(QUuid::Id128));
    storage.install(services.server());
    PictureHost pictures;
    pictures.install(services.server());
    // The page routes capture this object, so it must live as long as requests are served; as a
    // local of main it lasts until app.exec() has returned.
    WebPages webPages;
    webPages.install(services.server());
    DemoSite site;
    site.install(services.server());
    HttpDnsService httpDns(services);
    SimulatorMedia media;
    // The media's addresses are empty until this call, so it comes before the control service gets
    // the media.
    media.install(pictures, storage, services.baseUrl());
    ControlService controlService(messageServer, storage, media, kDemoPin);
    // The control file is written only once the service listens.
    if (!controlService.listen() || !controlService.writeControlFile(dir)) {
        return fail(QStringLiteral("the control service cannot start in %1").arg(dir));
    }
    DemoCustomers demoCustomers(controlService, messageServer);
    if (parser.isSet(demoOption)) {
        demoCustomers.start();
    }

    // The storage's host and keys reach the agent with the sign-in, as the platform hands them out.
    messageServer.setAuthResultExtras(LocalEndpoints::storageSignIn(services, storage));
    const QJsonObject endpoints = LocalEndpoints::make(services, messageServer.address());

    // Stays empty when no account has the demo pin; with duplicates the last one wins.
    QString demoPassword;
    for (const QJsonValue& account : accounts) {
        if (account.toObject().value(QStringLiteral("pin")).toString() == kDemoPin) {
            demoPassword = account.toObject().value(QStringLiteral("pwd")).toString();
        }
    }
    const QJsonObject demo{{QStringLiteral("account"), kDemoPin}, {QStringLiteral("password"), demoPassword}};
    const QString endpointsFile = dir + QStringLiteral("/endpoints.json");
    const QString demoFile = dir + QStringLiteral("/demo-account.json");
    // The endpoints file is written last, so a program that waits for it to appear in a new folder
    // finds the demo account there already.
    if (!writePrivateFile(demoFile, QJsonDocument(demo).toJson()) ||
        !writePrivateFile(endpointsFile, QJsonDocument(endpoints).toJson())) {
        return fail(QStringLiteral("cannot write into %1").arg(dir));
    }

    std::printf("qw-localplatform: message server %s (TLS), HTTP services %s\n",
                qPrintable(messageServer.address()), qPrintable(services.baseUrl()));
    std::printf("endpoints file: %s\n", qPrintable(endpointsFile));
    std::printf("certificate authority: %s\n", qPrintable(authorityFile));
    std::printf("control: qw-localplatform --control %s COMMAND ... (\"help\" lists them)\n",
                qPrintable(dir));
    std::printf("demo account: %s\ndemo password: %s\n", qPrintable(kDemoPin), qPrintable(demoPassword));
    // Output to a pipe or file is buffered in full, so without the flush a parent process could
    // wait for these lines as long as the platform runs.
    std::fflush(stdout);
    return app.exec();
}
