#include "TestCertificates.h"

#include "platform/log/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Waits for the child to end, at most the time given (then it is killed); true when it exited with 0.
bool exitedWell(pid_t pid, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    int status = 0;
    for (;;) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        if (ended == -1 && errno != EINTR) {
            return false;
        }
        if (deadline.hasExpired()) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        QThread::msleep(5);
    }
}

// Runs the openssl command in the folder. It is started with posix_spawnp, not QProcess: Qt starts
// a child with a clone that shares the parent's memory until the child's exec, and in a
// ThreadSanitizer build the sanitizer's fork bookkeeping then runs in the child on the parent's own
// state, after which it no longer sees the locks the parent takes and reports races that are none.
bool openssl(const QString& folder, const QStringList& arguments) {
    const QByteArray directory = QFile::encodeName(QFileInfo(folder).absoluteFilePath());
    const QByteArray errorFile = directory + "/openssl-errors.txt";
    QList<QByteArray> words{QByteArrayLiteral("openssl")};
    for (const QString& argument : arguments) {
        words.append(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, directory.constData());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);

    const bool made = started == 0 && exitedWell(pid, 30000);
    QFile errors(QFile::decodeName(errorFile));
    if (!made) {
        QString why = QString::fromLocal8Bit(strerror(started));
        if (started == 0) {
            why = errors.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(errors.readAll())
                                                   : QStringLiteral("(its error output cannot be read)");
        }
        Log::info(QStringLiteral("TestCertificates: openssl %1 failed: %2").arg(arguments.join(u' '), why));
    }
    errors.remove();
    return made;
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
