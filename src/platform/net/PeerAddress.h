#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Whether an address that came from outside (a peer's message, a page, a service's reply) may be
// fetched: over http or https only, from a public host, or from a host on loopback or a private network
// (RFC 1918, link-local, IPv6 unique-local) only where the app's own endpoints name that host and port.
// Without the last rule, anyone who can send the agent a picture could make the app ask the services of
// the agent's own machine or network (its diagnostics console, a router's page) on the agent's behalf.
// A host is judged by its text: a literal address, or "localhost"; a name is not resolved here.
// Callable from any thread.
class PeerAddress {
public:
    static bool mayFetch(const QUrl& url);
    // Whether the host, a literal address or "localhost" (and names under it), is on loopback or a
    // private network.
    static bool isPrivateHost(const QString& host);
    // The hosts the app was told to use, each "host", "host:port" or a base address
    // ("http://host:port"); a host named without a port stands for the default ports of http and https.
    // Replaces the hosts named before.
    static void setNamedHosts(const QStringList& hosts);
};
