#include "LogicManager/TrackerManager.h"
#include "NetManager/ConnectionManager.h"
#include "app/AppDelegate.h"
#include "app/Application.h"
#include "app/DemoSignIn.h"
#include "app/FirstPaintProbe.h"
#include "app/TerminationSignals.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Timer.h"
#include "platform/log/Log.h"
#include "platform/net/LineSocket.h"
#include "protocol/QwShopProtocol.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>

#include <chrono>
#include <memory>

int main(int argc, char** argv) {
    // Without a display the window is drawn offscreen, so the app still runs.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        Log::info(QStringLiteral("no display: running offscreen"));
    }
    // The in-app web page's engine, loaded on first use, shares the window's GL context: that is
    // settled before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QwShopDesk"));
    QApplication::setOrganizationName(QStringLiteral("QwShopDesk"));
    QApplication::setApplicationVersion(QStringLiteral(QW_APP_VERSION));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption quitAfter(QStringLiteral("quit-after"),
                                       QStringLiteral("Quit after this many seconds."),
                                       QStringLiteral("seconds"));
    const QCommandLineOption endpoints(QStringLiteral("endpoints"),
                                       QStringLiteral("Use the service addresses of this endpoints file."),
                                       QStringLiteral("file"));
    const QCommandLineOption authority(
        QStringLiteral("trust-authority"),
        QStringLiteral("Also trust this certificate authority (PEM) for the message "
                       "server."),
        QStringLiteral("file"));
    const QCommandLineOption demo(
        QStringLiteral("demo-sign-in"),
        QStringLiteral("Sign in the account of this file ({\"account\", \"password\"})."),
        QStringLiteral("file"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Where the demo sign-in saves the main window's picture."), QStringLiteral("file"),
        QStringLiteral("qwshopdesk-main.png"));
    const QCommandLineOption firstPaint(
        QStringLiteral("report-first-paint"),
        QStringLiteral("Print \"first-paint\" once the window is first drawn."));
    parser.addOptions({quitAfter, endpoints, authority, demo, screenshot, firstPaint});
    parser.process(app);

    int seconds = -1;
    if (parser.isSet(quitAfter)) {
        bool ok = false;
        seconds = parser.value(quitAfter).toInt(&ok);
        if (!ok || seconds < 0) {
            Log::info(QStringLiteral("--quit-after needs a whole number of seconds"));
            return 2;
        }
    }
    // The authority is trusted for this run only: a default of the running process, never written to
    // the settings, where an authority configured on purpose stays in force.
    if (parser.isSet(authority)) {
        const QFileInfo file(parser.value(authority));
        if (!file.isReadable()) {
            Log::info(QStringLiteral("--trust-authority: cannot read %1").arg(file.filePath()));
            return 2;
        }
        UserDefaults::standardUserDefaults().registerDefaults(
            {{QwShopProtocol::kExtraAuthorityFileSetting, file.absoluteFilePath()}});
    }
    QString account;
    QString password;
    if (parser.isSet(demo)) {
        const QString problem = DemoSignIn::readAccountFile(parser.value(demo), &account, &password);
        if (!problem.isEmpty()) {
            Log::info(QStringLiteral("--demo-sign-in: %1").arg(problem));
            return 2;
        }
    }

    // SIGINT and SIGTERM end the run the way closing the window does.
    TerminationSignals terminationSignals;
    if (!terminationSignals.install()) {
        return 2;
    }
    AppDelegate delegate;
    // Closing the main window ends the application: the session ends with it.
    QObject::connect(&app, &QApplication::aboutToQuit, [&delegate] { delegate.applicationWillTerminate(); });
    QStringList launchArguments;
    if (parser.isSet(endpoints)) {
        launchArguments = {QLatin1String(ConnectionManager::kEndpointsOption), parser.value(endpoints)};
    }
    if (!delegate.didFinishLaunching(launchArguments)) {
        return 2;
    }
    std::unique_ptr<FirstPaintProbe> firstPaintProbe;
    if (parser.isSet(firstPaint)) {
        firstPaintProbe = std::make_unique<FirstPaintProbe>(app);
    }
    delegate.showWindow();

    std::unique_ptr<DemoSignIn> demoSignIn;
    if (parser.isSet(demo)) {
        demoSignIn = std::make_unique<DemoSignIn>(delegate, account, password,
                                                  QFileInfo(parser.value(screenshot)).absoluteFilePath());
        demoSignIn->start();
    }
    Timer quitTimer;
    if (seconds >= 0) {
        quitTimer.start(seconds * 1000LL, false, [] { QApplication::quit(); });
    }
    const int status = app.exec();
    // The sign-out on the way out queued its "out" and the close of its link to the socket queue, whose
    // thread nothing stops: the process ends once they are done, a second at most, so that the server
    // learns at once that the agent has gone.
    LineSocket::waitForClosings(std::chrono::steady_clock::now() + std::chrono::seconds(1));
    // The refresh timer must stop while the application object still exists.
    TrackerManager::sharedTrackerManager().stopRequstTrackerTask();
    return status;
}
