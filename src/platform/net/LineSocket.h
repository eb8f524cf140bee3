#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// Cuts a byte stream into lines at each line feed. A line that grows beyond the
// cap without a line feed is logged and skipped up to its line feed, so one bad
// line never holds up the lines after it.
class LineBuffer {
public:
    static constexpr qsizetype kMaxLineBytes = 16 * 1024 * 1024;

    explicit LineBuffer(qsizetype maxLineBytes = kMaxLineBytes) : maxLineBytes_(maxLineBytes) {}

    // Adds received bytes; answers the lines completed by them, without their line feed.
    QList<QByteArray> append(const QByteArray& bytes);
    void clear();

private:
    qsizetype maxLineBytes_;
    QByteArray pending_;
    bool skipping_ = false;
};

// One TCP connection, optionally with TLS, that sends and receives lines. The
// socket lives on the socket queue; every event is delivered there. A new
// connect replaces the current connection, and nothing of the replaced one is
// reported any more.
class LineSocket {
public:
    struct Tls {
        bool enabled = false;
        // The name the server's certificate must carry; the host is used when empty.
        QString peerVerifyName;
        // PEM file of an extra certificate authority trusted besides the system's.
        QString extraAuthorityFile;
    };

    enum class Failure { TimedOut, Error };

    struct Events {
        // The connection is up (and its certificate verified, with TLS).
        std::function<void()> connected;
        // One received line, without its line feed.
        std::function<void(const QByteArray&)> line;
        // The connection failed, timed out or dropped; it is closed already.
        std::function<void(Failure, const QString&)> failed;
    };

    // The events run on the socket queue and may still arrive until the socket
    // queue has processed the destruction of this object.
    explicit LineSocket(Events events);
    ~LineSocket();
    LineSocket(const LineSocket&) = delete;
    LineSocket& operator=(const LineSocket&) = delete;

    // Each call below runs at once on the socket queue and is queued to it, in
    // the callers' order, from any other thread.

    // Opens a new connection, closing the current one without a report. The
    // time-out (measured by Clock) covers the TCP connect and the TLS handshake.
    void connectToHost(const QString& host, quint16 port, qint64 timeoutMs, const Tls& tls);
    // Sends the bytes on the current connection; lost when there is none.
    void write(const QByteArray& bytes);
    // Closes the current connection without a report. What was written still
    // leaves: the connection shuts its end of writing after it, reads away what
    // the peer still sends and closes once the peer has closed too (or after a
    // few seconds).
    void disconnectFromHost();

    // Waits, until the deadline at most, for the calls queued to the socket queue
    // before it to have run and for every connection closed by then to have
    // closed as above; true when all that happened. For the end of the process,
    // whose socket queue is never stopped; never called on the socket queue.
    static bool waitForClosings(std::chrono::steady_clock::time_point deadline);

    // For measurements: when set, every line received by any LineSocket is handed
    // to the hook on the socket queue as soon as its bytes are read, before any
    // line of that read is handled. Off (null) by default.
    using ArrivalHook = void (*)(const QByteArray& line);
    static void setArrivalHook(ArrivalHook hook);

private:
    class Impl;
    std::shared_ptr<Impl> impl_;
};
