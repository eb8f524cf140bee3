#pragma once

#include <QString>

// The addresses of the environments the app can run against: one table for
// the whole process, read by the endpoint providers and the HTTP-DNS
// resolver. The defaults are the local platform's loopback addresses; an
// endpoints file read at start-up overrides any of them. Base addresses are
// a scheme, a host and an optional port, without a trailing slash. The hosts
// the table in force names (and those of the file's "hosts" section) are the
// app's own: only they may serve an address from outside on loopback or a
// private network (PeerAddress).
struct Endpoints {
    // Production. The login-token service is the application service, the
    // jump service is the account service and plugins share the shop service.
    struct Online {
        QString locate;
        QString report;  // service kind 0
        QString goods;   // 1
        QString log;     // 2
        QString account; // 3
        QString plugin;  // 4 and 6
        QString app;     // 5
    };
    // Test. The log service (kind 2) is production's.
    struct Test {
        QString loginToken;
        QString locate;
        QString jump;
        QString messageServer; // "ip:port"
        QString report;
        QString goods;
        QString account;
        QString plugin;
        QString app;
    };

    Online online;
    Test test;
    // A list entry naming only this host stands for the saved primary address.
    QString placeholderHost;
    // The HTTP-DNS service: where to send ("ip" or "ip:port") and the host name it answers to.
    QString httpDnsIp;
    QString httpDnsHost;

    static Endpoints defaults();
    // The table in force. Callable from any thread.
    static Endpoints current();
    // Reads an endpoints file and lays what it names over the defaults. The
    // file is a JSON object with the sections "online" and "test" (keys named
    // as the fields above: "locate", "report", ..., "loginToken",
    // "messageServer"), "placeholderHost", and "httpDns" with "ip" and
    // "host"; any key may be left out, none may be unknown. Answers "" on
    // success, otherwise the reason, and then the table stays as it was.
    static QString load(const QString& path);
    // Back to the defaults.
    static void reset();
};
