// The application killed (SIGKILL) at a random moment and started again, over and over, against the local
// platform in this process: each cycle kills it at a random moment of one phase (its start, its sign-in,
// the first sync after a sign-in with messages waiting, a burst of customers' messages) and starts it
// again on the same settings and store; every restart must sign in. At the end the agent's store is read:
// every message the app acknowledged to the platform must be in it once, neither lost nor doubled.
//
// Usage: kill_restart_bench [CYCLES] [--time-limit SECONDS] [--keep]
//   CYCLES        how many kills (default 50; 1 in a short run, QW_BENCH_SHORT);
//   --time-limit  stops starting cycles after this long (default 1800 s) and reports what was done;
//   --keep        keeps the work folder (the app's settings, store and logs) for a look afterwards.
// Prints a line per cycle, the share of the restarts that signed in as "RESULT kill_restart_signed_in
// ratio=<x> target=1" and, last, the summary line "kill_restart: ..."; ends with 0 when every restart
// signed in and nothing acknowledged was lost or doubled.
#include "BenchRun.h"
#include "BenchWait.h"
#include "WholePlatform.h"

#include "ControlService.h"
#include "SimulatorMedia.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

const int kDefaultCycles = benchrun::pick(50, 1);
constexpr int kDefaultTimeLimitS = 1800;
constexpr int kSignInLimitMs = 30000;
constexpr int kSettleLimitMs = 30000;
const QString kCustomer = QStringLiteral("buyer_wang");

enum class Phase { Start, SignIn, FirstSync, Burst };
constexpr Phase kPhases[] = {Phase::Start, Phase::SignIn, Phase::FirstSync, Phase::Burst};

const char* nameOf(Phase phase) {
    switch (phase) {
    case Phase::Start:
        return "start";
    case Phase::SignIn:
        return "sign-in";
    case Phase::FirstSync:
        return "first-sync";
    case Phase::Burst:
        return "burst";
    }
    return "";
}

int randomUpTo(int ms) {
    return int(QRandomGenerator::global()->bounded(ms + 1));
}

// The application on one home (settings, store, caches), started again and again; its standard output is
// watched for the demo sign-in's "signed in", its log goes to a file per run.
class App {
public:
    App(QString home, QStringList arguments) : home_(std::move(home)), arguments_(std::move(arguments)) {}
    ~App() { stop(); }

    void start() {
        process_ = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home_);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_ + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home_ + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home_ + QStringLiteral("/cache"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        process_->setProcessEnvironment(env);
        process_->setProgram(QStringLiteral(QW_APP_PROGRAM));
        process_->setArguments(arguments_);
        logFile_ = QStringLiteral("%1/app-%2.log").arg(home_).arg(++runs_, 3, 10, QLatin1Char('0'));
        process_->setStandardErrorFile(logFile_);
        output_.clear();
        process_->start();
        process_->waitForStarted(10000);
    }
    bool running() const { return process_ && process_->state() != QProcess::NotRunning; }
    bool signedIn() {
        if (process_) {
            output_ += process_->readAllStandardOutput();
        }
        return output_.contains("signed in;");
    }
    void kill() {
        if (running()) {
            process_->kill();
            process_->waitForFinished(10000);
        }
    }
    // Ends the run as closing the window does, or with a kill when that takes too long.
    void stop() {
        if (running()) {
            process_->terminate();
            if (!benchrun::waitFor([this] { return !running(); }, 15000)) {
                kill();
            }
        }
    }
    QString logFile() const { return logFile_; }
    QString home() const { return home_; }

private:
    const QString home_;
    const QStringList arguments_;
    std::unique_ptr<QProcess> process_;
    QByteArray output_;
    QString logFile_;
    int runs_ = 0;
};

// How many rows of the agent's store hold each server number (card rows apart); empty when it cannot be read.
std::optional<QHash<qint64, int>> storedCounts(const QString& home) {
    QDirIterator found(home + QStringLiteral("/data"), {QStringLiteral("yq_tradeDesk.s")}, QDir::Files,
                       QDirIterator::Subdirectories);
    if (!found.hasNext()) {
        return std::nullopt;
    }
    const QString path = found.next();
    sqlite3* db = nullptr;
    std::optional<QHash<qint64, int>> counts;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        if (sqlite3_prepare_v2(
                db,
                "SELECT msgIdLL, COUNT(*) FROM MessageDB WHERE msgIdLL != 0 AND subMsgId IS NOT 1 "
                "GROUP BY msgIdLL",
                -1, &query, nullptr) == SQLITE_OK) {
            counts.emplace();
            while (sqlite3_step(query) == SQLITE_ROW) {
                counts->insert(sqlite3_column_int64(query, 0), sqlite3_column_int(query, 1));
            }
        }
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return counts;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int cycles = kDefaultCycles;
    int timeLimitS = kDefaultTimeLimitS;
    bool keep = false;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        bool ok = true;
        if (args[i] == u"--time-limit" && i + 1 < args.size()) {
            timeLimitS = args[++i].toInt(&ok);
        } else if (args[i] == u"--keep") {
            keep = true;
        } else {
            cycles = args[i].toInt(&ok);
        }
        if (!ok || cycles < 1 || timeLimitS < 1) {
            std::fprintf(stderr, "usage: kill_restart_bench [CYCLES] [--time-limit SECONDS] [--keep]\n");
            return 2;
        }
    }

    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    work.setAutoRemove(!keep);
    testsupport::WholePlatform platform;
    if (const QString problem = platform.start(work.filePath(QStringLiteral("platform")));
        !problem.isEmpty()) {
        std::fprintf(stderr, "the local platform did not start: %s\n", qPrintable(problem));
        return 1;
    }
    SimulatorMedia media;
    media.install(platform.pictures, platform.storage, platform.services.baseUrl());
    ControlService control(platform.messageServer, platform.storage, media,
                           testsupport::WholePlatform::kDemoPin);

    // What customers sent, and what the app acknowledged (its receipts name the sender and the number).
    QSet<qint64> sent;
    QSet<qint64> acknowledged;
    QObject::connect(&control, &ControlService::sent,
                     [&](const QString&, const QString&, qint64 mid) { sent.insert(mid); });
    QObject::connect(
        &platform.messageServer, &MessageServer::messageReceived, [&](const QJsonObject& message) {
            if (message.value(QStringLiteral("type")).toString() == u"msg_receive_ack") {
                for (const QJsonValue& item : message.value(QStringLiteral("body")).toArray()) {
                    acknowledged.insert(item.toObject().value(QStringLiteral("mid")).toInteger());
                }
            }
        });
    int authLines = 0;
    QObject::connect(&platform.messageServer, &MessageServer::messageReceived,
                     [&](const QJsonObject& message) {
                         if (message.value(QStringLiteral("type")).toString() == u"auth") {
                             ++authLines;
                         }
                     });

    const QString accountFile = work.filePath(QStringLiteral("demo-account.json"));
    {
        QFile file(accountFile);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(accountFile));
            return 1;
        }
        file.write(
            QJsonDocument(QJsonObject{{QStringLiteral("account"), testsupport::WholePlatform::kDemoPin},
                                      {QStringLiteral("password"), platform.demoPassword()}})
                .toJson());
    }
    const QString home = work.filePath(QStringLiteral("app"));
    QDir().mkpath(home);
    App appRun(home,
               {QStringLiteral("--endpoints"), platform.endpointsFile, QStringLiteral("--trust-authority"),
                platform.authorityFile, QStringLiteral("--demo-sign-in"), accountFile,
                QStringLiteral("--screenshot"), home + QStringLiteral("/main.png")});

    // Waits until the app has acknowledged everything sent so far, while it runs.
    auto settled = [&] {
        return benchrun::waitFor(
            [&] { return platform.messageServer.keptFor(testsupport::WholePlatform::kDemoPin) == 0; },
            kSettleLimitMs);
    };

    QElapsedTimer total;
    total.start();
    int done = 0;
    int restarts = 0;
    int signIns = 0;
    int unsettled = 0;
    int unreached = 0; // starts before a kill that did not get as far as the moment chosen
    QHash<Phase, int> kills;
    int messageNumber = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        if (total.elapsed() > qint64(timeLimitS) * 1000) {
            std::printf("time limit of %d s reached after %d cycles\n", timeLimitS, done);
            break;
        }
        const Phase phase = kPhases[cycle % 4];
        QString moment;
        if (phase == Phase::FirstSync) {
            // Messages wait for the agent: the sign-in's first sync brings them.
            for (int i = 0; i < 20; ++i) {
                control.send(kCustomer, QStringLiteral("text"), QStringLiteral("kr %1").arg(++messageNumber));
            }
        }
        const int tokenRequests =
            int(platform.services.received(QStringLiteral("/loginToken/get.do")).size());
        const int authsBefore = authLines;
        appRun.start();
        QElapsedTimer since;
        since.start();
        bool reached = true;
        int wait = 0;
        switch (phase) {
        case Phase::Start:
            wait = randomUpTo(2000);
            break;
        case Phase::SignIn:
            reached = benchrun::waitFor(
                [&] {
                    return platform.services.received(QStringLiteral("/loginToken/get.do")).size() >
                           tokenRequests;
                },
                kSignInLimitMs);
            wait = randomUpTo(800);
            break;
        case Phase::FirstSync:
            reached = benchrun::waitFor([&] { return authLines > authsBefore; }, kSignInLimitMs);
            wait = randomUpTo(1000);
            break;
        case Phase::Burst:
            reached = benchrun::waitFor([&] { return appRun.signedIn(); }, kSignInLimitMs);
            if (reached) {
                since.restart();
                control.run({QStringLiteral("burst"), kCustomer, QStringLiteral("60"), QStringLiteral("30")});
            }
            wait = randomUpTo(2000);
            break;
        }
        if (!reached) {
            ++unreached;
            std::printf("cycle %d: the %s was not reached (see %s)\n", cycle + 1, nameOf(phase),
                        qPrintable(appRun.logFile()));
        }
        benchrun::runFor(wait);
        appRun.kill();
        ++kills[phase];
        moment = QStringLiteral("%1 + %2 ms").arg(QString::fromLatin1(nameOf(phase))).arg(wait);

        // The restart: on the same settings and store, it must sign in.
        ++restarts;
        appRun.start();
        const bool signedIn = benchrun::waitFor([&] { return appRun.signedIn(); }, kSignInLimitMs);
        signIns += signedIn ? 1 : 0;
        // A burst still running is over in two seconds; then everything sent is acknowledged.
        benchrun::runFor(phase == Phase::Burst ? 2000 : 0);
        const bool settledNow = signedIn && settled();
        unsettled += settledNow ? 0 : 1;
        std::printf(
            "cycle %d: killed at %s; restart %s%s\n", cycle + 1, qPrintable(moment),
            signedIn ? "signed in" : "did NOT sign in",
            settledNow
                ? ""
                : qPrintable(QStringLiteral(", not everything acknowledged (see %1)").arg(appRun.logFile())));
        std::fflush(stdout);
        appRun.stop();
        ++done;
    }

    // The store after the last run: each acknowledged message once.
    const std::optional<QHash<qint64, int>> stored = storedCounts(home);
    if (!stored) {
        std::fprintf(stderr, "the agent's store under %s could not be read\n", qPrintable(home));
        return 1;
    }
    int lost = 0;
    int doubled = 0;
    for (const qint64 mid : acknowledged) {
        if (sent.contains(mid) && stored->value(mid) == 0) {
            ++lost;
        }
    }
    for (const qint64 mid : sent) {
        if (stored->value(mid) > 1) {
            ++doubled;
        }
    }
    const int unacknowledged = int(platform.messageServer.keptFor(testsupport::WholePlatform::kDemoPin));
    std::printf("RESULT kill_restart_signed_in ratio=%.3f target=1\n",
                restarts > 0 ? double(signIns) / restarts : 0.0);
    QStringList byPhase;
    for (const Phase phase : kPhases) {
        byPhase.append(
            QStringLiteral("%1=%2").arg(QString::fromLatin1(nameOf(phase))).arg(kills.value(phase)));
    }
    std::printf("kill_restart: cycles=%d kills=%d (%s) restarts=%d signed_in=%d sent=%lld acknowledged=%lld "
                "lost=%d doubled=%d unacknowledged=%d unsettled=%d unreached=%d time=%.0fs\n",
                done, done, qPrintable(byPhase.join(u' ')), restarts, signIns, qint64(sent.size()),
                qint64(acknowledged.size()), lost, doubled, unacknowledged, unsettled, unreached,
                total.elapsed() / 1000.0);
    if (keep) {
        std::printf("work folder kept: %s\n", qPrintable(work.path()));
    }
    const bool sound = done > 0 && signIns == restarts && unreached == 0 && lost == 0 && doubled == 0;
    return sound ? 0 : 1;
}
