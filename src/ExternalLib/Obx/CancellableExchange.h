#pragma once

#include "platform/net/HttpClient.h"

#include <atomic>
#include <memory>
#include <mutex>

// One exchange of a transfer with the storage or a picture host, which whoever started the transfer may
// cancel from any thread, before the exchange starts or while it runs. Once cancel() has returned it reports
// nothing more (no progress, no end) and no report of it is running on any thread, so what it reports to may
// go from then on; cancelled before it starts, it never starts. A report runs to its end first: cancel() on
// another thread waits for one running on the main thread, so its caller holds nothing a report waits for.
class CancellableExchange {
public:
    CancellableExchange();

    // Starts the request with the process's HTTP client; its progress reports and its completion run on
    // the main thread until it is cancelled. Once.
    void start(HttpRequest request, HttpClient::Completion completion);
    void cancel();
    bool cancelled() const;

private:
    // Shared with the reports, which may outlive the exchange's owner by a moment.
    struct State {
        // Held while a report runs and while the exchange is cancelled, so that a report that began ends
        // before cancel() returns. Recursive: a report may cancel its own exchange.
        std::recursive_mutex reporting;
        std::atomic<bool> cancelled = false;
        std::atomic<HttpClient::Id> id = 0;
    };

    // The process's HTTP client, which runs the exchange.
    HttpClient& http_;
    const std::shared_ptr<State> state_;
};
