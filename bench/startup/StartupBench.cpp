// Start-up of the application in a process of its own, offscreen, against the
// local platform (also a process of its own): from starting the process to the
// sign-in screen's first paint, and the resident memory once an agent is
// signed in with the conversation list shown. Each figure is the median of a
// few runs, each with fresh settings and store; printed against its target.
// The same start with a profile an agent has kept for months (100 000 pictures,
// voice clips and cached pictures) is measured against the empty one.
#include "BenchRun.h"
#include "BenchWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace {

const int kStartRuns = benchrun::pick(7, 1);
const int kSignInRuns = benchrun::pick(3, 1);
constexpr double kStartTargetMs = 300;
constexpr double kSignedInTargetMb = 80;
const int kBigProfileFiles = benchrun::pick(100000, 1000);
constexpr double kBigProfileTarget = 0.9;

// The resident memory of a running process in MB; none when it cannot be read.
std::optional<double> residentMb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return std::nullopt;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The app with settings, store and caches of its own under home.
class AppRun {
public:
    AppRun(const QString& home, const QStringList& arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        process_.setProcessEnvironment(env);
        process_.setProgram(QStringLiteral(QW_APP_PROGRAM));
        process_.setArguments(arguments);
        process_.setStandardErrorFile(home + QStringLiteral("/app.log"));
    }
    ~AppRun() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(10000)) {
                process_.kill();
                process_.waitForFinished(5000);
            }
        }
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
};

// The files of a profile kept for months under home, made as the app makes them (folders 0700, files
// 0600): an agent's pictures and voice clips, and the picture cache. False when they cannot be made.
bool makeBigProfile(const QString& home) {
    const QString app = QStringLiteral("QwShopDesk/QwShopDesk");
    const QString agent =
        home + QStringLiteral("/data/") + app + QStringLiteral("/0123456789abcdef0123456789abcdef");
    const struct {
        QString folder;
        int files;
        const char* suffix;
    } parts[] = {
        {agent + QStringLiteral("/picPath"), kBigProfileFiles * 6 / 10, ".jpg"},
        {agent + QStringLiteral("/voicePath"), kBigProfileFiles / 10, ".wav"},
        {home + QStringLiteral("/cache/") + app + QStringLiteral("/images"), kBigProfileFiles * 3 / 10, ""},
    };
    const QByteArray content(512, 'x');
    for (const auto& part : parts) {
        if (!QDir().mkpath(part.folder)) {
            return false;
        }
        for (int i = 0; i < part.files; ++i) {
            QFile file(QStringLiteral("%1/%2%3")
                           .arg(part.folder)
                           .arg(i, 8, 10, QLatin1Char('0'))
                           .arg(QLatin1String(part.suffix)));
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner) ||
                file.write(content) != content.size()) {
                return false;
            }
        }
    }
    for (const QString& folder :
         {home + QStringLiteral("/data/QwShopDesk"), home + QStringLiteral("/cache/QwShopDesk")}) {
        QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        while (it.hasNext()) {
            QFile::setPermissions(it.next(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    return true;
}

// Starts the app with its files under home and waits for the sign-in screen's first paint: the time from
// the start in ms, and the resident memory then; none when it did not paint.
std::optional<std::pair<double, std::optional<double>>> startToSignInScreen(const QString& home,
                                                                            const QStringList& arguments) {
    AppRun app(home, arguments + QStringList{QStringLiteral("--report-first-paint")});
    QElapsedTimer clock;
    clock.start();
    app.process().start();
    bool painted = false;
    while (!painted && app.process().waitForReadyRead(30000)) {
        painted = app.process().readAll().contains("first-paint");
    }
    if (!painted) {
        std::fprintf(stderr, "the sign-in screen was not painted (see %s/app.log)\n", qPrintable(home));
        return std::nullopt;
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    return std::make_pair(ms, residentMb(app.process().processId()));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString platformDir = work.filePath(QStringLiteral("platform"));
    QProcess platform;
    platform.setProgram(QStringLiteral(QW_PLATFORM_PROGRAM));
    platform.setArguments({QStringLiteral("--dir"), platformDir});
    platform.setStandardOutputFile(work.filePath(QStringLiteral("platform.log")));
    platform.setStandardErrorFile(work.filePath(QStringLiteral("platform.log")), QIODevice::Append);
    platform.start();
    const QString endpoints = platformDir + QStringLiteral("/endpoints.json");
    if (!benchrun::waitFor([&] { return QFile(endpoints).size() > 0; }, 30000)) {
        std::fprintf(stderr, "the local platform did not start\n");
        return 1;
    }
    const QStringList platformArguments = {QStringLiteral("--endpoints"), endpoints,
                                           QStringLiteral("--trust-authority"),
                                           platformDir + QStringLiteral("/ca.pem")};

    const QString bigHome = work.filePath(QStringLiteral("big"));
    if (!makeBigProfile(bigHome)) {
        std::fprintf(stderr, "the big profile could not be made under %s\n", qPrintable(bigHome));
        return 1;
    }
    // The first start with a profile left by an earlier build may bring it into line once; the starts
    // measured are those that follow, as an agent meets them day after day.
    if (!startToSignInScreen(bigHome, platformArguments)) {
        return 1;
    }

    std::vector<double> startMs;
    std::vector<double> bigStartMs;
    std::vector<double> signInScreenMb;
    // Empty and big starts take turns, so that a load on the machine weighs on both alike.
    for (int run = 0; run < kStartRuns; ++run) {
        const QString home = work.filePath(QStringLiteral("start%1").arg(run));
        QDir().mkpath(home);
        const auto empty = startToSignInScreen(home, platformArguments);
        const auto big = startToSignInScreen(bigHome, platformArguments);
        if (!empty || !big) {
            return 1;
        }
        startMs.push_back(empty->first);
        bigStartMs.push_back(big->first);
        if (empty->second) {
            signInScreenMb.push_back(*empty->second);
        }
    }

    std::vector<double> signedInMb;
    for (int run = 0; run < kSignInRuns; ++run) {
        const QString home = work.filePath(QStringLiteral("signin%1").arg(run));
        QDir().mkpath(home);
        const QString picture = home + QStringLiteral("/main.png");
        AppRun app(home, platformArguments + QStringList{QStringLiteral("--demo-sign-in"),
                                                         platformDir + QStringLiteral("/demo-account.json"),
                                                         QStringLiteral("--screenshot"), picture});
        app.process().start();
        // The picture is saved once the signed-in tab bar with the conversation list shows.
        if (!benchrun::waitFor([&] { return QFile(picture).size() > 0; }, 60000)) {
            std::fprintf(stderr, "the demo agent did not sign in (see %s/app.log)\n", qPrintable(home));
            return 1;
        }
        if (const std::optional<double> mb = residentMb(app.process().processId())) {
            signedInMb.push_back(*mb);
        }
    }
    platform.terminate();
    platform.waitForFinished(10000);
    if (signInScreenMb.empty() || signedInMb.empty()) {
        std::fprintf(stderr, "the app's resident memory could not be read\n");
        return 1;
    }

    const double start = median(startMs);
    const double bigStart = median(bigStartMs);
    const double signInScreen = median(signInScreenMb);
    const double signedIn = median(signedInMb);
    std::printf("startup: first paint %.0f ms (fastest %.0f ms), resident at the sign-in screen %.1f MB, "
                "signed in %.1f MB\n",
                start, *std::min_element(startMs.begin(), startMs.end()), signInScreen, signedIn);
    std::printf("startup: first paint with a profile of %d files %.0f ms (fastest %.0f ms)\n",
                kBigProfileFiles, bigStart, *std::min_element(bigStartMs.begin(), bigStartMs.end()));
    std::printf("RESULT cold_start_to_sign_in ratio=%.3f target=1 value=%.1f unit=ms\n",
                kStartTargetMs / start, start);
    std::printf("RESULT startup_big_profile ratio=%.3f target=%.1f value=%.1f unit=ms\n", start / bigStart,
                kBigProfileTarget, bigStart);
    std::printf("RESULT rss_signed_in ratio=%.3f target=1 value=%.1f unit=MB\n", kSignedInTargetMb / signedIn,
                signedIn);
    return 0;
}
