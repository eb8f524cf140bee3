#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// Whether an address that came from outside (a peer's message, a page, a service's reply) may be
// fetched: over http or https only, from a public host, or from a host on loopback or a private network
// (RFC 1918, the shared address space, link-local, IPv6 unique-local) only where the app's own endpoints
// name that host and port.
// Without the last rule, anyone who can send the agent a picture could make the app ask the services of
// the agent's own machine or network (its diagnostics console, a router's page) on the agent's behalf.
// mayFetch judges a host by its text: a literal address, or "localhost". Any other name may stand for
// an address here (the machine's own name, a public name with a private record, a name that answers
// differently the next time it is asked), so it is judged again by the addresses it is found at
// (mayConnect), and the fetch connects to the address so judged, never to the name (HttpClient).
// Callable from any thread.
class PeerAddress {
public:
    static bool mayFetch(const QUrl& url);
    // Whether the host is a name that must be looked up before it can be judged: not a literal
    // address, not "localhost", and not a host the endpoints name with this port (one of the app's
    // own, fetched by its name).
    static bool needsLookup(const QUrl& url);
    // Whether the address, whose host was found at these addresses, may be fetched: each of them
    // judged as mayFetch judges a literal address in its place. False for none.
    static bool mayConnect(const QUrl& url, const QList<QHostAddress>& addresses);
    // Whether the host, a literal address or "localhost" (and names under it), is on loopback or a
    // private network.
    static bool isPrivateHost(const QString& host);
    // The hosts the app was told to use, each "host", "host:port" or a base address
    // ("http://host:port"); a host named without a port stands for the default ports of http and https.
    // Replaces the hosts named before.
    static void setNamedHosts(const QStringList& hosts);
};
