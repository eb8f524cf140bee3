#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>

// Whether the network can be used, as the session core asks for it. Over
// QNetworkInformation: the network counts as reachable when the backend says
// Online or Site, when no backend loads, when it says Unknown, or when every
// configured endpoint is on loopback (a loopback-only machine is reported as
// Disconnected by some backends). The setting kForceReachableKey forces it.
// Tests install a fake through setInstance().
class Reachability {
public:
    // Status codes: 0 not reachable, -1 unknown, 2 Wi-Fi (any wired or wireless
    // LAN), 1 cellular.
    static constexpr int kNotReachable = 0;
    static constexpr int kUnknown = -1;
    static constexpr int kViaWWAN = 1;
    static constexpr int kViaWiFi = 2;
    static constexpr const char* kForceReachableKey = "ForceReachable";

    // The backend's view of the network, without Qt's types.
    enum class Backend { None, Unknown, Disconnected, Local, Site, Online };

    virtual ~Reachability() = default;

    // The installed monitor, or the process-wide system one.
    static Reachability& shared();
    // Installs a monitor (nullptr restores the system one). The caller keeps ownership.
    static void setInstance(Reachability* reachability);

    virtual int currentReachabilityStatus() const;
    // The cellular generation code: 0 4G, 1 3G, 3 2G. Desktops report 0.
    virtual int cellularGeneration() const;
    // Answers the current status once, on the main thread.
    virtual void queryStatus(std::function<void(int status)> completion);
    // Loads the backend so that later statuses are current.
    virtual void startNotifier();

    // The hosts of the configured endpoints ("host", "host:port" or addresses).
    void setEndpointHosts(const QStringList& hosts);
    bool endpointsOnLoopback() const;

    // The rule, for tests: whether that backend view counts as reachable.
    static bool counts(Backend backend, bool endpointsOnLoopback, bool forced);

protected:
    mutable QMutex mutex_;
    QStringList hosts_;
};
