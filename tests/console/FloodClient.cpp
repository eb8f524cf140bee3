// Connections to the console from another process, so that they take none of the console's process's
// descriptors: console_flood_client PORT FIRST_ADDRESS ADDRESSES CONNECTIONS [again] opens CONNECTIONS
// connections to 127.0.0.1:PORT, each from the IPv4 loopback address FIRST_ADDRESS + (its number modulo
// ADDRESSES), and sends nothing. Once each is connected, or after 15 s, it prints "connected N" on its
// standard output, a pipe; it holds them until nothing reads that pipe any more (the program that started it
// closed its end, or ended, however it ended), and with "again" it connects each again, from its address, as
// soon as the console closes it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

long long nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// A connect under way from the address; the descriptor, or -1.
int dial(uint32_t from, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(from);
    sockaddr_in console{};
    console.sin_family = AF_INET;
    console.sin_port = htons(uint16_t(port));
    console.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        (::connect(fd, reinterpret_cast<sockaddr*>(&console), sizeof console) != 0 && errno != EINPROGRESS)) {
        std::perror("dial");
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 && !(argc == 6 && std::strcmp(argv[5], "again") == 0)) {
        std::fprintf(stderr, "usage: %s PORT FIRST_ADDRESS ADDRESSES CONNECTIONS [again]\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    in_addr first{};
    const int addresses = std::atoi(argv[3]);
    const int connections = std::atoi(argv[4]);
    const bool again = argc == 6;
    if (port <= 0 || inet_pton(AF_INET, argv[2], &first) != 1 || addresses <= 0 || connections <= 0) {
        return 2;
    }
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    const auto from = [&](int i) { return ntohl(first.s_addr) + uint32_t(i % addresses); };
    // One entry for each connection, and the last for the standard input.
    std::vector<pollfd> watched;
    for (int i = 0; i < connections; ++i) {
        const int fd = dial(from(i), port);
        if (fd < 0) {
            return 1;
        }
        watched.push_back({fd, POLLOUT, 0});
    }
    // Connected once writable; one the console has already answered or closed counts as connected too.
    int connected = 0;
    const long long deadline = nowMs() + 15000;
    while (connected < connections && nowMs() < deadline) {
        if (::poll(watched.data(), nfds_t(watched.size()), 100) <= 0) {
            continue;
        }
        for (pollfd& p : watched) {
            if (p.events == POLLOUT && p.revents != 0) {
                p.events = POLLIN;
                ++connected;
            }
        }
    }
    std::printf("connected %d\n", connected);
    std::fflush(stdout);
    for (pollfd& p : watched) {
        p.events = POLLIN; // an answer, or the end
    }
    watched.push_back({STDOUT_FILENO, 0, 0}); // a pipe whose reader has gone tells an error
    for (;;) {
        if (::poll(watched.data(), nfds_t(watched.size()), -1) < 0 && errno != EINTR) {
            return 1;
        }
        if (watched.back().revents != 0) {
            return 0;
        }
        for (size_t i = 0; i + 1 < watched.size(); ++i) {
            if (watched[i].revents == 0 || watched[i].fd < 0) {
                continue;
            }
            char answer[512];
            const ssize_t got = ::recv(watched[i].fd, answer, sizeof answer, MSG_DONTWAIT);
            if (got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))) {
                continue; // the rest of it, or its end, comes next
            }
            ::close(watched[i].fd);
            watched[i].fd = again ? dial(from(int(i)), port) : -1; // a negative descriptor is not watched
        }
    }
}
