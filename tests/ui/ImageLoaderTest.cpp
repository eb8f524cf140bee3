/*
 * Runs the shared ImageLoader against an HTTP server on loopback and checks what it fetches,
 * caches and refuses, together with the PeerAddress rules that decide which hosts may be asked.
 * The picture routes count their requests in hits, which is how a test tells a download from a
 * cache answer. fetch() turns the loader's callback into a return value by waiting for it. Loader
 * settings and named hosts are shared by the whole process, so SetUp sets them anew and TearDown
 * empties the host list.
 */
#include "platform/net/ImageLoader.h"
#include "platform/net/PeerAddress.h"
#include "platform/ui/ImageView.h"

#include "../testmain/TestSupport.h"
#include "testmain/CountingListener.h"

#include <QBuffer>
#include <QDir>
#include <QHostInfo>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// PNG loses no colour, so a test can compare a downloaded pixel exactly with the colour asked for
// here.
QByteArray png(QColor color, QSize size = {8, 8}) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Picture hosts on loopback, counting the requests they answer.
class ImageLoaderTest : public ::testing::Test {
protected:
    // The loader outlives a single test, so its folder, memory cache and size cap are reset first:
    // a picture or a lowered cap from an earlier test would otherwise change the counts. The named
    // hosts come last because they need the port, which is known once the server listens.
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        ImageLoader::shared().setCacheDir(cacheDir.path());
        ImageLoader::shared().clearMemoryCache();
        ImageLoader::shared().setMaxBytes(ImageLoader::kDefaultMaxBytes);
        server.route("/red.png", [this] {
            ++hits;
            return QHttpServerResponse("image/png", png(Qt::red));
        });
        server.route("/blue.png", [this] {
            ++hits;
            return QHttpServerResponse("image/png", png(Qt::blue));
        });
        // A one-colour PNG compresses to very little, even at 600 x 600. The 200000 bytes added
        // behind it put the body over the cap of 100000 that a test sets, whatever the PNG's own
        // size.
        server.route("/big.png", [this] {
            ++hits;
            return QHttpServerResponse("image/png", png(Qt::green, {600, 600}) + QByteArray(200000, 'x'));
        });
        server.route("/text", [] { return QHttpServerResponse("text/plain", QByteArray("not a picture")); });
        // Port 0 lets the system pick a free one; a result of 0 means that listening failed.
        port = server.listen(QHostAddress::LocalHost, 0);
        ASSERT_NE(port, 0);
        // The endpoints name the picture host, as the local platform's name its own.
        PeerAddress::setNamedHosts({QStringLiteral("127.0.0.1:%1").arg(port)});
    }
    void TearDown() override { PeerAddress::setNamedHosts({}); }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
    }

    // A null picture is a valid answer, meaning refused or failed, so done is kept apart from got.
    // If no answer comes in time, the expectation fails and the null picture is returned as well.
    QImage fetch(const QUrl& address) {
        QImage got;
        bool done = false;
        ImageLoader::shared().load(address, nullptr, [&](const QImage& image) {
            got = image;
            done = true;
        });
        EXPECT_TRUE(testsupport::waitUntil([&] { return done; }));
        return got;
    }

    QTemporaryDir cacheDir;
    QHttpServer server;
    quint16 port = 0;
    int hits = 0;
};

TEST_F(ImageLoaderTest, DownloadsOnceThenServesFromTheCaches) {
    const QImage first = fetch(url("/red.png"));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(hits, 1);

    bool sync = false;
    // Nothing waits between this call and the check, so sync can be true only if the callback ran
    // inside load().
    ImageLoader::shared().load(url("/red.png"), nullptr,
                               [&](const QImage& image) { sync = !image.isNull(); });
    EXPECT_TRUE(sync) << "a memory hit is handed over at once";

    ImageLoader::shared().clearMemoryCache();
    EXPECT_FALSE(fetch(url("/red.png")).isNull());
    EXPECT_EQ(hits, 1) << "the disk cache answers after the memory cache is cleared";
    EXPECT_EQ(QDir(cacheDir.path()).entryList(QDir::Files).size(), 1);
}

// Both missing levels, cache and images, must be created for the owner alone, not just the last
// one. The bits are compared as a whole, so one extra permission for group or others fails the
// test.
TEST_F(ImageLoaderTest, CachedPicturesAreTheOwnersAlone) {
    constexpr auto kFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    constexpr auto kFile = QFile::ReadOwner | QFile::WriteOwner;
    const auto userBits = [](QFile::Permissions p) {
        return p & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser); // Qt repeats the owner's bits
    };
    // Folders that are missing, under one that is there and open to everyone (left as it is).
    const QString open = cacheDir.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkdir(open));
    ASSERT_TRUE(QFile::setPermissions(open, kFolder | QFile::ReadOther | QFile::ExeOther));
    const QString images = open + QStringLiteral("/cache/images");
    ImageLoader::shared().setCacheDir(images);
    ASSERT_FALSE(fetch(url("/red.png")).isNull());

    EXPECT_EQ(userBits(QFileInfo(open + QStringLiteral("/cache")).permissions()), kFolder);
    EXPECT_EQ(userBits(QFileInfo(images).permissions()), kFolder);
    const QFileInfoList files = QDir(images).entryInfoList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(userBits(files.first().permissions()), kFile);
}

TEST_F(ImageLoaderTest, SimultaneousLoadsShareOneRequest) {
    // The three loads start before anything waits for an answer, so the later two find the first
    // still under way. Each caller gets its own callback, while the server sees one request.
    int answers = 0;
    for (int i = 0; i < 3; ++i) {
        ImageLoader::shared().load(url("/blue.png"), nullptr, [&](const QImage& image) {
            EXPECT_FALSE(image.isNull());
            ++answers;
        });
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return answers == 3; }));
    EXPECT_EQ(hits, 1);
}

TEST_F(ImageLoaderTest, RefusesWhatItMustNotLoad) {
    ImageLoader::shared().setMaxBytes(100000);
    EXPECT_TRUE(fetch(url("/big.png")).isNull()) << "over the size cap";
    EXPECT_TRUE(fetch(url("/text")).isNull()) << "not a picture";
    EXPECT_TRUE(fetch(url("/missing.png")).isNull());
    // These addresses are answered inside load() itself, with a null picture, so no waiting is
    // needed before the check.
    for (const char* address :
         {"ftp://127.0.0.1/a.png", "file:///etc/hostname", "javascript:alert(1)", "no address"}) {
        bool answered = false;
        ImageLoader::shared().load(QUrl(address), nullptr, [&](const QImage& image) {
            answered = true;
            EXPECT_TRUE(image.isNull()) << address;
        });
        EXPECT_TRUE(answered) << address;
    }
}

// A picture address on this machine is fetched only from a host and port the endpoints name: one of
// another service here (the diagnostics console, say) is refused before anything connects to it,
// however its host is written (this machine's own name too, judged by the address it is found at), and
// so is a redirect to it.
TEST_F(ImageLoaderTest, APictureOnThisMachineComesOnlyFromAHostTheEndpointsName) {
    testsupport::CountingListener console(QHostAddress::Any); // on every address
    ASSERT_TRUE(console.isListening());
    const QString other = QString::number(console.port());
    const QString machine = QHostInfo::localHostName();
    // The returned handler holds its own copy of target, as it runs long after this call has
    // ended.
    const auto redirectTo = [](const QString& target) {
        return [target] {
            QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
            response.setHeader("Location", target.toUtf8());
            return response;
        };
    };
    server.route("/hop", redirectTo(QStringLiteral("http://127.0.0.1:%1/red.png").arg(other)));
    server.route("/hop-to-name", redirectTo(QStringLiteral("http://%1:%2/red.png").arg(machine, other)));
    QStringList addresses;
    for (const QString& address :
         {QStringLiteral("http://127.0.0.1:%1/red.png"), QStringLiteral("http://localhost:%1/red.png"),
          QStringLiteral("http://LOCALHOST.:%1/red.png"), QStringLiteral("http://127.0.0.1.:%1/red.png"),
          QStringLiteral("http://127.1:%1/red.png"), QStringLiteral("http://2130706433:%1/red.png"),
          QStringLiteral("http://0x7f000001:%1/red.png"), QStringLiteral("http://0.0.0.0:%1/red.png"),
          QStringLiteral("http://[::1]:%1/red.png"), QStringLiteral("http://[::ffff:127.0.0.1]:%1/red.png"),
          QStringLiteral("http://") + machine + QStringLiteral(":%1/red.png")}) {
        addresses.append(address.arg(other));
    }
    // Redirects from the named host: to another port here, and to this machine's name.
    addresses << url("/hop").toString() << url("/hop-to-name").toString();
    // A null picture alone would prove little, since the console closes without an answer and
    // would give null too. The unchanged connection count shows that the address was refused
    // before connecting.
    for (const QString& address : std::as_const(addresses)) {
        const int connectionsBefore = console.connections();
        EXPECT_TRUE(fetch(QUrl(address)).isNull()) << address.toStdString();
        EXPECT_EQ(console.connections(), connectionsBefore) << address.toStdString();
    }
    // The two redirect routes do not count, so 0 means that no picture route of the named server
    // was asked either.
    EXPECT_EQ(hits, 0);
    EXPECT_EQ(console.connections(), 0);
    // Once named, the same service is asked (and asked again, as it closes without an answer): it was
    // reachable all along.
    PeerAddress::setNamedHosts(
        {QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("127.0.0.1:") + other});
    fetch(QUrl(QStringLiteral("http://127.0.0.1:%1/red.png").arg(other)));
    EXPECT_GT(console.connections(), 0);
}

// Which hosts count as this machine's or its network's, and how a named one matches.
TEST(PeerAddressRule, PrivateHostsOnlyWhereNamedWithTheirPort) {
    PeerAddress::setNamedHosts({QStringLiteral("10.1.2.3:8080"), QStringLiteral("http://192.168.1.9"),
                                QStringLiteral("[fd00::5]:81"), QStringLiteral("100.64.1.2:8080")});
    const struct {
        const char* address;
        bool fetched;
    } rows[] = {
        {"http://shop.example/a.png", true},
        {"https://203.0.113.7/a.png", true},
        {"http://172.32.0.1/a.png", true},
        {"http://10.1.2.3:8080/a.png", true},
        {"http://10.1.2.3:8081/a.png", false},
        {"http://10.1.2.4:8080/a.png", false},
        {"http://192.168.1.9/a.png", true},
        {"https://192.168.1.9/a.png", true},
        {"http://192.168.1.9:8080/a.png", false},
        {"http://[fd00::5]:81/a.png", true},
        {"http://[fd00::6]:81/a.png", false},
        {"http://172.16.0.1/a.png", false},
        {"http://172.31.255.254/a.png", false},
        {"http://169.254.169.254/latest", false},
        {"http://[fe80::1]/a.png", false},
        {"http://[fc00::1]/a.png", false},
        {"http://[::]/a.png", false},
        {"http://a.localhost/a.png", false},
        // The shared address space (a carrier's network between its customers) is no public one.
        {"http://100.64.0.1/a.png", false},
        {"http://100.127.255.254:8019/a.png", false},
        {"http://[::ffff:100.64.0.1]/a.png", false},
        {"http://100.64.1.2:8080/a.png", true},
        {"http://100.64.1.2:8081/a.png", false},
        {"http://100.63.255.255/a.png", true},
        {"http://100.128.0.1/a.png", true},
        {"ftp://shop.example/a.png", false},
        {"file:///etc/hostname", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PeerAddress::mayFetch(QUrl(QString::fromLatin1(row.address))), row.fetched) << row.address;
    }
    // A name is judged by every address it is found at.
    const QUrl byName(QStringLiteral("http://pictures.example/a.png"));
    EXPECT_TRUE(PeerAddress::mayConnect(byName, {QHostAddress(QStringLiteral("203.0.113.7"))}));
    EXPECT_FALSE(PeerAddress::mayConnect(
        byName, {QHostAddress(QStringLiteral("203.0.113.7")), QHostAddress(QStringLiteral("100.100.0.1"))}));
    // There is no fixture here to empty the process-wide list, so the test does it.
    PeerAddress::setNamedHosts({});
}

// The test mode switched on in SetUp keeps this folder apart from the user's real application
// data. The file is closed before it is loaded, so its bytes are written out.
TEST_F(ImageLoaderTest, LoadsOurOwnFiles) {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/picPath";
    QDir().mkpath(dir);
    QFile file(dir + "/own.png");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png(Qt::yellow));
    file.close();
    EXPECT_TRUE(ImageLoader::isAllowedUrl(QUrl::fromLocalFile(file.fileName())));
    // As text this path begins with the permitted folder; the ".." steps must be resolved before
    // the two are compared.
    EXPECT_FALSE(ImageLoader::isAllowedUrl(QUrl::fromLocalFile(dir + "/../../../../etc/passwd")));
    EXPECT_EQ(fetch(QUrl::fromLocalFile(file.fileName())).pixelColor(0, 0), QColor(Qt::yellow));
}

TEST_F(ImageLoaderTest, ImageViewShowsThePlaceholderUntilItsLatestAddressArrives) {
    ImageView view;
    QImage placeholder(4, 4, QImage::Format_ARGB32);
    placeholder.fill(Qt::gray);
    view.setImageWithURL(url("/red.png"), placeholder);
    EXPECT_EQ(view.image(), placeholder);
    // The second address is set before the first has been answered, so both downloads are under
    // way and may finish in either order.
    view.setImageWithURL(url("/blue.png"), placeholder);
    EXPECT_TRUE(testsupport::waitUntil([&] { return view.image().pixelColor(0, 0) == QColor(Qt::blue); }));
    // The earlier picture lands in the cache once its waiters have been called.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !ImageLoader::shared().cachedImage(url("/red.png")).isNull(); }));
    EXPECT_EQ(view.image().pixelColor(0, 0), QColor(Qt::blue)) << "the earlier address must not win";

    view.setImageWithURL(QUrl(), placeholder);
    EXPECT_EQ(view.image(), placeholder);
}

} // namespace
