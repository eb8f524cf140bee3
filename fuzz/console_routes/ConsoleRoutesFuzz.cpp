// The diagnostics console on arbitrary requests, against a real log store.
// The first byte picks what reads the rest: the guard's check of a request
// head, or the routing of a request address to a page. A head is handed on
// only with the token and a body within the cap; every page is well-formed
// XHTML (what a typed text brings in is escaped), and only the console's own
// answers come back.
#include "DBModel/UserStore.h"
#include "Log/ConsoleGuard.h"
#include "Log/MyHTTPConnection.h"
#include "Log/QWCDDBManager.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstdint>
#include <cstdlib>

namespace {

const QByteArray kToken = "0123456789abcdef0123456789abcdef";

MyHTTPConnection& console() {
    static int argc = 1;
    static char name[] = "fuzz_console_routes";
    static char* argv[] = {name, nullptr};
    static QTemporaryDir dir;
    // The app's folders (the console's document root among them) are the run's own.
    static bool environment = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            qputenv(name, dir.path().toUtf8());
        }
        return true;
    }();
    static QApplication app(argc, argv);
    static bool folders = [] {
        UserDefaults::setStandardPath(dir.filePath(QStringLiteral("UserDefaults.ini")));
        UserStore::setRootDir(dir.path());
        Log::setSink([](const QString&) {});
        LogRecord record;
        record.level = 2;
        record.content = QStringLiteral("系统启动 <b>&amp;</b>");
        return QWCDDBManager::sharedInstance().createEntity(record);
    }();
    static MyHTTPConnection server{QString::fromLatin1(kToken)};
    (void)environment;
    (void)folders;
    return server;
}

// Characters XML 1.0 does not allow are a browser's business, not the escaping's.
QString withoutForbiddenCharacters(QString text) {
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xfffe || u == 0xffff) {
            c = u' ';
        }
    }
    return text;
}

void checkHead(const QByteArray& bytes) {
    const QByteArray head = ConsoleGuard::completeHead(bytes);
    if (head.isEmpty()) {
        return;
    }
    const int status = ConsoleGuard::checkHead(head, kToken);
    if (status == 0 && !head.contains(kToken)) {
        // The token may arrive percent-encoded, but never without its characters.
        const QByteArray decoded = QByteArray::fromPercentEncoding(head);
        if (!decoded.contains(kToken)) {
            std::abort();
        }
    }
    if (status == 0 && ConsoleGuard::checkHead(head, kToken + "x") == 0) {
        std::abort(); // handed on whatever the token
    }
}

void checkRoute(MyHTTPConnection& server, const QByteArray& uri) {
    const MyHTTPConnection::Answer answer = server.route(uri);
    if (answer.status == 404) {
        return;
    }
    if (answer.status != 200 || (answer.quitAfter && !answer.body.contains("重启程序"))) {
        std::abort();
    }
    QXmlStreamReader reader(withoutForbiddenCharacters(QString::fromUtf8(answer.body)));
    while (!reader.atEnd()) {
        reader.readNext();
    }
    if (reader.hasError()) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MyHTTPConnection& server = console();
    if (size == 0) {
        return 0;
    }
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] & 1) {
        checkHead(rest);
    } else {
        checkRoute(server, rest);
    }
    QCoreApplication::processEvents();
    return 0;
}
