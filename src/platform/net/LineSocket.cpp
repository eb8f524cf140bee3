#include "platform/net/LineSocket.h"

#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/log/Log.h"

#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <sys/socket.h>

QList<QByteArray> LineBuffer::append(const QByteArray& bytes) {
    QList<QByteArray> lines;
    qsizetype from = 0;
    while (from < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', from);
        const qsizetype stop = end < 0 ? bytes.size() : end;
        if (!skipping_) {
            pending_.append(bytes.constData() + from, stop - from);
            if (pending_.size() > maxLineBytes_) {
                Log::info(QStringLiteral("LineSocket: a received line is longer than %1 bytes and is skipped")
                              .arg(maxLineBytes_));
                pending_.clear();
                pending_.squeeze();
                skipping_ = true;
            }
        }
        if (end < 0) {
            break;
        }
        if (!skipping_) {
            lines.append(pending_);
        }
        pending_.clear();
        skipping_ = false;
        from = end + 1;
    }
    return lines;
}

void LineBuffer::clear() {
    pending_.clear();
    skipping_ = false;
}

namespace {
std::atomic<LineSocket::ArrivalHook> arrivalHook{nullptr};

// How long a closed connection waits for the peer to take its last bytes and close its end too.
constexpr qint64 kLingerMs = 5000;

// The connections on their way out, for the waits of waitForClosings. Never destroyed: the socket queue
// still runs while the process ends.
struct Closings {
    std::mutex mutex;
    std::condition_variable allClosed;
    int open = 0;

    static Closings& instance() {
        static auto* closings = new Closings;
        return *closings;
    }
    void started() {
        const std::lock_guard lock(mutex);
        ++open;
    }
    void ended() {
        const std::lock_guard lock(mutex);
        if (--open == 0) {
            allClosed.notify_all();
        }
    }
};

// A connection on its way out, on the socket queue. Closing a socket that still holds unread bytes
// resets the link, and a reset throws away what is still on its way to the peer (a last "out" among
// it). So what was written leaves first, then the end of writing is shut, so that the peer reads up
// to the last line and then the end; what the peer still sends is read away, and the socket closes
// once the peer has closed too, or after kLingerMs.
struct Closing {
    QSslSocket* socket = nullptr;
    bool shut = false;
    bool ended = false;
    Timer linger;

    static void begin(QSslSocket* socket);
    static void shutWhenWritten(const std::shared_ptr<Closing>& closing);
    static void end(const std::shared_ptr<Closing>& closing);
};

void Closing::begin(QSslSocket* socket) {
    socket->flush();
    // A connection not yet up (or still in its TLS handshake) has nothing of ours to deliver.
    const bool up = socket->state() == QAbstractSocket::ConnectedState &&
                    (socket->mode() == QSslSocket::UnencryptedMode || socket->isEncrypted());
    if (!up) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    Closings::instance().started();
    auto closing = std::make_shared<Closing>();
    closing->socket = socket;
    // The connections, and with them the closing's state, go when the socket is deleted.
    QObject::connect(socket, &QIODevice::bytesWritten, socket, [closing] { shutWhenWritten(closing); });
    QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket,
                     [closing] { shutWhenWritten(closing); });
    QObject::connect(socket, &QIODevice::readyRead, socket,
                     [socket] { socket->skip(socket->bytesAvailable()); });
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, [closing] { end(closing); });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [closing] { end(closing); });
    std::weak_ptr<Closing> weak = closing;
    closing->linger.start(kLingerMs, false, [weak] {
        SerialQueue::socketQueue().async([weak] {
            if (auto closing = weak.lock()) {
                end(closing);
            }
        });
    });
    socket->skip(socket->bytesAvailable());
    shutWhenWritten(closing);
}

void Closing::shutWhenWritten(const std::shared_ptr<Closing>& closing) {
    QSslSocket* socket = closing->socket;
    if (closing->shut || closing->ended || socket->bytesToWrite() > 0 ||
        socket->encryptedBytesToWrite() > 0) {
        return;
    }
    closing->shut = true;
    // Qt has no half close: the socket's own descriptor (no proxy is used) is shut for writing, after
    // every byte handed to it.
    if (::shutdown(int(socket->socketDescriptor()), SHUT_WR) != 0) {
        end(closing);
    }
}

void Closing::end(const std::shared_ptr<Closing>& closing) {
    if (closing->ended) {
        return;
    }
    closing->ended = true;
    closing->linger.stop();
    closing->socket->abort();
    closing->socket->deleteLater();
    Closings::instance().ended();
}

} // namespace

void LineSocket::setArrivalHook(ArrivalHook hook) {
    arrivalHook.store(hook, std::memory_order_release);
}

// Lives on the socket queue: every member below is touched only there.
class LineSocket::Impl : public std::enable_shared_from_this<Impl> {
public:
    explicit Impl(Events events) : events_(std::move(events)) {}
    ~Impl() { close(); }

    void open(const QString& host, quint16 port, qint64 timeoutMs, const Tls& tls);
    void close();
    void send(const QByteArray& bytes) {
        if (socket_ != nullptr) {
            socket_->write(bytes);
        }
    }

private:
    void fail(Failure failure, const QString& reason);
    void readLines(quint64 generation);

    Events events_;
    QSslSocket* socket_ = nullptr;
    quint64 generation_ = 0;
    bool tls_ = false;
    QString sslErrors_;
    LineBuffer buffer_;
    Timer connectTimer_;
};

void LineSocket::Impl::open(const QString& host, quint16 port, qint64 timeoutMs, const Tls& tls) {
    close();
    const quint64 generation = ++generation_;
    tls_ = tls.enabled;
    socket_ = new QSslSocket;
    // The message server is reached directly, never through a system proxy.
    socket_->setProxy(QNetworkProxy::NoProxy);
    QSslSocket* socket = socket_;
    std::weak_ptr<Impl> weak = weak_from_this();
    auto current = [weak, generation]() -> std::shared_ptr<Impl> {
        auto self = weak.lock();
        return self && self->generation_ == generation && self->socket_ != nullptr ? self : nullptr;
    };

    QObject::connect(socket, &QAbstractSocket::connected, socket, [current] {
        auto self = current();
        if (self && !self->tls_) {
            self->connectTimer_.stop();
            self->events_.connected();
        }
    });
    QObject::connect(socket, &QSslSocket::encrypted, socket, [current] {
        if (auto self = current()) {
            self->connectTimer_.stop();
            self->events_.connected();
        }
    });
    QObject::connect(socket, &QSslSocket::sslErrors, socket, [current](const QList<QSslError>& errors) {
        if (auto self = current()) {
            QStringList texts;
            for (const QSslError& error : errors) {
                texts.append(error.errorString());
            }
            self->sslErrors_ = texts.join(QStringLiteral("; "));
        }
    });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [current, socket] {
        if (auto self = current()) {
            self->fail(Failure::Error, self->sslErrors_.isEmpty() ? socket->errorString() : self->sslErrors_);
        }
    });
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, [current] {
        if (auto self = current()) {
            self->fail(Failure::Error, QStringLiteral("The remote host closed the connection"));
        }
    });
    QObject::connect(socket, &QIODevice::readyRead, socket, [weak, generation] {
        if (auto self = weak.lock()) {
            self->readLines(generation);
        }
    });

    connectTimer_.start(timeoutMs, false, [weak, generation] {
        SerialQueue::socketQueue().async([weak, generation] {
            auto self = weak.lock();
            if (self && self->generation_ == generation && self->socket_ != nullptr) {
                self->fail(Failure::TimedOut, QStringLiteral("time out"));
            }
        });
    });

    if (tls.enabled) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        if (!tls.extraAuthorityFile.isEmpty()) {
            const QList<QSslCertificate> extra = QSslCertificate::fromPath(tls.extraAuthorityFile);
            if (extra.isEmpty()) {
                Log::info(QStringLiteral("LineSocket: no certificate in the extra authority file %1")
                              .arg(tls.extraAuthorityFile));
            }
            config.setCaCertificates(config.caCertificates() + extra);
        }
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        socket->setSslConfiguration(config);
        const QString name = tls.peerVerifyName.isEmpty() ? host : tls.peerVerifyName;
        socket->connectToHostEncrypted(host, port, name);
    } else {
        socket->connectToHost(host, port);
    }
}

void LineSocket::Impl::readLines(quint64 generation) {
    if (generation != generation_ || socket_ == nullptr) {
        return;
    }
    const QList<QByteArray> lines = buffer_.append(socket_->readAll());
    if (const ArrivalHook hook = arrivalHook.load(std::memory_order_acquire)) {
        for (const QByteArray& line : lines) {
            hook(line);
        }
    }
    for (const QByteArray& line : lines) {
        // A handler may reconnect or close; lines of the old connection then stop.
        if (generation != generation_ || socket_ == nullptr) {
            return;
        }
        events_.line(line);
    }
}

void LineSocket::Impl::fail(Failure failure, const QString& reason) {
    close();
    events_.failed(failure, reason);
}

void LineSocket::Impl::close() {
    connectTimer_.stop();
    buffer_.clear();
    sslErrors_.clear();
    if (socket_ == nullptr) {
        return;
    }
    QSslSocket* socket = socket_;
    socket_ = nullptr;
    ++generation_;
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    // The lines already written (a last "out") still leave.
    Closing::begin(socket);
}

namespace {
// Runs at once on the socket queue, so a caller there keeps its own order with
// the writes it makes; from other threads the block is queued.
void onSocketQueue(std::function<void()> block) {
    if (SerialQueue::socketQueue().isCurrent()) {
        block();
    } else {
        SerialQueue::socketQueue().async(std::move(block));
    }
}
} // namespace

LineSocket::LineSocket(Events events) : impl_(std::make_shared<Impl>(std::move(events))) {}

LineSocket::~LineSocket() {
    // The socket must be closed on its own thread; the queued block keeps the
    // state alive until then.
    if (SerialQueue::socketQueue().isCurrent()) {
        impl_.reset();
        return;
    }
    SerialQueue::socketQueue().async([impl = std::move(impl_)]() mutable { impl.reset(); });
}

void LineSocket::connectToHost(const QString& host, quint16 port, qint64 timeoutMs, const Tls& tls) {
    onSocketQueue([impl = impl_, host, port, timeoutMs, tls] { impl->open(host, port, timeoutMs, tls); });
}

void LineSocket::write(const QByteArray& bytes) {
    onSocketQueue([impl = impl_, bytes] { impl->send(bytes); });
}

void LineSocket::disconnectFromHost() {
    onSocketQueue([impl = impl_] { impl->close(); });
}

bool LineSocket::waitForClosings(std::chrono::steady_clock::time_point deadline) {
    if (!SerialQueue::socketQueue().drain(deadline)) {
        return false;
    }
    Closings& closings = Closings::instance();
    std::unique_lock lock(closings.mutex);
    return closings.allClosed.wait_until(lock, deadline, [&] { return closings.open == 0; });
}
