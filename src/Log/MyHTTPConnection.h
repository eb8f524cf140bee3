#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QMap>
#include <QString>

class QWCDDBManager;

// The console's HTTP server and its routing. Requests are answered on the
// main thread, where the server lives, one at a time. GET and HEAD are
// routed alike (HEAD without the body); other methods get 405, and a request
// without the right "token" gets 403 whatever it asks for. Each connection
// carries one request and is closed after its answer.
class MyHTTPConnection : public QAbstractHttpServer {
public:
    // What one request gets.
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray mimeType = "text/html; charset=utf-8";
        // The process ends once this answer has been sent.
        bool quitAfter = false;
    };
    using Parameters = QMap<QString, QString>;

    explicit MyHTTPConnection(QString token, QObject* parent = nullptr);

    // Set-up before the first server starts; there is none to do.
    static void initConnection() {}
    QString token() const { return token_; }
    // Listens behind a ConsoleGuard (never directly: the server would read any
    // request whole); the bound port, or 0.
    quint16 listenGuarded(const QHostAddress& address, quint16 port);

    // The answer to a GET of the URI (path and query, as the request line has it).
    Answer route(const QByteArray& uri);

    // The query's parameters: split at "&", each piece at "=", names and values
    // percent-decoded with "+" as a blank; pieces without "=" are skipped, a later
    // piece replaces an earlier one.
    static Parameters parseQuery(const QString& query);
    // The leading decimal integer of a text, like "12abc" gives 12; 0 when it has none.
    static int leadingInteger(const QString& text);
    // A host name or IPv4 address with an optional port from 1 to 65535.
    static bool isServerAddress(const QString& address);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    Answer dealDynamicUri(const Parameters& parameters);
    Answer page(const QString& html) const;
    Answer notFound() const;
    QString GetRootDynomicHTML() const;
    Answer captureScreen();
    QString getLog(const Parameters& parameters);
    QString clearLog();
    QString serverConfig(const QString& error = {}, const QString* typedAddress = nullptr);
    Answer submitServer(const Parameters& parameters);
    QString inspector();
    // An address of the console's own, carrying the token.
    QString link(const QString& function) const;

    QString token_;
    // The log lines and the server setting the pages show and change; it lives as long as the process.
    QWCDDBManager& logStore_;
};
