// The session facts are read on the socket thread, the pool and the main
// thread while the session core replaces them.
#include "protocol/SessionFacts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Two writers that change different fields at the same time lose none of each
// other's changes, and every snapshot a reader holds stays as it was taken.
TEST(SessionFactsTest, WritersOfDifferentFieldsLoseNothingAndSnapshotsStayWhole) {
    SessionFactsHolder holder;
    constexpr int kRounds = 2000;
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    // Plain threads: ThreadSanitizer sees their join, which QThread::wait() does inside Qt, out of its sight.
    std::thread reader([&] {
        while (!stop) {
            const std::shared_ptr<const SessionFacts> facts = holder.snapshot();
            // The pair is written together: a reader never sees one without the other.
            const QString expected = facts->pin.isNull() ? QString() : QStringLiteral("app") + facts->pin;
            if (facts->appPin != expected) {
                ++torn;
            }
        }
    });
    auto writer = [&holder](auto change) {
        return std::thread([&holder, change] {
            for (int i = 1; i <= kRounds; ++i) {
                holder.update([&](SessionFacts& facts) { change(facts, i); });
            }
        });
    };
    std::vector<std::thread> writers;
    writers.push_back(writer([](SessionFacts& facts, int i) {
        facts.pin = QString::number(i);
        facts.appPin = QStringLiteral("app") + facts.pin;
    }));
    writers.push_back(writer([](SessionFacts& facts, int i) { facts.shopId = QString::number(i); }));
    for (auto& thread : writers) {
        thread.join();
    }
    stop = true;
    reader.join();

    const std::shared_ptr<const SessionFacts> last = holder.snapshot();
    EXPECT_EQ(last->pin, QString::number(kRounds));
    EXPECT_EQ(last->shopId, QString::number(kRounds));
    EXPECT_EQ(torn.load(), 0);

    holder.update([](SessionFacts& facts) { facts = SessionFacts(); });
    EXPECT_EQ(last->pin, QString::number(kRounds));
    EXPECT_TRUE(holder.snapshot()->pin.isNull());
}

TEST(SessionFactsTest, ServiceAddressesAreOnlyThoseOfTheSevenKinds) {
    SessionFacts facts;
    facts.servers[0] = QStringLiteral("http://report.qw.test");
    EXPECT_EQ(facts.httpServerIp(0), QStringLiteral("http://report.qw.test"));
    for (int kind : {-1, 1, 7, 100}) {
        EXPECT_EQ(facts.httpServerIp(kind), std::nullopt) << kind;
    }
    EXPECT_EQ(facts.aidText(), QStringLiteral(""));
    EXPECT_FALSE(facts.aidText().isNull());
}

} // namespace
