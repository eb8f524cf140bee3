#pragma once

#include <QString>

#include <functional>

namespace testsupport {

// Runs the main loop until the predicate holds or the time runs out; answers the predicate.
bool waitUntil(const std::function<bool()>& predicate, int timeoutMs = 5000);

// Lets the work already queued run out: the socket queue's, then the main loop's (with what that work
// posted to it), twice over so that a hop from one to the other and back lands too. Work that waits for
// a timer or for bytes from a peer is not covered: wait for its condition instead. Answers false when the
// queues do not drain in time.
[[nodiscard]] bool drainQueues(int timeoutMs = 5000);

// A folder under the build tree for files a test leaves for a reviewer (screenshots).
QString artifactDir();

// Writes a mono 16-bit PCM WAV file of silence, of the given length at 8 kHz; answers false when it cannot.
[[nodiscard]] bool writeSilentWav(const QString& path, int milliseconds);

} // namespace testsupport
