#pragma once

#include "ControlService.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QNetworkAccessManager;

// Sends command words to a running local platform's control service, found
// through the control file in the platform's folder. Asynchronous: the answer
// arrives as a callback on the caller's thread, which must run an event loop.
class ControlClient {
public:
    using Result = ControlService::Result;

    ControlClient();
    ~ControlClient();

    // Reads control.json from the folder; "" on success, otherwise the reason.
    [[nodiscard]] QString open(const QString& folder);
    // Talks to a service at this port with this token (tests set a wrong one on purpose).
    void setTarget(quint16 port, const QString& token);

    // Sends the words; the callback gets the service's answer, or why it could not be asked.
    void send(const QStringList& words, std::function<void(const Result&)> done);

private:
    std::unique_ptr<QNetworkAccessManager> network_;
    quint16 port_ = 0;
    QString token_;
};
