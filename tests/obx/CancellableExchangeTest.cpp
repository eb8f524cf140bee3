#include "ExternalLib/Obx/CancellableExchange.h"
#include "ObxTestSupport.h"
#include "testmain/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <sys/types.h>
#include <unistd.h>

using testsupport::waitUntil;

namespace {

const QByteArray kReply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

HttpRequest requestTo(const obxtest::RawHttpServer& server) {
    HttpRequest request;
    request.path = QStringLiteral("http://%1/a").arg(server.host());
    return request;
}

// Whether the thread of this process sleeps in the kernel, as one waiting for a lock does, rather than runs
// or waits for its turn on a processor.
bool sleeps(pid_t thread) {
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The state follows the thread's name, in parentheses that may hold anything.
    const std::string::size_type name = stat.rfind(')');
    return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] == 'S';
}

} // namespace

// Cancelled from another thread while its end is being reported on the main thread, an exchange's cancel()
// returns only once that report has ended: whoever cancels may then free what the report writes into.
TEST(CancellableExchangeTest, ACancelFromAnotherThreadReturnsOnceTheReportUnderWayHasEnded) {
    obxtest::RawHttpServer server(kReply);
    CancellableExchange exchange;
    std::atomic<pid_t> cancelling = 0;
    std::atomic<bool> cancelReturned = false;
    std::atomic<bool> reported = false;
    bool ranAfterCancelReturned = false;
    std::thread canceller;
    exchange.start(requestTo(server), [&](const HttpResponse&) {
        canceller = std::thread([&] {
            cancelling = gettid();
            exchange.cancel();
            cancelReturned = true;
        });
        // The report runs on until the cancel under way has either returned, which it must not do before
        // this report's end, or sleeps, waiting for that end as it must: however late the canceller gets
        // its turn. The main thread's events stay where they are meanwhile, as in a report that is busy.
        while (!cancelReturned && (cancelling == 0 || !sleeps(cancelling))) {
            std::this_thread::yield();
        }
        ranAfterCancelReturned = cancelReturned;
        reported = true;
    });
    ASSERT_TRUE(waitUntil([&] { return reported.load(); }));
    canceller.join();
    EXPECT_FALSE(ranAfterCancelReturned) << "the report still ran after cancel() had returned";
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
