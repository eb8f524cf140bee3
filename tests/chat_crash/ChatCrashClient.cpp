// Signs the agent in against the message server named in an endpoints file and
// keeps the session open, storing what arrives, until it is killed. Prints the
// store's file path once signed in.
//   chat_crash_client <work folder> <endpoints file> <pin> <password>
#include "LoopbackPlatform.h"

#include "DBModel/UserStore.h"
#include "Facade/CurrentSession.h"
#include "LogicManager/Session.h"
#include "platform/store/Store.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: chat_crash_client <work folder> <endpoints file> <pin> <password>\n");
        return 2;
    }
    // No network downloads: only the message server's line matters here.
    testsupport::TestEnvironment environment(Reachability::kNotReachable,
                                             testsupport::TestEnvironment::Time::System,
                                             QString::fromLocal8Bit(argv[1]));
    QString error = testsupport::pointClientAt(QString::fromLocal8Bit(argv[2]));
    if (error.isEmpty()) {
        error = testsupport::signIn(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    }
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("store %s\n", qPrintable(CurrentSession::currentStore()->filePath()));
    std::fflush(stdout);
    return app.exec();
}
