#pragma once

#include "protocol/SessionFacts.h"
#include "request/RequestContext.h"

#include <functional>
#include <memory>

namespace testsupport {

// Session facts a test hands the HTTP requests: its own, which it passes to the requests it makes
// (`facts.context()`, with no session's scope), or a session's (its facts()), which that session's parts
// and presenters hand the requests they make.
class RequestFacts {
public:
    RequestFacts() : own_(std::make_shared<SessionFactsHolder>()), holder_(own_.get()) {}
    explicit RequestFacts(SessionFactsHolder& sessions) : holder_(&sessions) {}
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
    // A request's context with these facts, ended by no session.
    RequestContext context() const { return RequestContext(snapshot()); }

private:
    std::shared_ptr<SessionFactsHolder> own_;
    SessionFactsHolder* holder_;
};

} // namespace testsupport
