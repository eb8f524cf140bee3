/*
 * Turns command words into simulated customer messages and server or storage faults. A POST passes
 * the token check, its JSON words become a string list, and one dispatcher hands them to the
 * handler for that command, whose result goes back as JSON. Tests can skip HTTP and call the
 * dispatcher or the send method directly. Customer simulators are made on first use and kept, and
 * all of them draw message numbers from one shared counter. Listening must come before the control
 * file is written, since it sets the port and token that the file holds.
 */
#include "ControlService.h"

#include "CustomerSimulator.h"
#include "DemoData.h"
#include "MessageServer.h"
#include "ObjectStorage.h"
#include "SimulatorMedia.h"

#include "platform/log/Log.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTimer>

#include <nettle/memops.h>

namespace {

constexpr int kMaxBurst = 100000;
constexpr int kMaxRate = 10000;

ControlService::Result refused(const QString& text) {
    return {false, text};
}

// A whole number in [low, high], or nothing.
std::optional<int> number(const QString& word, int low, int high) {
    // toInt fails on an empty word, so a missing argument read with value() gives nothing here,
    // just like text or a number out of range.
    bool ok = false;
    const int value = word.toInt(&ok);
    if (!ok || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// Exact lower-case words only; anything else gives nothing, and the caller refuses the command.
std::optional<bool> onOff(const QString& word) {
    if (word == u"on") {
        return true;
    }
    if (word == u"off") {
        return false;
    }
    return std::nullopt;
}

// Compares in time that depends on the lengths only, not on where the texts differ.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    // The sizes must match first, because memeql_sec takes a single length and would read past the
    // shorter text otherwise.
    return a.size() == b.size() && memeql_sec(a.constData(), b.constData(), size_t(a.size())) != 0;
}

// Header names are matched without regard to case, as HTTP requires. The first match wins, and an
// absent header gives an empty value, which can never equal the expected "Bearer ..." text.
QByteArray header(const QHttpServerRequest& request, const QByteArray& name) {
    for (const auto& [key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

// A message to an agent who is not signed in waits for his next sign-in; the answer says so.
QString reachText(const MessageServer& server, const QString& agent) {
    // One signed-in connection of this agent is enough; the empty text then adds nothing to the
    // command's answer.
    for (MessageServerConnection* connection : server.connections()) {
        if (connection->signedIn() && connection->pin() == agent) {
            return QString();
        }
    }
    return QStringLiteral(" (%1 is not signed in: it is kept for his next sign-in)").arg(agent);
}

// The body has the same two fields whatever the status, and ControlClient relies on "ok" being
// there to tell an answer from a failed transfer.
QHttpServerResponse reply(const ControlService::Result& result, QHttpServerResponse::StatusCode status) {
    return QHttpServerResponse(
        QJsonObject{{QStringLiteral("ok"), result.ok}, {QStringLiteral("text"), result.text}}, status);
}

} // namespace

ControlService::ControlService(MessageServer& server, ObjectStorage& storage, const SimulatorMedia& media,
                               QString agentPin, QObject* parent)
    : QObject(parent), server_(server), storage_(storage), media_(media), agentPin_(std::move(agentPin)),
      // Numbers from the clock, so a platform started again does not reuse those an agent has stored.
      nextMid_(QDateTime::currentMSecsSinceEpoch()) {}

ControlService::~ControlService() = default;

bool ControlService::listen(quint16 port) {
    // 32 bytes are filled as eight 32-bit words from the system generator and written as 64 hex
    // digits, so the token is plain ASCII and fits a header and JSON unchanged. Each call to
    // listen makes a new token, so a control file written earlier no longer matches.
    QByteArray random(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(random.data()),
                                         reinterpret_cast<quint32*>(random.data() + random.size()));
    token_ = QString::fromLatin1(random.toHex());
    http_ = std::make_unique<QHttpServer>();
    http_->route(QStringLiteral("/command"), QHttpServerRequest::Method::Post,
                 [this](const QHttpServerRequest& request) {
                     // The token is checked before the body is parsed, so a request without it
                     // never reaches a command.
                     if (!tokenMatches(request)) {
                         Log::info(QStringLiteral("control: refused a request without the right token"));
                         return reply({false, QStringLiteral("wrong or missing token")},
                                      QHttpServerResponse::StatusCode::Unauthorized);
                     }
                     const QJsonValue words =
                         QJsonDocument::fromJson(request.body()).object().value(u"words");
                     if (!words.isArray()) {
                         return reply({false, QStringLiteral("the request names no command words")},
                                      QHttpServerResponse::StatusCode::BadRequest);
                     }
                     QStringList list;
                     // A word that is not a JSON string becomes an empty one instead of being
                     // dropped, so the words after it keep their positions.
                     for (const QJsonValue& word : words.toArray()) {
                         list.append(word.toString());
                     }
                     const Result result = run(list);
                     // A refused command answers 400 with the reason in the body; 401 is kept for
                     // the token alone.
                     return reply(result, result.ok ? QHttpServerResponse::StatusCode::Ok
                                                    : QHttpServerResponse::StatusCode::BadRequest);
                 });
    // The port actually bound is stored, which matters when 0 was asked for; 0 here means that
    // listening failed.
    port_ = http_->listen(QHostAddress::LocalHost, port);
    return port_ != 0;
}

quint16 ControlService::port() const {
    return port_;
}

// Needs a successful listen first: before it the port is 0 and the token empty, and
// ControlClient::open rejects such a file.
bool ControlService::writeControlFile(const QString& folder) const {
    const QJsonObject control{{QStringLiteral("port"), int(port_)}, {QStringLiteral("token"), token_}};
    // QSaveFile writes to a temporary file and puts it in place on commit, so a client reads
    // either the old file or the complete new one.
    QSaveFile file(QDir(folder).filePath(QLatin1String(kControlFile)));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The permissions are narrowed before the token is written, so the token is not put into a
    // file with wider access.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(control).toJson());
    // An earlier write error also shows up here, since commit then fails; that is why the result
    // of write is not looked at.
    return file.commit();
}

bool ControlService::tokenMatches(const QHttpServerRequest& request) const {
    const QByteArray expected = "Bearer " + token_.toLatin1();
    // Until listen has run the token is empty and the expected text would be a bare "Bearer "; the
    // first test refuses every request in that state.
    return !token_.isEmpty() && sameBytes(header(request, "Authorization"), expected);
}

QString ControlService::usage() {
    return QStringLiteral(
        "commands:\n"
        "  send CUSTOMER KIND [TEXT]          one message; KIND is text, face, bigface, picture, voice,\n"
        "                                     goods (a goods link), product (words about goods) or order\n"
        "                                     (words about one of the customer's orders)\n"
        "  customers                          the demo shop's customers\n"
        "  burst CUSTOMER COUNT RATE [KIND]   COUNT messages at RATE per second (text unless KIND is named)\n"
        "  deliver-twice on|off               write every line to the agent twice\n"
        "  withhold-acks on|off               leave the agent's messages unacknowledged\n"
        "  drop-link                          close every agent's link now\n"
        "  refuse-sign-in CODE                refuse every sign-in with this code (0: accept again)\n"
        "  storage refuse [STATUS]            object storage answers with this HTTP status (503)\n"
        "  storage delay MS                   object storage answers after MS milliseconds\n"
        "  storage hang                       object storage never answers\n"
        "  storage off                        object storage works again\n");
}

// An empty list is allowed: value(0) then gives an empty command and mid(1) no arguments. A
// handler gets the words after the command, so its args[0] is the second word typed.
ControlService::Result ControlService::run(const QStringList& words) {
    const QString command = words.value(0);
    const QStringList args = words.mid(1);
    if (command == u"send") {
        return sendCommand(args);
    }
    if (command == u"burst") {
        return burstCommand(args);
    }
    if (command == u"deliver-twice") {
        return switchCommand(args, &ControlService::setDeliverTwice, "delivering twice");
    }
    if (command == u"withhold-acks") {
        return switchCommand(args, &ControlService::setWithholdAcks, "withholding acknowledgements");
    }
    // With stray arguments the condition fails and the command falls through to the refusal at the
    // end; "customers" works the same way.
    if (command == u"drop-link" && args.isEmpty()) {
        // The list is taken once before any link is closed, so the loop and the count in the
        // answer both use the links as they were at that moment.
        const auto connections = server_.connections();
        for (MessageServerConnection* connection : connections) {
            connection->close();
        }
        return {true, QStringLiteral("dropped %1 link(s)").arg(connections.size())};
    }
    if (command == u"refuse-sign-in") {
        return refuseSignIn(args);
    }
    if (command == u"storage") {
        return storageCommand(args);
    }
    if (command == u"customers" && args.isEmpty()) {
        QStringList lines;
        for (const QJsonValue& customer : DemoData::data().value(QStringLiteral("customers")).toArray()) {
            lines.append(QStringLiteral("%1 (%2)").arg(customer[QStringLiteral("customer")].toString(),
                                                       customer[QStringLiteral("nickname")].toString()));
        }
        return {true, lines.join(u'\n')};
    }
    // Both show the usage, but only "help" counts as success; an empty command is reported as
    // refused.
    if (command == u"help" || command.isEmpty()) {
        return {command == u"help", usage()};
    }
    return refused(QStringLiteral("unknown command \"%1\" or wrong arguments\n%2").arg(command, usage()));
}

// The simulator is kept under the exact pin, so its count per kind runs on from one command to the
// next and the demo words keep rotating. It lives on the heap, so the returned reference stays
// valid when the hash grows.
CustomerSimulator& ControlService::customer(const QString& pin) {
    auto& simulator = customers_[pin];
    if (!simulator) {
        simulator = std::make_shared<CustomerSimulator>(server_, pin, QLatin1String(kCustomerApp), agentPin_);
        // Media addresses are read once, when the simulator is made; later changes in the media
        // object do not reach customers that already exist.
        simulator->setMedia(media_.pictureUrl(), media_.voiceUrl(), media_.voiceSeconds());
    }
    return *simulator;
}

// Asked afresh for each message, so customers follow a change of the agent on duty, even in the
// middle of a burst.
QString ControlService::agent() const {
    const QString onDuty = server_.agentOnDuty();
    return onDuty.isEmpty() ? agentPin_ : onDuty;
}

qint64 ControlService::send(const QString& customerPin, const QString& kind, const QString& text) {
    CustomerSimulator& simulator = customer(customerPin);
    // A kept simulator may still hold the agent of its last message, so the pin is set again
    // before each one.
    simulator.setAgentPin(agent());
    const auto [type, content] = simulator.body(kind, text);
    // An empty type marks an unknown kind; returning before the counter moves means that no server
    // number is used up.
    if (type.isEmpty()) {
        return 0;
    }
    const qint64 mid = nextMid_++;
    simulator.write(mid, type, content);
    // Emitted after the write, so a listener hears of the message only once it has been handed to
    // the server.
    emit sent(customerPin, kind, mid);
    return mid;
}

// TEXT is a single word of the list, so a text with spaces must arrive as one element; a fourth
// word after CUSTOMER, KIND and TEXT is refused.
ControlService::Result ControlService::sendCommand(const QStringList& args) {
    if (args.size() < 2 || args.size() > 3 || args[0].isEmpty()) {
        return refused(QStringLiteral("send needs CUSTOMER KIND [TEXT]"));
    }
    if (!CustomerSimulator::kinds().contains(args[1])) {
        return refused(QStringLiteral("unknown kind \"%1\"; one of %2")
                           .arg(args[1], CustomerSimulator::kinds().join(QStringLiteral(", "))));
    }
    // The kind was checked above, so the number is not 0 here. Without TEXT an empty string is
    // passed, and the simulator picks demo words.
    const qint64 mid = send(args[0], args[1], args.value(2));
    const QString to = agent();
    return {true, QStringLiteral("%1 wrote %2 to %3 (server number %4)").arg(args[0], args[1], to).arg(mid) +
                      reachText(server_, to)};
}

// Only starts the burst: the answer comes back after the first messages, and the rest follow from
// a timer on the event loop. Each call has its own timer and counters, so several bursts can run
// side by side.
ControlService::Result ControlService::burstCommand(const QStringList& args) {
    const std::optional<int> count = number(args.value(1), 1, kMaxBurst);
    const std::optional<int> rate = number(args.value(2), 1, kMaxRate);
    const QString kind = args.value(3, QStringLiteral("text"));
    if (args.size() < 3 || args.size() > 4 || args[0].isEmpty() || !count || !rate) {
        return refused(QStringLiteral("burst needs CUSTOMER COUNT RATE [KIND]; COUNT 1 to %1, RATE 1 to %2")
                           .arg(kMaxBurst)
                           .arg(kMaxRate));
    }
    if (!CustomerSimulator::kinds().contains(kind)) {
        return refused(QStringLiteral("unknown kind \"%1\"").arg(kind));
    }
    // Each tick sends what is due by then, so the rate holds however late the ticks come.
    auto* timer = new QTimer(this);
    // Whole milliseconds: a rate of 3 gives 333, and a rate of 5000 gives 0, which is raised to 1,
    // so that each tick then sends about five messages.
    timer->setInterval(qMax(1, 1000 / *rate));
    // The lambda is copied into the connection and also called directly below; shared pointers
    // make both copies use one clock and one count.
    auto clock = std::make_shared<QElapsedTimer>();
    auto sentSoFar = std::make_shared<int>(0);
    const QString pin = args[0];
    auto tick = [this, timer, clock, sentSoFar, pin, kind, count = *count, rate = *rate] {
        // The 1 makes the first message due at once. At 50 per second, 100 ms after the start, 1 +
        // 100 * 50 / 1000 = 6 messages are due in total; a late tick catches up by sending the
        // difference. The cap keeps the last tick from going past the count.
        const qint64 due = qMin<qint64>(count, 1 + clock->elapsed() * rate / 1000);
        for (; *sentSoFar < due; ++*sentSoFar) {
            // Texts are numbered from 1, so a gap, a repeat or a wrong order can be seen in the
            // chat; other kinds get the simulator's own content.
            const QString text = kind == u"text" ? QStringLiteral("第%1条").arg(*sentSoFar + 1) : QString();
            send(pin, kind, text);
        }
        if (*sentSoFar >= count) {
            timer->stop();
            timer->deleteLater();
            Log::info(QStringLiteral("control: burst of %1 from %2 done").arg(count).arg(pin));
        }
    };
    connect(timer, &QTimer::timeout, this, tick);
    clock->start();
    timer->start();
    // Called after both starts: elapsed() needs a started clock, and a burst of one message
    // finishes inside this call, where stop() must meet a running timer. Started afterwards, the
    // timer would fire again.
    tick();
    return {true,
            QStringLiteral("burst of %1 from %2 at %3 per second started").arg(*count).arg(pin).arg(*rate)};
}

// Shared by the on/off commands: it checks for exactly one argument, calls the given setter on
// this object, and builds the answer from the label.
ControlService::Result ControlService::switchCommand(const QStringList& args,
                                                     void (ControlService::*apply)(bool), const char* what) {
    const std::optional<bool> on = args.size() == 1 ? onOff(args[0]) : std::nullopt;
    if (!on) {
        return refused(QStringLiteral("say on or off"));
    }
    (this->*apply)(*on);
    return {true, QStringLiteral("%1 %2").arg(QLatin1String(what), *on ? u"on" : u"off")};
}

void ControlService::setDeliverTwice(bool on) {
    server_.setDeliverTwice(on);
}

void ControlService::setWithholdAcks(bool on) {
    // Only the replies to "chat_message" are held back, so other requests of the agent are not
    // touched by this switch.
    server_.setOmitReply(QStringLiteral("chat_message"), on);
}

// 0 is in the accepted range because it is the way back to normal sign-in.
ControlService::Result ControlService::refuseSignIn(const QStringList& args) {
    const std::optional<int> code = args.size() == 1 ? number(args[0], 0, 999999) : std::nullopt;
    if (!code) {
        return refused(QStringLiteral("refuse-sign-in needs a CODE from 0 to 999999"));
    }
    server_.setSignInRefusal(*code);
    return {true, *code == 0 ? QStringLiteral("sign-in accepted again")
                             : QStringLiteral("sign-in refused with code %1").arg(*code)};
}

// Each fault command ends with one setFault or clearFault call. A bad count or value matches no
// branch to its end and reaches the shared refusal below, with the storage left as it was.
ControlService::Result ControlService::storageCommand(const QStringList& args) {
    const QString what = args.value(0);
    if (what == u"off" && args.size() == 1) {
        storage_.clearFault();
        return {true, QStringLiteral("object storage works again")};
    }
    if (what == u"hang" && args.size() == 1) {
        storage_.setFault(ObjectStorage::Fault::Hang);
        return {true, QStringLiteral("object storage never answers")};
    }
    if (what == u"refuse" && args.size() <= 2) {
        // Without STATUS the answer is 503; a given one must lie in 400 to 599, so "refuse 200" is
        // refused as a command.
        const std::optional<int> status = args.size() == 2 ? number(args[1], 400, 599) : 503;
        if (status) {
            storage_.setFault(ObjectStorage::Fault::Refuse, *status);
            return {true, QStringLiteral("object storage answers %1").arg(*status)};
        }
    }
    if (what == u"delay" && args.size() == 2) {
        if (const std::optional<int> ms = number(args[1], 1, 3600000)) {
            // The status comes before the delay in the argument list, so 503 is passed here just
            // to reach the delay.
            storage_.setFault(ObjectStorage::Fault::Delay, 503, *ms);
            return {true, QStringLiteral("object storage answers after %1 ms").arg(*ms)};
        }
    }
    return refused(QStringLiteral("storage needs refuse [STATUS 400-599], delay MS, hang or off"));
}
