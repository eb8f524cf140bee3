#include "app/AppDelegate.h"
#include "platform/log/Log.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

int main(int argc, char** argv) {
    // Without a display the window is drawn offscreen, so the app still runs.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        Log::info(QStringLiteral("no display: running offscreen"));
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QwShopDesk"));
    QApplication::setOrganizationName(QStringLiteral("QwShopDesk"));

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption quitAfter(QStringLiteral("quit-after"), QStringLiteral("Quit after this many seconds."),
                                 QStringLiteral("seconds"));
    parser.addOption(quitAfter);
    parser.process(app);

    AppDelegate delegate;
    delegate.showWindow();
    if (parser.isSet(quitAfter)) {
        bool ok = false;
        const int seconds = parser.value(quitAfter).toInt(&ok);
        if (!ok || seconds < 0) {
            Log::info(QStringLiteral("--quit-after needs a whole number of seconds"));
            return 2;
        }
        QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    }
    return app.exec();
}
