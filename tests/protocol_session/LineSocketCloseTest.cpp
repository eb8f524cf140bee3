// A link closed right after its last lines, as the sign-out closes it: the
// lines leave before the close, however much is still on its way, and unread
// bytes from the peer do not turn the close into a reset that drops them.
#include "LinePeer.h"

#include "platform/dispatch/SerialQueue.h"
#include "platform/net/LineSocket.h"

#include "testmain/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

using testsupport::waitUntil;

namespace {

using namespace std::chrono_literals;

TEST(LineSocketCloseTest, EveryLineWrittenBeforeTheCloseReachesThePeerAndThenTheEnd) {
    LinePeer peer;
    auto connected = std::make_shared<std::atomic<bool>>(false);
    auto link = std::make_shared<LineSocket>(LineSocket::Events{[connected] { *connected = true; },
                                                                [](const QByteArray&) {},
                                                                [](LineSocket::Failure, const QString&) {}});
    const quint16 port = quint16(peer.address().section(u':', 1).toUInt());
    link->connectToHost(QStringLiteral("127.0.0.1"), port, 15000, LineSocket::Tls{});
    ASSERT_TRUE(waitUntil([&] { return connected->load() && peer.hasClient(); }));

    // More than the network takes in while the peer reads nothing (the sender's buffer holds at most 4 MB
    // here, the reader's what it was given before it read anything), then the last line; the link closes at
    // once, in the same turn of the socket queue, before it reads what the peer sent.
    constexpr int kLines = 128;
    struct Turn {
        std::promise<void> entered;
        std::promise<void> peerWrote;
        std::promise<void> closed;
    };
    auto turn = std::make_shared<Turn>();
    std::future<void> entered = turn->entered.get_future();
    std::shared_future<void> peerWrote = turn->peerWrote.get_future().share();
    std::future<void> closed = turn->closed.get_future();
    SerialQueue::socketQueue().async([turn, peerWrote, link] {
        turn->entered.set_value();
        if (peerWrote.wait_for(30s) == std::future_status::ready) {
            for (int i = 0; i < kLines; ++i) {
                link->write(QByteArray::number(i) + ':' + QByteArray(64 * 1024, 'x') + '\n');
            }
            link->write("out\n");
            link->disconnectFromHost();
        }
        turn->closed.set_value();
    });
    ASSERT_EQ(entered.wait_for(30s), std::future_status::ready);
    peer.inject(QByteArray(32 * 1024, 'y') + '\n');
    turn->peerWrote.set_value();
    // The peer reads nothing until the link has closed.
    ASSERT_EQ(closed.wait_for(30s), std::future_status::ready);

    EXPECT_TRUE(waitUntil([&] { return peer.clientEnded(); }));
    const QList<QByteArray> lines = peer.pendingLines();
    ASSERT_EQ(lines.size(), kLines + 1);
    for (int i = 0; i < kLines; ++i) {
        EXPECT_TRUE(lines[i].startsWith(QByteArray::number(i) + ':')) << i;
    }
    EXPECT_EQ(lines.last(), QByteArray("out"));
    // The peer has closed its end too: the link has nothing left on its way out.
    EXPECT_TRUE(LineSocket::waitForClosings(std::chrono::steady_clock::now() + 10s));
}

} // namespace
