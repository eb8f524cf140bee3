/*
 * Runs the settings store on real files in temporary directories and checks what it leaves on disk
 * and what it answers. Each test makes its own directory, so none depends on another's file. Where
 * a value must survive, the first UserDefaults goes out of scope before a second one on the same
 * path reads it. The rest covers leftover lock files, values asked for as the wrong kind,
 * registered defaults and permission bits.
 */
#include "platform/defaults/UserDefaults.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// The mask drops the file type bits, so a folder and a file compare directly with values such as
// 0700. A failed stat is recorded and the zeroed struct then answers 0.
mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
}

// The id of a process that has ended and been reaped.
qint64 goneProcess() {
    const pid_t child = fork();
    // The child leaves through _exit, so it neither runs the parent's exit handlers nor flushes
    // its copied output buffers, and never goes on into the tests.
    if (child == 0) {
        _exit(0);
    }
    // Until it is waited for, an ended child keeps its process id as a zombie and would still look
    // alive.
    waitpid(child, nullptr, 0);
    return child;
}
} // namespace

// A process killed while it wrote the settings leaves their lock file behind, named or not yet; the
// next start writes at once, not once QSettings takes the lock for old (30 s).
TEST(UserDefaults, ALockLeftByAKilledProcessHoldsUpNoWrite) {
    // The second content follows QLockFile's lines: process id, application name, host name. The
    // host has to be this machine, because a process id can only be looked up where it was given.
    const struct {
        const char* name;
        QByteArray lock;
    } cases[] = {
        {"killed before it named itself in the lock", QByteArray()},
        {"killed holding the lock", QByteArray::number(goneProcess()) + "\nplatform_test\n" +
                                        QSysInfo::machineHostName().toUtf8() + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/UserDefaults.ini");
        QFile lock(path + QStringLiteral(".lock"));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(c.lock);
        lock.close();
        QElapsedTimer took;
        took.start();
        {
            // The block ends the object before the time is read, so whatever its destructor writes
            // is counted too.
            UserDefaults d(path);
            d.setString(QStringLiteral("KUserName"), QStringLiteral("agent01"));
        }
        // Half of the 30 s: a slow machine still passes, a wait for the lock to grow old does not.
        EXPECT_LT(took.elapsed(), 15000);
        EXPECT_EQ(UserDefaults(path).stringForKey(QStringLiteral("KUserName")), QStringLiteral("agent01"));
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".lock")));
    }
}

TEST(UserDefaults, TypedValuesSurviveAReopen) {
    QTemporaryDir dir;
    // Nobody creates the prefs folder here; the store has to do it.
    const QString path = dir.path() + QStringLiteral("/prefs/UserDefaults.ini");
    {
        UserDefaults d(path);
        d.setString(QStringLiteral("KUserName"), QStringLiteral("张三"));
        d.setBool(QStringLiteral("KAutoLogin"), true);
        d.setInteger(QStringLiteral("KUserGesError"), 3);
        d.setObject(QStringLiteral("KUserList"), QVariantList{QStringLiteral("a"), QStringLiteral("b")});
        QVariantMap m{{QStringLiteral("ip"), QStringLiteral("127.0.0.1")}, {QStringLiteral("port"), 6180}};
        d.setObject(QStringLiteral("kTrackerServerV1"), m);
    }
    UserDefaults d(path);
    EXPECT_EQ(d.stringForKey(QStringLiteral("KUserName")), QStringLiteral("张三"));
    EXPECT_TRUE(d.boolForKey(QStringLiteral("KAutoLogin")));
    EXPECT_EQ(d.integerForKey(QStringLiteral("KUserGesError")), 3);
    EXPECT_EQ(d.arrayForKey(QStringLiteral("KUserList")).size(), 2);
    EXPECT_EQ(d.dictionaryForKey(QStringLiteral("kTrackerServerV1")).value(QStringLiteral("port")).toInt(),
              6180);
    d.removeObjectForKey(QStringLiteral("KUserName"));
    EXPECT_FALSE(d.hasKey(QStringLiteral("KUserName")));
    EXPECT_EQ(d.stringForKey(QStringLiteral("KUserName")), QString());
}

TEST(UserDefaults, WrongKindsAnswerEmptyValues) {
    QTemporaryDir dir;
    UserDefaults d(dir.path() + QStringLiteral("/u.ini"));
    d.setString(QStringLiteral("k"), QStringLiteral("text"));
    // Text that is no number reads as 0.
    EXPECT_EQ(d.integerForKey(QStringLiteral("k")), 0);
    EXPECT_TRUE(d.arrayForKey(QStringLiteral("k")).isEmpty());
    EXPECT_TRUE(d.dictionaryForKey(QStringLiteral("k")).isEmpty());
    EXPECT_FALSE(d.boolForKey(QStringLiteral("missing")));
}

TEST(UserDefaults, RegisteredDefaultsAnswerUntilWritten) {
    QTemporaryDir dir;
    UserDefaults d(dir.path() + QStringLiteral("/u.ini"));
    d.registerDefaults({{QStringLiteral("Setting_Log"), false}});
    EXPECT_FALSE(d.boolForKey(QStringLiteral("Setting_Log")));
    d.setBool(QStringLiteral("Setting_Log"), true);
    EXPECT_TRUE(d.boolForKey(QStringLiteral("Setting_Log")));
}

TEST(UserDefaults, FolderAndFileAreOwnerOnlyAfterEverySync) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/conf");
    const QString path = folder + QStringLiteral("/UserDefaults.ini");
    UserDefaults d(path);
    EXPECT_EQ(modeOf(folder), mode_t(0700));
    EXPECT_EQ(modeOf(path), mode_t(0600));
    d.setString(QStringLiteral("a"), QStringLiteral("1"));
    EXPECT_EQ(modeOf(path), mode_t(0600));
    // Gives others read access (0604), so the next write has to put 0600 back rather than keep the
    // mode it finds.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    d.setString(QStringLiteral("b"), QStringLiteral("2"));
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(modeOf(folder), mode_t(0700));
}
