// Signs the agent in against the message server named in an endpoints file and
// keeps the session open, storing what arrives, until it is killed. Prints the
// store's file path once signed in.
//   chat_crash_client <work folder> <endpoints file> <pin> <password>
#include "DBModel/UserStore.h"
#include "LogicManager/LogicManager.h"
#include "LogicManager/UserDefaulManager.h"
#include "NetManager/Endpoints.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/secrets/MemorySecretStore.h"
#include "platform/store/Store.h"

#include <QApplication>
#include <QHash>
#include <QTimer>

#include <cstdio>

namespace {

// No network downloads: only the message server's line matters here.
class OfflineReachability : public Reachability {
public:
    int currentReachabilityStatus() const override { return kNotReachable; }
};

// The desktop keychain is not there in a test run.
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: chat_crash_client <work folder> <endpoints file> <pin> <password>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    UserDefaults::setStandardPath(dir + QStringLiteral("/UserDefaults.ini"));
    UserStore::setRootDir(dir + QStringLiteral("/AppData"));
    OfflineReachability reachability;
    Reachability::setInstance(&reachability);
    MemorySecretStore secrets;
    SecretStore::setShared(&secrets);
    const QString error = Endpoints::load(QString::fromLocal8Bit(argv[2]));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "endpoints: %s\n", qPrintable(error));
        return 1;
    }
    UserDefaulManager::setAutoLogin(false);
    LogicManager& logic = LogicManager::sharedLogicManager();
    logic.setConnection(2);
    logic.login(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]), false, 1, 1, true,
                QString(), [](const QVariant&, const std::optional<LogicError>& e) {
                    if (e) {
                        std::fprintf(stderr, "sign-in failed\n");
                        QCoreApplication::exit(1);
                    }
                });
    // The session is up once the facade says so and the agent's store is open.
    QTimer ready;
    QObject::connect(&ready, &QTimer::timeout, [&] {
        auto store = UserStore::current();
        if (logic.isLogined() && store) {
            ready.stop();
            std::printf("store %s\n", qPrintable(store->filePath()));
            std::fflush(stdout);
        }
    });
    ready.start(10);
    return app.exec();
}
