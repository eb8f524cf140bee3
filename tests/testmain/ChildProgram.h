#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace testsupport {

// A program a test runs as its child, its standard output read through a pipe and its standard error going
// to a file when one is named, else to the test's own.
//
// It is started with posix_spawn rather than QProcess: Qt starts a child with a clone that shares the
// parent's memory until the child's exec, and under ThreadSanitizer the sanitizer's fork bookkeeping then
// runs in the child on the parent's own state, after which the parent's locks go unseen and its threads are
// reported as racing.
class ChildProgram {
public:
    ChildProgram(const QString& program, const QStringList& arguments, const QString& errorFile = QString());
    // Kills the child when it still runs, and waits for its end.
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool started() const { return pid_ > 0; }
    // What the child has written, waiting up to the time given for the first of it (0: what is there now);
    // empty when nothing came, and once the child has closed its output.
    QByteArray read(int timeoutMs);
    // Whether the child's output is still open: false once it has ended.
    bool running() const { return open_; }
    // SIGKILL, and waits for the end.
    void kill();

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool open_ = false;
};

} // namespace testsupport
