#include "TestCertificates.h"

#include "platform/log/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

namespace {

bool openssl(const QString& folder, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        Log::info(QStringLiteral("TestCertificates: openssl %1 failed: %2")
                      .arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAllStandardError())));
        return false;
    }
    return true;
}

bool makeAuthority(const QString& folder, const QString& name, const QString& commonName) {
    return openssl(folder,
                   {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                    QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                    QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                    QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                    name + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("3650"),
                    QStringLiteral("-subj"), QStringLiteral("/CN=") + commonName, QStringLiteral("-addext"),
                    QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                    QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
}

bool makeServer(const QString& folder, const QString& name, const QString& authority,
                const QStringList& hosts) {
    QStringList names;
    for (const QString& host : hosts) {
        names.append(QStringLiteral("DNS:") + host);
    }
    QFile extensions(folder + u'/' + name + QStringLiteral(".ext"));
    if (!extensions.open(QIODevice::WriteOnly)) {
        return false;
    }
    extensions.write(QStringLiteral("subjectAltName=%1\nbasicConstraints=CA:FALSE\n"
                                    "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n")
                         .arg(names.join(u','))
                         .toUtf8());
    extensions.close();
    return openssl(folder,
                   {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                    QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                    QStringLiteral("-nodes"), QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                    QStringLiteral("-out"), name + QStringLiteral(".csr"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=") + hosts.first()}) &&
           openssl(folder,
                   {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    name + QStringLiteral(".csr"), QStringLiteral("-CA"), authority + QStringLiteral(".pem"),
                    QStringLiteral("-CAkey"), authority + QStringLiteral(".key"),
                    QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("3650"),
                    QStringLiteral("-extfile"), name + QStringLiteral(".ext"), QStringLiteral("-out"),
                    name + QStringLiteral(".pem")});
}

} // namespace

bool TestCertificates::generate(const QString& folder, const QString& serverName, const QString& otherName) {
    // The names are part of the folder's contents; a folder per name pair keeps them apart.
    const QString dir = folder + u'/' + serverName + u'_' + otherName;
    authorityFile = dir + QStringLiteral("/ca.pem");
    serverCertificate = dir + QStringLiteral("/server.pem");
    serverKey = dir + QStringLiteral("/server.key");
    otherNameCertificate = dir + QStringLiteral("/other.pem");
    otherNameKey = dir + QStringLiteral("/other.key");
    untrustedCertificate = dir + QStringLiteral("/untrusted.pem");
    untrustedKey = dir + QStringLiteral("/untrusted.key");
    const QStringList all = {authorityFile, serverCertificate,    serverKey,   otherNameCertificate,
                             otherNameKey,  untrustedCertificate, untrustedKey};
    if (std::all_of(all.begin(), all.end(), [](const QString& f) { return QFile::exists(f); })) {
        return true;
    }
    // Test programs run in parallel and may share the folder: each makes its
    // set in a folder of its own and moves it into place in one rename, so no
    // program ever reads an authority from one set and a certificate from another.
    const QString staging = QStringLiteral("%1.%2-%3")
                                .arg(dir)
                                .arg(QCoreApplication::applicationPid())
                                .arg(QRandomGenerator::global()->generate());
    QDir().mkpath(staging);
    const bool made =
        makeAuthority(staging, QStringLiteral("ca"), QStringLiteral("QwShop Test Authority")) &&
        makeAuthority(staging, QStringLiteral("rogue"), QStringLiteral("Untrusted Test Authority")) &&
        makeServer(staging, QStringLiteral("server"), QStringLiteral("ca"),
                   {serverName, QStringLiteral("localhost")}) &&
        makeServer(staging, QStringLiteral("other"), QStringLiteral("ca"), {otherName}) &&
        makeServer(staging, QStringLiteral("untrusted"), QStringLiteral("rogue"),
                   {serverName, QStringLiteral("localhost")});
    if (!made) {
        QDir(staging).removeRecursively();
        return false;
    }
    if (QDir().rename(staging, dir)) {
        return true;
    }
    QDir(staging).removeRecursively(); // another program moved its set in first
    return std::all_of(all.begin(), all.end(), [](const QString& f) { return QFile::exists(f); });
}
