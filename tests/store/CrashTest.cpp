#include "DBModel/MessageDB.h"
#include "DBModel/UserStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The writer runs as a child started with posix_spawn rather than QProcess: Qt
// starts a child with a clone that shares the parent's memory until the child's
// exec, and under ThreadSanitizer the sanitizer's fork bookkeeping then runs in
// the child on the parent's own state, after which the parent's locks go unseen
// and the store's own threads are reported as racing.
class Writer {
public:
    // Starts the writer on the store file; its standard error goes to errorFile.
    Writer(const QString& storePath, const QString& errorFile) {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const QByteArray errors = QFile::encodeName(errorFile);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QByteArray program(QW_CRASH_WRITER);
        QByteArray path = QFile::encodeName(storePath);
        char* argv[] = {program.data(), path.data(), nullptr};
        if (posix_spawn(&pid_, program.constData(), &actions, nullptr, argv, environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
    }
    ~Writer() {
        kill();
        if (out_ >= 0) {
            close(out_);
        }
    }
    bool started() const { return pid_ > 0; }
    // What the writer wrote within the time given; empty once it has closed its
    // output.
    QByteArray read(int timeoutMs) {
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) {
            return {};
        }
        char buffer[4096];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0) {
            open_ = false;
            return {};
        }
        return QByteArray(buffer, int(n));
    }
    bool running() const { return open_; }
    // SIGKILL, and waits for the end.
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (waitpid(pid_, &status, 0) == -1 && errno == EINTR) {
            }
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool open_ = true;
};

} // namespace

TEST(StoreCrash, AWriterKilledInABurstOfSavesLeavesAnIntactStoreWithEveryCommittedSave) {
    for (int round = 0; round < 3; ++round) {
        QTemporaryDir dir;
        const QString path = dir.filePath("160901_x/yq_tradeDesk.s");
        const QString errorFile = dir.filePath("writer-errors.txt");
        Writer writer(path, errorFile);
        ASSERT_TRUE(writer.started());
        QByteArray out;
        qint64 lastCommitted = 0;
        const qint64 target = 300 + round * 400;
        while (lastCommitted < target && writer.running()) {
            out += writer.read(2000);
            const int end = out.lastIndexOf('\n');
            if (end > 0) {
                const int start = out.lastIndexOf('\n', end - 1) + 1;
                lastCommitted = out.mid(start, end - start).toLongLong();
            }
        }
        writer.kill(); // SIGKILL, mid-burst
        QFile errors(errorFile);
        ASSERT_GE(lastCommitted, target)
            << "writer stopped early: "
            << (errors.open(QIODevice::ReadOnly) ? errors.readAll().toStdString() : std::string());

        auto result = store::Store::open(path, UserStore::schema());
        ASSERT_TRUE(result.store) << result.error.toStdString();
        auto& ctx = result.store->main();
        const qint64 stored = ctx.count<MessageDB>();
        EXPECT_GE(stored, lastCommitted);
        EXPECT_EQ(ctx.count<MessageDB>(store::key(&MessageDB::msgIdLL) <= lastCommitted), lastCommitted);
        result.store.reset();
        SQLite::Database check(path.toStdString());
        EXPECT_EQ(check.execAndGet("PRAGMA integrity_check").getString(), "ok");
        SQLite::Statement dangling(check, "PRAGMA foreign_key_check");
        EXPECT_FALSE(dangling.executeStep()) << "no reference points at a missing row";
    }
}
