#include "Log/QWConsole.h"

#include "Log/MyHTTPConnection.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTcpServer>

#include <memory>

#include <sys/resource.h>

namespace {

struct State {
    bool isNeedLog = false;
    std::unique_ptr<MyHTTPConnection> server;
    quint16 port = 0;
    std::function<void()> quit;
};

State& state() {
    static State s;
    return s;
}

QString newToken() {
    QByteArray random(16, Qt::Uninitialized); // 128 bits: short enough to read off the about screen
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(random.data()),
                                         reinterpret_cast<quint32*>(random.data() + random.size()));
    return QString::fromLatin1(random.toHex());
}

int configuredPort() {
    const QVariant value =
        UserDefaults::standardUserDefaults().objectForKey(QLatin1String(QWConsole::kPortSettingKey));
    bool ok = false;
    const int port = value.toInt(&ok);
    if (!value.isValid() || !ok || port < 0 || port > 65535) {
        return QWConsole::kDefaultPort;
    }
    return port;
}

// The console holds connections, each a descriptor, beside what the rest of the app opens: the process
// may open as many files as the system lets it, not only a desktop session's usual 1 024.
void raiseOpenFileLimit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

// Answers the port, or 0 after logging why it could not listen.
quint16 listen(MyHTTPConnection& server, int port) {
    const quint16 bound = server.listenGuarded(QHostAddress::Any, quint16(port));
    if (bound == 0) {
        Log::info(QStringLiteral("Error starting http server: %1")
                      .arg(QStringLiteral("cannot listen on port %1").arg(port)));
    }
    return bound;
}

} // namespace

void QWConsole::initializeLog() {
    if (!UserDefaults::standardUserDefaults().boolForKey(QLatin1String(kLogSettingKey))) {
        return;
    }
    State& s = state();
    s.isNeedLog = true;
    raiseOpenFileLimit();
    MyHTTPConnection::initConnection();
    s.server.reset();
    s.port = 0;
    s.server = std::make_unique<MyHTTPConnection>(newToken());
    s.port = listen(*s.server, configuredPort());
}

void QWConsole::restart() {
    State& s = state();
    if (!s.server) {
        // Without a console there is nothing to start: the start fails with no error.
        Log::info(QStringLiteral("Error starting http server: "));
        return;
    }
    for (QTcpServer* listener : s.server->servers()) {
        if (listener->isListening()) {
            return;
        }
    }
    s.port = listen(*s.server, s.port ? s.port : configuredPort());
}

bool QWConsole::isNeedLog() {
    return state().isNeedLog;
}

MyHTTPConnection* QWConsole::server() {
    return state().server.get();
}

quint16 QWConsole::port() {
    return state().port;
}

QString QWConsole::token() {
    return state().server ? state().server->token() : QString();
}

void QWConsole::setQuitHandler(std::function<void()> quit) {
    state().quit = std::move(quit);
}

void QWConsole::quit() {
    if (state().quit) {
        state().quit();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

void QWConsole::stop() {
    State& s = state();
    s.server.reset();
    s.port = 0;
    s.isNeedLog = false;
}
