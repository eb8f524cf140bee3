// A start of the app's session side in a process of its own, for the tests that prepare its settings
// before the start. Arguments: the folder that holds its settings and the endpoints file. It signs the
// remembered agent in as a start does (automatic sign-in, with its retries), prints "failed CODE TEXT" for
// each failed attempt and "signed in after N ms" once signed in, then ends; it gives up after 15 s. Its log
// lines are printed too, after "log: ".
#include "LoopbackPlatform.h"

#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "LogicManager/TrackerManager.h"
#include "LogicManager/UserDefaulManager.h"
#include "NetManager/Endpoints.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"
#include "protocol/QwShopProtocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kSignInLimitMs = 15000;

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

int signIn(QCoreApplication& app) {
    UserDefaulManager::saveLastLoginUser(testsupport::kAgentPin, testsupport::kAgentPassword,
                                         testsupport::kAgentPin, 1, 1);
    UserDefaulManager::setAutoLogin(true);
    LogicManager& logic = LogicManager::sharedLogicManager();
    QObject::connect(&Session::announcer(), &SessionAnnouncer::started, &app, [&app](Session* session) {
        QObject::connect(session, &Session::signInFinished, &app,
                         [](bool succeeded, qint64 code, const QString& message) {
                             if (!succeeded) {
                                 say(QStringLiteral("failed %1 %2").arg(code).arg(message));
                             }
                         });
    });
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    int status = 1;
    poll.callOnTimeout([&] {
        if (logic.isLogined() && CurrentSession::currentStore()) {
            say(QStringLiteral("signed in after %1 ms").arg(clock.elapsed()));
            status = 0;
            app.quit();
        } else if (clock.elapsed() > kSignInLimitMs) {
            say(QStringLiteral("not signed in after %1 ms").arg(clock.elapsed()));
            app.quit();
        }
    });
    poll.start(10);
    logic.autoLogin();
    app.exec();
    logic.logout();
    TrackerManager::sharedTrackerManager().stopRequstTrackerTask();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SETTINGS_FOLDER ENDPOINTS_FILE\n", argv[0]);
        return 2;
    }
    Log::setSink([](const QString& line) { say(QStringLiteral("log: ") + line); });
    testsupport::TestEnvironment environment(
        Reachability::kViaWiFi, testsupport::TestEnvironment::Time::System, QString::fromLocal8Bit(argv[1]));
    if (const QString error = Endpoints::load(QString::fromLocal8Bit(argv[2])); !error.isEmpty()) {
        std::fprintf(stderr, "endpoints: %s\n", qPrintable(error));
        return 2;
    }
    // The local message server of these tests speaks plain TCP; the server list comes from its locate
    // service.
    UserDefaults::standardUserDefaults().setBool(QwShopProtocol::kAllowPlainLinkSetting, true);
    LogicManager::sharedLogicManager().setConnection(1);
    return signIn(app);
}
