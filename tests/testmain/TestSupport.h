#pragma once

#include <QString>

#include <functional>

namespace testsupport {

// How long the waits below wait unless told: what they wait for comes at once on a quiet machine, so the
// time only says when to give up, and it leaves room for a machine busy with other work.
constexpr int kWaitMs = 30000;

// Runs the main loop until the predicate holds or the time runs out; answers the predicate.
bool waitUntil(const std::function<bool()>& predicate, int timeoutMs = kWaitMs);

// Runs the block on the socket queue and waits, running the main loop, until it has run; answers whether it
// ran in time. A block that has not started when the time runs out never runs, and one that has started is
// waited for to its end: a block may use what its caller holds on the stack, however late it comes.
[[nodiscard]] bool runOnSocketQueue(std::function<void()> block, int timeoutMs = kWaitMs);
// The same while the main thread handles no events, as when it is busy with work of its own: what the block
// posts to the main thread waits until the main loop runs again.
[[nodiscard]] bool runOnSocketQueueWhileMainIsBusy(std::function<void()> block, int timeoutMs = kWaitMs);
// The same for a block posted to the main queue behind what is queued there, run by the waiting main loop.
[[nodiscard]] bool runOnMainQueue(std::function<void()> block, int timeoutMs = kWaitMs);

// Lets the work already queued run out: the socket queue's, then the main loop's (with what that work
// posted to it), twice over so that a hop from one to the other and back lands too. Work that waits for
// a timer or for bytes from a peer is not covered: wait for its condition instead. Answers false when the
// queues do not drain in time.
[[nodiscard]] bool drainQueues(int timeoutMs = kWaitMs);
// Lets the links the test ended close before it removes what they use: drainQueues, then waits (running the
// main loop, since a peer on the main thread needs its turns to read the end and close too) until every
// connection that is closing has closed. Until then its closing runs on the socket queue with a timer on
// the clock the test installed. Answers false when that does not happen in time.
[[nodiscard]] bool drainLinks(int timeoutMs = kWaitMs);

// A folder under the build tree for files a test leaves for a reviewer (screenshots).
QString artifactDir();

// Writes a mono 16-bit PCM WAV file of silence, of the given length at 8 kHz; answers false when it cannot.
[[nodiscard]] bool writeSilentWav(const QString& path, int milliseconds);

} // namespace testsupport
