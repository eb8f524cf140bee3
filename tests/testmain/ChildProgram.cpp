#include "ChildProgram.h"

#include <QFile>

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

ChildProgram::ChildProgram(const QString& program, const QStringList& arguments, const QString& errorFile) {
    int fds[2];
    // The test's end of the pipe stays out of the child; the child's end becomes its standard output there.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const QByteArray errors = QFile::encodeName(errorFile);
    if (!errorFile.isEmpty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString& argument : arguments) {
        words.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv.front(), &actions, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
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
        if (n <= 0) {
            open_ = false;
            break;
        }
        text.append(buffer, qsizetype(n));
    }
    return text;
}

void ChildProgram::kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) == -1 && errno == EINTR) {
        }
        pid_ = -1;
    }
}

} // namespace testsupport
