#pragma once

#include "protocol/SessionFacts.h"
#include "request/RequestBase.h"

#include <functional>
#include <memory>

namespace testsupport {

// Session facts a test hands the HTTP requests, as the session core does, for
// as long as it lives; the requests read empty facts again afterwards.
class RequestFacts {
public:
    RequestFacts() {
        RequestBase::setSessionFacts([holder = holder_] { return holder->snapshot(); });
    }
    ~RequestFacts() { RequestBase::setSessionFacts(nullptr); }
    RequestFacts(const RequestFacts&) = delete;
    RequestFacts& operator=(const RequestFacts&) = delete;

    void set(const std::function<void(SessionFacts&)>& change) { holder_->update(change); }
    // Every service kind, the login-token service and the locate host at one base address.
    void setAllServers(const QString& baseUrl) {
        set([&baseUrl](SessionFacts& facts) {
            facts.servers.fill(baseUrl);
            facts.loginTokenSer = baseUrl;
            facts.trackerHost = baseUrl;
        });
    }
    std::shared_ptr<const SessionFacts> snapshot() const { return holder_->snapshot(); }

private:
    std::shared_ptr<SessionFactsHolder> holder_ = std::make_shared<SessionFactsHolder>();
};

} // namespace testsupport
