/*
 * Drives the demo customers with two independent single-shot timers, one for messages and one for
 * presence changes. Each callback does its work and then restarts its own timer with a new random
 * wait, so neither runs until start() is called. Messages go out through the ControlService,
 * presence changes through DemoTransfer and a push from the MessageServer. The constructor also
 * listens to what the server receives, to print the agent's messages and to send the notices after
 * a sign-in.
 */
#include "DemoCustomers.h"

#include "ControlService.h"
#include "CustomerSimulator.h"
#include "DemoData.h"
#include "DemoShop.h"
#include "DemoTransfer.h"
#include "MessageServer.h"

#include <QJsonArray>
#include <QRandomGenerator>

#include <cstdio>
#include <iterator>
#include <utility>

namespace {

// The demo shop's customers.
QStringList demoCustomers() {
    QStringList pins;
    for (const QJsonValue& customer : DemoData::data().value(QStringLiteral("customers")).toArray()) {
        pins.append(customer[QStringLiteral("customer")].toString());
    }
    pins.removeAll(QString());
    // The list is never empty, which writeOne() and changeOnePresence() rely on when they draw an
    // index below its size. Entries without a "customer" are dropped first, and a single fallback
    // pin stands in when none is left.
    return pins.isEmpty() ? QStringList{QStringLiteral("buyer_li")} : pins;
}

// The presences a customer moves between: online, away, busy and offline.
constexpr int kPresences[] = {1, 6, 2, 0};

// Code 1 has no case of its own: it shares the default with every code not listed, so an unknown
// code prints as online.
QString presenceName(int presence) {
    switch (presence) {
    case 0:
        return QStringLiteral("离线");
    case 2:
        return QStringLiteral("忙碌");
    case 6:
        return QStringLiteral("离开");
    default:
        return QStringLiteral("在线");
    }
}

void print(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    // Flushed line by line, because stdout is buffered in blocks when it goes to a pipe or a file
    // and the lines would show up late.
    std::fflush(stdout);
}

// The upper end is left out: randomMs(3000, 9000) gives 3000 to 8999. The shortest must be below
// the longest, and the result must fit an int.
int randomMs(qint64 shortest, qint64 longest) {
    return int(QRandomGenerator::global()->bounded(shortest, longest));
}

} // namespace

DemoCustomers::DemoCustomers(ControlService& control, MessageServer& server)
    : control_(control), server_(server), customers_(demoCustomers()) {
    for (const QString& pin : customers_) {
        // Goes to DemoTransfer directly, without the broadcast that setPresence() adds. A customer
        // whose entry has no numeric "presence" starts at 0, offline.
        DemoTransfer::setPresence(pin, DemoData::customer(pin).value(QStringLiteral("presence")).toInt());
    }
    // The colleagues a chat can be handed to: the shop manager and one of after-sales at work, the other
    // away, the night shift off.
    for (const auto& [pin, presence] : {std::pair{"boss01", 1}, std::pair{"after01", 1},
                                        std::pair{"after02", 6}, std::pair{"night01", 0}}) {
        // These pins are the ones DemoShop::organisationTree() lists as colleagues, so a change of
        // name has to be made in both places.
        DemoTransfer::setPresence(QLatin1String(pin), presence);
    }
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { writeOne(); });
    presenceTimer_.setSingleShot(true);
    QObject::connect(&presenceTimer_, &QTimer::timeout, &presenceTimer_, [this] { changeOnePresence(); });
    // This class is no QObject, so timer_ serves as the context. When it is destroyed along with
    // this object, the connection ends although the server lives on, and a notice delivery still
    // waiting is dropped too.
    QObject::connect(&server_, &MessageServer::messageReceived, &timer_, [this](const QJsonObject& message) {
        if (const QString line = agentLine(message); !line.isEmpty()) {
            print(line);
        }
        // A signed-in agent finds the shop's notices; those he has already are not stored twice.
        if (message.value(QStringLiteral("type")).toString() == u"auth") {
            const QString agent = message[QStringLiteral("from")][QStringLiteral("pin")].toString();
            // The agent's pin is captured by value, since the message is only a reference and may
            // be gone when the wait ends. The notices are built at that later moment and carry its
            // time.
            QTimer::singleShot(kNoticesAfterSignInMs, &timer_, [this, agent] {
                for (const QJsonObject& notice : DemoData::notices()) {
                    server_.pushTo(agent, notice);
                }
            });
        }
    });
}

// Nothing is written or changed before the first waits pass, at least 3 seconds for a message and
// 15 for a presence. A second call sets both waits anew, because QTimer::start() restarts a
// running timer.
void DemoCustomers::start() {
    timer_.start(randomMs(kShortestMs, kLongestMs));
    presenceTimer_.start(randomMs(kPresenceShortestMs, kPresenceLongestMs));
}

void DemoCustomers::setPresence(const QString& customer, int presence) {
    DemoTransfer::setPresence(customer, presence);
    // Pushed after the presence is set, so an agent who queries it on hearing the broadcast gets
    // the new code. The sender is the server; the customer is named by "uid" in the body.
    server_.push(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("broadcast")},
        {QStringLiteral("ver"), QStringLiteral("4.1")},
        {QStringLiteral("from"), QJsonObject{{QStringLiteral("pin"), QLatin1String(DemoShop::kServerPin)},
                                             {QStringLiteral("app"), QLatin1String(DemoShop::kMateApp)}}},
        {QStringLiteral("body"),
         QJsonObject{{QStringLiteral("uid"), customer},
                     {QStringLiteral("app"), QLatin1String(ControlService::kCustomerApp)},
                     {QStringLiteral("ec"), 1},
                     {QStringLiteral("ct"), 3},
                     {QStringLiteral("inf"), presence}}},
    });
}

// Missing keys read as empty strings, so a chat or staff message without a recipient or content
// still gives a line, just with gaps in it.
QString DemoCustomers::agentLine(const QJsonObject& message) {
    const QString type = message.value(QStringLiteral("type")).toString();
    if (type != u"chat_message" && type != u"staff_message") {
        return QString();
    }
    const QString to = message[QStringLiteral("to")][QStringLiteral("pin")].toString();
    const QJsonObject body = message.value(QStringLiteral("body")).toObject();
    const QString kind = body.value(QStringLiteral("type")).toString();
    QString what;
    if (kind == u"text") {
        what = body.value(QStringLiteral("content")).toString();
    } else if (kind == u"image") {
        what = QStringLiteral("[picture] ") + body.value(QStringLiteral("url")).toString();
    } else if (kind == u"voice") {
        what = QStringLiteral("[voice clip] ") + body.value(QStringLiteral("url")).toString();
    } else if (kind == u"link") {
        what = body.value(QStringLiteral("url")).toString();
    } else {
        // A kind without a branch of its own shows as its bare name: a body of type "video" sent
        // to buyer_li prints "agent → buyer_li: [video]".
        what = QStringLiteral("[%1]").arg(kind);
    }
    // Both values go into one arg() call, which fills the places in a single pass, so a "%1" or
    // "%2" inside the agent's own text or the pin stays as it is.
    return QStringLiteral("agent → %1: %2").arg(to, what);
}

void DemoCustomers::writeOne() {
    QRandomGenerator& random = *QRandomGenerator::global();
    const QString customer = customers_.at(random.bounded(int(customers_.size())));
    // Mostly words, now and then something else.
    const QStringList& kinds = CustomerSimulator::kinds();
    // Half the draws take the first kind outright, and the other half pick from the whole list,
    // which holds the first kind again. With eight kinds the first comes up 1/2 + 1/16, or 9 times
    // in 16.
    const QString kind = random.bounded(2) == 0 ? kinds.first() : kinds.at(random.bounded(int(kinds.size())));
    const qint64 mid = control_.send(customer, kind);
    std::printf("demo: %s wrote %s to %s (server number %lld)\n", qPrintable(customer), qPrintable(kind),
                qPrintable(control_.agent()), static_cast<long long>(mid));
    std::fflush(stdout);
    // The timer is single-shot and has run out by now; without this restart no further message
    // would follow.
    timer_.start(randomMs(kShortestMs, kLongestMs));
}

void DemoCustomers::changeOnePresence() {
    QRandomGenerator& random = *QRandomGenerator::global();
    const QString customer = customers_.at(random.bounded(int(customers_.size())));
    // The draw may hit the presence the customer already has; it is broadcast and printed all the
    // same.
    const int presence = kPresences[random.bounded(int(std::size(kPresences)))];
    setPresence(customer, presence);
    print(QStringLiteral("demo: %1 is now %2").arg(customer, presenceName(presence)));
    presenceTimer_.start(randomMs(kPresenceShortestMs, kPresenceLongestMs));
}
