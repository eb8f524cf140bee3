/*
 * Runs a child process with its standard output on a pipe, reads that pipe with a bounded wait,
 * and collects the child's end once. The constructor builds argv and the environment, spawns, and
 * keeps the read end; the other methods then work on that pid and descriptor. The state of the
 * pipe and the state of the process are kept apart: end of file clears open_, while only reap sets
 * ended_ and the exit code.
 */
#include "ChildProgram.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace testsupport {

namespace {

// The starter's environment with the entries given set over it.
std::vector<QByteArray> environmentWith(const QStringList& entries) {
    QSet<QByteArray> names;
    std::vector<QByteArray> out;
    for (const QString& entry : entries) {
        const QByteArray word = entry.toLocal8Bit();
        names.insert(word.left(word.indexOf('=')));
    }
    // An inherited entry is skipped when its name is given: with LANG=C given, an inherited
    // LANG=de_DE is dropped and only LANG=C reaches the child.
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray word(*entry);
        if (!names.contains(word.left(word.indexOf('=')))) {
            out.push_back(word);
        }
    }
    for (const QString& entry : entries) {
        out.push_back(entry.toLocal8Bit());
    }
    return out;
}

// The result points into the words' own bytes, so the words must outlive it unchanged. The closing
// null marks the end of the list for posix_spawn.
std::vector<char*> pointersTo(std::vector<QByteArray>& words) {
    std::vector<char*> out;
    for (QByteArray& word : words) {
        out.push_back(word.data());
    }
    out.push_back(nullptr);
    return out;
}

} // namespace

ChildProgram::ChildProgram(const QString& program, const QStringList& arguments, const QString& errorFile,
                           const QStringList& environment) {
    int out[2];
    // The starter's end of the pipe stays out of the child; the child's end becomes its standard output
    // there.
    if (pipe2(out, O_CLOEXEC) != 0) {
        // pid_ and out_ stay -1: started() is false, read returns nothing and the destructor has
        // nothing to close.
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const QByteArray errors = QFile::encodeName(errorFile);
    if (!errorFile.isEmpty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.constData(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
    }
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString& argument : arguments) {
        words.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv = pointersTo(words);
    std::vector<QByteArray> settings = environmentWith(environment);
    std::vector<char*> envp = pointersTo(settings);
    if (posix_spawn(&pid_, argv.front(), &actions, nullptr, argv.data(), envp.data()) != 0) {
        // A failed spawn leaves the pid unspecified, so it is reset before open_ is worked out
        // from it.
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // While the starter held this write end too, the pipe would never report end of file.
    close(out[1]);
    out_ = out[0];
    open_ = pid_ > 0;
}

ChildProgram::~ChildProgram() {
    kill();
    if (out_ >= 0) {
        close(out_);
    }
}

QByteArray ChildProgram::read(int timeoutMs) {
    QByteArray text;
    // After the first of it, what is there at once: the child may have written more than one read takes.
    for (int wait = timeoutMs; open_; wait = 0) {
        pollfd ready{out_, POLLIN, 0};
        if (poll(&ready, 1, wait) <= 0) {
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        // Zero is end of file, less is an error; either ends reading for good, but text gathered
        // before it is still returned.
        if (n <= 0) {
            open_ = false;
            break;
        }
        text.append(buffer, qsizetype(n));
    }
    return text;
}

// With WNOHANG waitpid answers 0 for a running child, which changes nothing here; with 0 it blocks
// until the end.
void ChildProgram::reap(int options) {
    int status = 0;
    pid_t reaped = -1;
    while ((reaped = waitpid(pid_, &status, options)) == -1 && errno == EINTR) {
    }
    if (reaped == pid_) {
        ended_ = true;
        if (WIFEXITED(status)) {
            exitCode_ = WEXITSTATUS(status);
        }
    } else if (reaped == -1) {
        ended_ = true; // not a child of this process any more
    }
}

bool ChildProgram::ended() {
    if (pid_ > 0 && !ended_) {
        reap(WNOHANG);
    }
    return pid_ <= 0 || ended_;
}

bool ChildProgram::signal(int number) {
    // ended() reaps first, so no signal goes to a pid the system may have given to another
    // process.
    return !ended() && ::kill(pid_, number) == 0;
}

void ChildProgram::kill() {
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        reap(0);
    }
}

} // namespace testsupport
