#pragma once

#include "request/RequestBase.h"

#include <functional>

// The plugins the agent may use, and the current value of a statistics plugin.

class HttpGetPlugin : public RequestBase {
public:
    HttpGetPlugin() : RequestBase(QStringLiteral("HttpGetPlugin")) {}
    // Success gets the whole reply; its "data" holds the plugins.
    static std::shared_ptr<HttpGetPlugin> requestWithSuccecc(const RequestContext& context, Success succecc,
                                                             Failure didFailed);
};

// Asks a statistics plugin's own address for its value: a plain GET whose
// reply body is the value text, whatever the status. The address comes from
// the plugin list, so it is fetched as an address from outside (HttpRequest::
// fromOutside: http and https only, every redirect judged, a host of this
// machine or its network only where the endpoints name it) and the reply is
// capped.
class HttpPluginData {
public:
    static constexpr qint64 kMaxReplyBytes = 64 * 1024;

    // Either callback may be empty; both run on the main thread, and neither once the context's session
    // ended.
    static void requestWithUrl(const RequestContext& context, const QString& url, const QString& param,
                               std::function<void(const QString&)> didSuccecc,
                               std::function<void()> didFailed);
    // The address asked: url, "?", then "pin", "appid", "aid" and "types".
    static QString realUrl(const SessionFacts& facts, const QString& url, const QString& param);
};
