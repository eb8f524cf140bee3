/*
 * Builds a request's context, putting default facts in place of null ones.
 */
#include "request/RequestContext.h"

RequestContext::RequestContext(std::shared_ptr<const SessionFacts> facts, std::shared_ptr<SessionScope> scope)
    : facts_(facts ? std::move(facts) : std::make_shared<const SessionFacts>()), scope_(std::move(scope)) {}
