#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

#include <sys/types.h>

namespace testsupport {

// A program a test runs as its child, the one way a test starts one (and the console benchmark the flood
// client it shares with its test): its standard output is read through a pipe, its standard error is
// appended to a file when one is named, else goes to the starter's own, and its environment is the
// starter's with the NAME=value entries given set over it.
//
// It is started with posix_spawn rather than QProcess: Qt starts a child with a clone that shares the
// parent's memory until the child's exec, and under ThreadSanitizer the sanitizer's fork bookkeeping then
// runs in the child on the parent's own state, after which the parent's locks go unseen and its threads are
// reported as racing.
class ChildProgram {
public:
    ChildProgram(const QString& program, const QStringList& arguments, const QString& errorFile = QString(),
                 const QStringList& environment = {});
    // Kills the child when it still runs, and waits for its end.
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // What the child has written, waiting up to the time given for the first of it (0: what is there now);
    // empty when nothing came, and once the child has closed its output.
    QByteArray read(int timeoutMs);
    // Whether the child's output is still open: false once it has ended.
    bool running() const { return open_; }
    // Whether the child has ended (or never started); it does not wait. Its end is then known: exitCode.
    bool ended();
    // The status the child exited with; none while it runs, when it never started, or when a signal ended
    // it.
    std::optional<int> exitCode() const { return exitCode_; }
    // Sends the child the signal; false once it has ended.
    bool signal(int number);
    // SIGKILL, and waits for the end.
    void kill();

private:
    void reap(int options);

    pid_t pid_ = -1;
    int out_ = -1;
    bool open_ = false;
    bool ended_ = false;
    std::optional<int> exitCode_;
};

} // namespace testsupport
