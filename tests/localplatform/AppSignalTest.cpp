// The application as a process: started against the local platform with a
// demo sign-in, then ended by SIGINT or SIGTERM as run.sh ends it. It must
// leave through its normal way out: the session's "out" reaches the server
// and the process exits with status 0. An authority named on the command line
// is trusted for that run only, never written into the settings.
#include "WholePlatform.h"

#include "testmain/ChildProgram.h"
#include "testmain/TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using testsupport::waitUntil;

namespace {

QString applicationPath() {
    return qEnvironmentVariable("QW_TEST_BUILD_DIR") + QStringLiteral("/QwShopDesk");
}

bool writeJson(const QString& path, const QJsonObject& object) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson()) > 0;
}

// Every settings file under the folder that mentions the text.
QStringList filesMentioning(const QString& folder, const QByteArray& text) {
    QStringList found;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text)) {
            found.append(file.fileName());
        }
    }
    return found;
}

TEST(AppSignalTest, EitherSignalEndsTheRunThroughSignOutWithStatusZero) {
    ASSERT_TRUE(QFile::exists(applicationPath())) << applicationPath().toStdString();
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        // The platform as run.sh starts it: the message server speaks TLS only.
        testsupport::WholePlatform platform;
        ASSERT_EQ(platform.start(home.path()), QString());
        const QString endpoints = platform.endpointsFile;
        const QString account = home.filePath(QStringLiteral("account.json"));
        const QString authority = platform.authorityFile;
        ASSERT_TRUE(writeJson(account, {{QStringLiteral("account"), testsupport::WholePlatform::kDemoPin},
                                        {QStringLiteral("password"), platform.demoPassword()}}));

        QStringList environment{QStringLiteral("QT_QPA_PLATFORM=offscreen")};
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            environment << QLatin1String(name) + u'=' + home.filePath(QLatin1String(name));
        }
        testsupport::ChildProgram app(
            applicationPath(),
            {QStringLiteral("--endpoints"), endpoints, QStringLiteral("--trust-authority"), authority,
             QStringLiteral("--demo-sign-in"), account, QStringLiteral("--screenshot"),
             home.filePath(QStringLiteral("main.png"))},
            QString(), environment);
        ASSERT_TRUE(app.started());
        // The demo sign-in saves its picture once the agent is signed in and the main tab bar shows. What
        // the app writes to its output is taken as it comes, so that it never waits on a full pipe.
        const QString picture = home.filePath(QStringLiteral("main.png"));
        const bool signedIn = waitUntil(
            [&] {
                app.read(0);
                return QFile::exists(picture) || app.ended();
            },
            90000);
        ASSERT_TRUE(signedIn);
        ASSERT_FALSE(app.ended());
        ASSERT_TRUE(app.signal(signal));
        ASSERT_TRUE(waitUntil(
            [&] {
                app.read(0);
                return app.ended();
            },
            30000));
        EXPECT_EQ(app.exitCode(), std::optional<int>(0)) << "it ended by a signal, or with another status";
        EXPECT_TRUE(waitUntil(
            [&] { return !platform.messageServer.received(QStringLiteral("out")).isEmpty(); }, 5000));
        EXPECT_EQ(filesMentioning(home.filePath(QStringLiteral("XDG_CONFIG_HOME")),
                                  QFileInfo(authority).fileName().toUtf8()),
                  QStringList());
    }
}

} // namespace
