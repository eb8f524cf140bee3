#pragma once

#include <QString>

#include <functional>

namespace testsupport {

// Runs the main loop until the predicate holds or the time runs out; answers the predicate.
bool waitUntil(const std::function<bool()>& predicate, int timeoutMs = 5000);

// Runs the main loop for the given time.
void spin(int ms);

// A folder under the build tree for files a test leaves for a reviewer (screenshots).
QString artifactDir();

} // namespace testsupport
