/*
 * Brings up a whole local platform in one start() call and points the app at it. The steps build
 * on one another: certificates come first, then accounts, listening HTTP services, demo data and
 * the message server, and last the endpoints file that names the ports. The first step that fails
 * ends start() with its message, and the later ones don't run. pointAppAt() reads the authority
 * file and the services' port, both set by start(), so call it only after start() has answered an
 * empty string.
 */
#include "WholePlatform.h"

#include "DemoContacts.h"
#include "DemoEvaluation.h"
#include "DemoShop.h"
#include "DemoSite.h"
#include "DemoSync.h"
#include "LocalEndpoints.h"
#include "TestCertificates.h"

#include "platform/defaults/UserDefaults.h"
#include "protocol/QwShopProtocol.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace testsupport {

const QString WholePlatform::kServerName = QStringLiteral("im.qwshop.example");
const QString WholePlatform::kDemoPin = QStringLiteral("demo_agent");
const QString WholePlatform::kOrdinaryPin = QStringLiteral("demo_staff");

namespace {

// The demo shop's accounts: pin and password.
QJsonArray demoAccounts() {
    // A file that can't be opened, text that isn't JSON and an object without accounts all end as
    // an empty array, which start() reports as a failure.
    QFile file(QStringLiteral(":/localplatform/HttpServicesDemo.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("accounts")).toArray();
}

} // namespace

// Fresh storage keys each run: only this process and the app it serves know them.
WholePlatform::WholePlatform()
    : storage(QUuid::createUuid().toString(QUuid::Id128), QUuid::createUuid().toString(QUuid::Id128)) {}

WholePlatform::~WholePlatform() = default;

QString WholePlatform::start(const QString& folder) {
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("cannot create %1").arg(folder);
    }
    TestCertificates certificates;
    if (!certificates.generate(folder + QStringLiteral("/certs"), kServerName,
                               QStringLiteral("other.qwshop.example"))) {
        return QStringLiteral("cannot make the test certificates (is openssl installed?)");
    }
    authorityFile = certificates.authorityFile;

    const QJsonArray accounts = demoAccounts();
    if (accounts.isEmpty()) {
        return QStringLiteral("the demo shop has no accounts");
    }
    for (const QJsonValue& account : accounts) {
        const QJsonObject a = account.toObject();
        const QString pin = a.value(QStringLiteral("pin")).toString();
        // The same pair goes to the message server and to passwords_, so passwordOf() answers with
        // what the server was given.
        messageServer.addAccount(pin, a.value(QStringLiteral("pwd")).toString());
        passwords_.insert(pin, a.value(QStringLiteral("pwd")).toString());
    }
    // Listening comes before the demo data and the routes' addresses, because baseUrl() and port()
    // are used below.
    if (!services.listen()) {
        return QStringLiteral("the HTTP services cannot listen");
    }
    DemoShop::install(messageServer);
    // The notice groups' pictures are served beside the services.
    DemoSync::install(messageServer, services.baseUrl());
    DemoContacts::install(messageServer);
    DemoEvaluation::install(messageServer);
    // The certificate has to be accepted before the server listens: when it is refused, the ||
    // stops here and listen() isn't called.
    if (!messageServer.setTlsCertificate(certificates.serverCertificate, certificates.serverKey) ||
        !messageServer.listen()) {
        return QStringLiteral("the message server cannot listen");
    }
    services.setMessageServer(QStringLiteral("127.0.0.1"), messageServer.port(), true);
    storage.install(services.server());
    pictures.install(services.server());
    web.install(services.server());
    // The demo shop's pictures and pages; drawn once, kept for every platform of the process.
    static DemoSite site;
    site.install(services.server());
    // The storage's host and keys reach the agent with the sign-in, as the platform hands them out.
    messageServer.setAuthResultExtras(LocalEndpoints::storageSignIn(services, storage));
    httpDns = std::make_unique<HttpDnsService>(services);

    const QJsonObject endpoints = LocalEndpoints::make(services, messageServer.address());
    endpointsFile = folder + QStringLiteral("/endpoints.json");
    QFile file(endpointsFile);
    // Truncate drops the contents an earlier run left in the same folder. The file closes when it
    // goes out of scope on return, so its text is written out before the caller opens the path.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(QJsonDocument(endpoints).toJson()) < 0) {
        return QStringLiteral("cannot write %1").arg(endpointsFile);
    }
    return QString();
}

void WholePlatform::pointAppAt() const {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setString(QwShopProtocol::kExtraAuthorityFileSetting, authorityFile);
    // Pictures are fetched and uploaded at one address, since the picture host's routes are
    // installed on the services' own server.
    const QString host = QStringLiteral("127.0.0.1:%1").arg(services.port());
    defaults.setString(QStringLiteral("ObxImageHosts"), host);
    defaults.setString(QStringLiteral("ObxImageUploadHost"), host);
}

} // namespace testsupport
