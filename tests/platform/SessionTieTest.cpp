#include "platform/dispatch/SessionTie.h"
#include "platform/dispatch/SessionScope.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace {

// A piece of work tied to its session's end, and what became of it.
struct Work {
    std::shared_ptr<SessionScope> scope = std::make_shared<SessionScope>(QStringLiteral("agent"));
    std::optional<SessionTie> tie;
    int stops = 0;
    std::optional<bool> told; // what its release answered (whether what it brings is to be told)

    void start() { tie.emplace(scope); }
    void knowTheStop() {
        tie->stopWith([this] { ++stops; });
    }
    void answer() { told = tie->release(); }
};

// One piece of work's life around its session's end: what happens to its tie before and after it.
struct Life {
    const char* what;
    std::function<void(Work&)> before;
    std::function<void(Work&)> after;
    std::size_t waitingAtTheEnd; // stops the session holds when it ends
    int stops;                   // how often the work's stop ran
    std::optional<bool> told;
};

TEST(SessionTie, ItsStopRunsOnceAtItsSessionsEndUnlessItsWorkEndedFirst) {
    const auto none = [](Work&) {};
    const Life lives[] = {
        {"answered before the end",
         [](Work& w) {
             w.start();
             w.knowTheStop();
             w.answer();
         },
         none, 0, 0, true},
        {"answered before its stop was known",
         [](Work& w) {
             w.start();
             w.answer();
             w.knowTheStop();
         },
         none, 0, 0, true},
        {"dropped unanswered before the end",
         [](Work& w) {
             w.start();
             w.knowTheStop();
             w.tie.reset();
         },
         none, 0, 0, std::nullopt},
        {"under way at the end, answered after it",
         [](Work& w) {
             w.start();
             w.knowTheStop();
         },
         [](Work& w) { w.answer(); }, 1, 1, false},
        {"the end came while it started", [](Work& w) { w.start(); },
         [](Work& w) {
             w.knowTheStop();
             w.answer();
         },
         1, 1, false},
        {"started after the end", none,
         [](Work& w) {
             w.start();
             w.knowTheStop();
             w.answer();
         },
         0, 1, false},
        {"moved to its completion, which was answered",
         [](Work& w) {
             w.start();
             w.knowTheStop();
             SessionTie completion(std::move(*w.tie));
             w.tie.reset();
             w.told = completion.release();
         },
         none, 0, 0, true},
        {"another tie moved over it before its answer",
         [](Work& w) {
             w.start();
             w.knowTheStop();
             *w.tie = SessionTie(w.scope);
         },
         none, 1, 0, std::nullopt},
        {"of no session",
         [](Work& w) {
             w.tie.emplace(nullptr);
             w.knowTheStop();
             w.answer();
         },
         none, 0, 0, true},
    };
    for (const Life& life : lives) {
        SCOPED_TRACE(life.what);
        Work work;
        life.before(work);
        EXPECT_EQ(work.scope->waiting(), life.waitingAtTheEnd);
        work.scope->finish();
        life.after(work);
        EXPECT_EQ(work.stops, life.stops);
        EXPECT_EQ(work.told, life.told);
        work.tie.reset();
        EXPECT_EQ(work.scope->waiting(), 0u);
    }
}

// Its stop may end the work, which releases its tie from inside that stop.
TEST(SessionTie, AStopThatReleasesItsOwnTieEndsOnce) {
    const auto scope = std::make_shared<SessionScope>(QStringLiteral("agent"));
    auto tie = std::make_shared<SessionTie>(scope);
    int stops = 0;
    std::optional<bool> told;
    tie->stopWith([&] {
        ++stops;
        told = tie->release();
    });
    scope->finish();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(told, false);
    tie.reset();
    EXPECT_EQ(scope->waiting(), 0u);
}

} // namespace
