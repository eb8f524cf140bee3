/*
 * Checks how pictures are addressed, packed into a multipart form, uploaded and downloaded. The
 * address and form tests call static functions on plain values, while the others send real HTTP
 * requests through an ObxManager to servers inside the test process. A transfer waits on a manual
 * clock, so a test starts it, advances the clock and then waits in real time for the network. The
 * outcome arrives as a delegate call on a Recorder. Hosts come from the user defaults, so a test
 * redirects traffic by changing them before it starts a transfer.
 */
#include "ExternalLib/Obx/ImageHandlerOperation.h"
#include "ExternalLib/Obx/ObxManager.h"
#include "HttpServices.h"
#include "ObxTestSupport.h"
#include "PictureHost.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/net/PeerAddress.h"
#include "testmain/RequestFacts.h"
#include "testmain/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using testsupport::waitUntil;

TEST(ImageAddress, SizeVariantsRewriteTheFirstPicturePath) {
    const QString h = QStringLiteral("img.test");
    const struct {
        QString url;
        double width;
        double height;
        QString expected;
    } cases[] = {
        {QStringLiteral("http://a.test/ee/tql/p/1.jpg"), 200, 150.5,
         QStringLiteral("http://img.test/ee/s200x150.5_tql/p/1.jpg")},
        {QStringLiteral("http://a.test/ee/tql/p/1.jpg"), 120, 120,
         QStringLiteral("http://img.test/ee/s120x120_tql/p/1.jpg")},
        // A zero side asks for the stored size.
        {QStringLiteral("http://a.test/ee/tql/p/1.jpg"), 0, 150,
         QStringLiteral("http://img.test/ee/tql/p/1.jpg")},
        {QStringLiteral("http://a.test/ee/tql/p/1.jpg"), 150, 0,
         QStringLiteral("http://img.test/ee/tql/p/1.jpg")},
        // Only the first occurrence is replaced.
        {QStringLiteral("http://a.test/ee/tql/x/ee/tql/2.png"), 50, 60,
         QStringLiteral("http://img.test/ee/s50x60_tql/x/ee/tql/2.png")},
        // Animated pictures and foreign addresses stay as they are.
        {QStringLiteral("http://a.test/ee/tql/p/3.GIF"), 200, 200,
         QStringLiteral("http://a.test/ee/tql/p/3.GIF")},
        {QStringLiteral("http://a.test/ee/tql/p/3gif"), 200, 200,
         QStringLiteral("http://a.test/ee/tql/p/3gif")},
        {QStringLiteral("http://a.test/other/4.jpg"), 200, 200, QStringLiteral("http://a.test/other/4.jpg")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImageHandlerOperation::downloadUrl(c.url, c.width, c.height, h).toStdString(),
                  c.expected.toStdString());
    }
}

TEST(ImageForm, MultipartBodyByteLayout) {
    // The length is passed because the data holds a zero byte, at which a plain C string would
    // end. The line break and dashes imitate the start of a delimiter, which must not split the
    // picture.
    const QByteArray picture("\xff\xd8\r\n--\x00pic", 8);
    const QByteArray body = ImageHandlerOperation::formData(
        picture, QStringLiteral("图.jpg"),
        {{QStringLiteral("pin"), QStringLiteral("agent")}, {QStringLiteral("aid"), QString()}},
        QStringLiteral("AaB03x"));
    // A text field ends in a line break of its own before the one that opens the next delimiter,
    // so two stand between "agent" and the next boundary. The file name travels as raw UTF-8, and
    // an empty aid still gets a part.
    const QByteArray expected =
        QByteArray("--AaB03x\r\n"
                   "Content-Disposition: form-data; name=\"upload\"; filename=\"\xe5\x9b\xbe.jpg\"\r\n"
                   "Content-Type: image/pjpeg\r\n\r\n") +
        picture +
        "\r\n--AaB03x\r\nContent-Disposition: form-data; name=\"pin\"\r\n\r\nagent\r\n"
        "\r\n--AaB03x\r\nContent-Disposition: form-data; name=\"aid\"\r\n\r\n\r\n"
        "\r\n--AaB03x--";
    EXPECT_EQ(body, expected);

    // The picture host reads back exactly what was sent.
    PictureHost::Upload upload;
    ASSERT_TRUE(PictureHost::parseForm(body, "AaB03x", &upload));
    EXPECT_EQ(upload.fileName, QStringLiteral("图.jpg"));
    EXPECT_EQ(upload.picture, picture);
    EXPECT_EQ(upload.fields.value(QStringLiteral("pin")), QStringLiteral("agent"));
    // contains() is asked because value() gives an empty string both for an empty field and for
    // one that is absent.
    EXPECT_TRUE(upload.fields.contains(QStringLiteral("aid")));
    // Four bytes less turn the closing "--AaB03x--" into "--AaB0", so a body cut short must be
    // refused.
    EXPECT_FALSE(PictureHost::parseForm(body.left(body.size() - 4), "AaB03x", &upload));
}

namespace {

// Keeps the outcome of a transfer. An optional without a value means that its callback has not
// run, which differs from one that ran with an empty string or with code 0. The manager is given a
// plain pointer, so a Recorder has to outlive its transfer.
struct Recorder : ObxManagerDelegate {
    std::optional<QString> uploaded;
    std::optional<QByteArray> downloaded;
    std::optional<int> error;
    bool ended() const { return uploaded || downloaded || error; }
    void obxManagerUpLoadComplete(ObxManagerDelegate*, const QString& url, const QString&) override {
        uploaded = url;
    }
    // Upload and download errors land in the same field, so transfers whose outcomes must be told
    // apart need a Recorder each.
    void obxManagerUpLoadError(ObxManagerDelegate*, int code, const QString&) override { error = code; }
    void obxManagerDownLoadComplete(ObxManagerDelegate*, const QByteArray& data, const QString&) override {
        downloaded = data;
    }
    void obxManagerDownLoadError(ObxManagerDelegate*, int code, const QString&) override { error = code; }
};

class PictureTest : public ::testing::Test {
protected:
    // The order matters: the test defaults are in place before useHosts() writes to them, and the
    // port is read after listen() has succeeded.
    void SetUp() override {
        obxtest::useTestDefaults();
        // The picture routes share the one port of the platform's HTTP services.
        ASSERT_TRUE(services.listen());
        pictures.install(services.server());
        host = QStringLiteral("127.0.0.1:%1").arg(services.port());
        useHosts(host);
        // The upload test expects these two values back as fields of the form.
        facts.set([&](SessionFacts& f) {
            f.pin = QStringLiteral("Agent01");
            f.aid = QStringLiteral("aid-123");
        });
        Clock::setInstance(&clock);
    }
    // The clock is a member of the fixture, so the process-wide pointer to it must be cleared
    // before the fixture is destroyed.
    void TearDown() override {
        Clock::setInstance(nullptr);
        PeerAddress::setNamedHosts({});
    }

    // The picture hosts, named by the endpoints as the local platform's name its own.
    static void useHosts(const QString& hostName) {
        // Each call replaces the hosts set before, so a test can call this again midway to send
        // its next transfers to another server.
        UserDefaults::standardUserDefaults().setString(QStringLiteral("ObxImageHosts"), hostName);
        UserDefaults::standardUserDefaults().setString(QStringLiteral("ObxImageUploadHost"), hostName);
        PeerAddress::setNamedHosts({hostName});
    }

    // Picture transfers wait a second before they send.
    void run(Recorder& recorder) {
        // Draining first lets the transfer reach its wait, so that the advance below is counted
        // against it. A failed ASSERT here leaves run() only, not the test that called it.
        ASSERT_TRUE(testsupport::drainQueues());
        EXPECT_FALSE(recorder.ended());
        clock.advance(1000);
        EXPECT_TRUE(waitUntil([&] { return recorder.ended(); }));
    }

    // Members are destroyed in reverse order: the manager goes first, and the server goes before
    // the picture host whose routes are installed on it.
    PictureHost pictures;
    HttpServices services;
    QString host;
    testsupport::RequestFacts facts;
    ManualClock clock;
    ObxManager manager;
};

} // namespace

TEST_F(PictureTest, EachUploadGetsItsOwnAddressThenDownloadsInSizeVariants) {
    const QByteArray jpeg = QByteArray("\xff\xd8jpeg-bytes", 12).repeated(100);
    Recorder up;
    // Pictures need no storage credentials.
    manager.startUpLoad(*facts.snapshot(), QStringLiteral("P1.jpg"), 0, jpeg, &up, QStringLiteral("up"), 7);
    run(up);
    ASSERT_TRUE(up.uploaded.has_value()) << up.error.value_or(-1);
    const QString prefix = QStringLiteral("http://%1/ee/tql/").arg(host);
    EXPECT_TRUE(up.uploaded->startsWith(prefix) && up.uploaded->endsWith(QStringLiteral("/P1.jpg")))
        << up.uploaded->toStdString();
    ASSERT_EQ(pictures.uploads().size(), 1);
    const PictureHost::Upload received = pictures.uploads().first();
    EXPECT_EQ(received.picture, jpeg);
    EXPECT_EQ(received.fields.value(QStringLiteral("pin")), QStringLiteral("Agent01"));
    EXPECT_EQ(received.fields.value(QStringLiteral("aid")), QStringLiteral("aid-123"));
    EXPECT_EQ(received.fields.value(QStringLiteral("appId")), QStringLiteral("vu.ruvozi"));
    EXPECT_EQ(received.fields.value(QStringLiteral("clientType")), QStringLiteral("ios"));
    const QString path = up.uploaded->mid(prefix.size() - 1);
    EXPECT_EQ(received.path, path);

    // Another picture under the same name has an address of its own; the first stays as it was.
    const QByteArray other = QByteArray("\xff\xd8other-bytes", 13).repeated(50);
    Recorder second;
    manager.startUpLoad(*facts.snapshot(), QStringLiteral("P1.jpg"), 0, other, &second,
                        QStringLiteral("second"), 7);
    run(second);
    ASSERT_TRUE(second.uploaded.has_value()) << second.error.value_or(-1);
    EXPECT_NE(second.uploaded->toStdString(), up.uploaded->toStdString());

    // Only 200x150 has bytes of its own. The 200x150.5 case below matches no variant and gets the
    // stored picture, which shows that the fraction reaches the host unrounded.
    pictures.addVariant(path, QSize(200, 150), "small");
    const struct {
        QString address;
        QSizeF size;
        QString path;
        QByteArray body;
    } cases[] = {
        {*up.uploaded, QSizeF(200, 150), QStringLiteral("/ee/s200x150_tql") + path, "small"},
        {*up.uploaded, QSizeF(200, 150.5), QStringLiteral("/ee/s200x150.5_tql") + path, jpeg},
        {*up.uploaded, QSizeF(0, 0), QStringLiteral("/ee/tql") + path, jpeg},
        {*second.uploaded, QSizeF(0, 0), QStringLiteral("/ee/tql") + pictures.uploads().last().path, other},
    };
    for (const auto& c : cases) {
        Recorder down;
        manager.startDownLoad(c.address, &down, 0, QStringLiteral("down"), c.size, 7);
        run(down);
        // A failed download compares as "none", so it shows up as a mismatch instead of reading an
        // optional without a value.
        EXPECT_EQ(down.downloaded.value_or("none"), c.body);
        EXPECT_EQ(pictures.requestedPaths().last(), c.path);
    }
}

// A code counts as a number or as a string of digits; 0 means stored, another int is passed on as
// the error, and a reply without a usable code gives 6. Cut to 32 bits, 4294967296 would turn into
// 0 and 4294967308 into 12, hence those cases.
TEST_F(PictureTest, UploadReplyIsJudgedOnTheWholeBody) {
    const struct {
        QByteArray reply;
        // QString() expects a success reported without an address, while {} expects no success
        // call at all.
        std::optional<QString> uploaded;
        std::optional<int> error;
    } cases[] = {
        {R"({"code":"0","path":"http://p.test/ee/tql/a.jpg"})",
         QStringLiteral("http://p.test/ee/tql/a.jpg"),
         {}},
        {R"({"code":0})", QString(), {}},
        {R"({"code":12,"desc":"too big"})", {}, 12},
        {R"({"code":"x"})", {}, 6},
        {R"({"path":"http://p.test/a.jpg"})", {}, 6},
        {"<html>busy</html>", {}, 6},
        // Codes that are not whole numbers within int are no code, never 0 ("stored").
        {R"({"code":4294967296,"path":"http://p.test/a.jpg"})", {}, 6},
        {R"({"code":4294967308,"desc":"refused"})", {}, 6},
        {R"({"code":0.5,"path":"http://p.test/a.jpg"})", {}, 6},
        {R"({"code":"4294967296"})", {}, 6},
        {R"({"code":-2147483648})", {}, std::numeric_limits<int>::min()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        pictures.setUploadReply(c.reply);
        Recorder up;
        manager.startUpLoad(*facts.snapshot(), QStringLiteral("a.jpg"), 0, "jpeg", &up, QStringLiteral("t"),
                            0);
        run(up);
        // Both fields are compared, so a case also fails when success and error are reported
        // together.
        EXPECT_EQ(up.uploaded, c.uploaded);
        EXPECT_EQ(up.error, c.error);
    }
}

TEST_F(PictureTest, HttpErrorsAndSilentHosts) {
    obxtest::RawHttpServer failing("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
    useHosts(failing.host());
    Recorder up;
    manager.startUpLoad(*facts.snapshot(), QStringLiteral("a.jpg"), 0, "jpeg", &up, QStringLiteral("t"), 0);
    run(up);
    // The HTTP status itself is passed on as the error code.
    EXPECT_EQ(up.error, 500);
    EXPECT_FALSE(up.uploaded.has_value());

    // Braces are needed: with parentheses the line would declare a function.
    obxtest::RawHttpServer silent{QByteArray()};
    useHosts(silent.host());
    Recorder down;
    Recorder upload;
    // The address names a.test, yet the request arrives at the silent server, because the
    // configured host takes its place.
    manager.startDownLoad(QStringLiteral("http://a.test/ee/tql/b.jpg"), &down, 0, QStringLiteral("d"),
                          QSizeF(), 0);
    manager.startUpLoad(*facts.snapshot(), QStringLiteral("b.jpg"), 0, "jpeg", &upload, QStringLiteral("u"),
                        0);
    clock.advance(1000);
    // Both requests must have reached the server before the clock moves on, so that the advances
    // below run against requests already under way.
    ASSERT_TRUE(waitUntil([&] { return silent.accepted() == 2; }));
    clock.advance(30000);
    EXPECT_TRUE(waitUntil([&] { return upload.ended(); }));
    // A timed-out upload gives the same code 6 as a reply that cannot be read, whereas a timed-out
    // download gives 7.
    EXPECT_EQ(upload.error, 6);
    // The limits differ: 30 seconds after sending, the upload has ended and the download is still
    // open; it ends by 60.
    EXPECT_FALSE(down.ended());
    clock.advance(30000);
    EXPECT_TRUE(waitUntil([&] { return down.ended(); }));
    EXPECT_EQ(down.error, 7);
}
