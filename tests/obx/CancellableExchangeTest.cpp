#include "ExternalLib/Obx/CancellableExchange.h"
#include "ObxTestSupport.h"
#include "testmain/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using testsupport::waitUntil;

namespace {

const QByteArray kReply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

HttpRequest requestTo(const obxtest::RawHttpServer& server) {
    HttpRequest request;
    request.path = QStringLiteral("http://%1/a").arg(server.host());
    return request;
}

} // namespace

// Cancelled from another thread while its end is being reported on the main thread, an exchange's cancel()
// returns only once that report has ended: whoever cancels may then free what the report writes into.
TEST(CancellableExchangeTest, ACancelFromAnotherThreadReturnsOnceTheReportUnderWayHasEnded) {
    obxtest::RawHttpServer server(kReply);
    CancellableExchange exchange;
    std::atomic<bool> cancelReturned = false;
    std::atomic<bool> reported = false;
    bool returnedWhileReporting = false;
    std::thread canceller;
    exchange.start(requestTo(server), [&](const HttpResponse&) {
        canceller = std::thread([&] {
            exchange.cancel();
            cancelReturned = true;
        });
        // Time enough for a cancel that does not wait for this report to return; the main thread's events
        // stay where they are meanwhile, as in a report that is busy.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (!cancelReturned && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        returnedWhileReporting = cancelReturned;
        reported = true;
    });
    ASSERT_TRUE(waitUntil([&] { return reported.load(); }));
    canceller.join();
    EXPECT_FALSE(returnedWhileReporting) << "cancel() returned while the report was still running";
    EXPECT_TRUE(exchange.cancelled());
}

// A report may cancel its own exchange on the main thread, and nothing of the exchange is reported after.
TEST(CancellableExchangeTest, AReportMayCancelItsOwnExchange) {
    obxtest::RawHttpServer server(kReply);
    CancellableExchange exchange;
    int progressAfterCancel = 0;
    bool ended = false;
    HttpRequest request = requestTo(server);
    request.downloadProgress = [&](qint64, qint64) {
        if (exchange.cancelled()) {
            ++progressAfterCancel;
        }
        exchange.cancel();
    };
    exchange.start(std::move(request), [&](const HttpResponse&) { ended = true; });
    ASSERT_TRUE(waitUntil([&] { return exchange.cancelled(); }));
    EXPECT_TRUE(testsupport::drainQueues());
    EXPECT_EQ(progressAfterCancel, 0);
    EXPECT_FALSE(ended);
}
