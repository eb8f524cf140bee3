#include "ExternalLib/Obx/CancellableExchange.h"

#include <utility>

namespace {

// The report as it runs while the exchange is not cancelled; an absent report stays absent. The flag is
// looked at and the report run under the lock cancel() takes, so that none is under way once it returned.
template <class Report, class State> Report whileGoing(Report report, const std::shared_ptr<State>& state) {
    if (!report) {
        return report;
    }
    return [state, report = std::move(report)](const auto&... values) {
        std::lock_guard lock(state->reporting);
        if (!state->cancelled) {
            report(values...);
        }
    };
}

} // namespace

CancellableExchange::CancellableExchange() : http_(HttpClient::shared()), state_(std::make_shared<State>()) {}

void CancellableExchange::start(HttpRequest request, HttpClient::Completion completion) {
    if (state_->cancelled) {
        return;
    }
    request.uploadProgress = whileGoing(std::move(request.uploadProgress), state_);
    request.downloadProgress = whileGoing(std::move(request.downloadProgress), state_);
    const HttpClient::Id id = http_.start(std::move(request), whileGoing(std::move(completion), state_));
    state_->id = id;
    // Cancelled while it started, when there was no exchange to stop yet.
    if (state_->cancelled) {
        http_.cancel(id);
    }
}

void CancellableExchange::cancel() {
    {
        std::lock_guard lock(state_->reporting);
        state_->cancelled = true;
    }
    if (const HttpClient::Id id = state_->id; id != 0) {
        http_.cancel(id);
    }
}

bool CancellableExchange::cancelled() const {
    return state_->cancelled;
}
