/*
 * Checks how storage requests are signed, and the encoders and digests that signing rests on. The
 * client's signatures are compared with those of ObjectStorage, the verifying side, and the HMAC
 * of both also with published digests, so a mistake shared by the two would still show. Dates and
 * expiry times are part of the signed text, so the fixture fixes the clock along with host and
 * keys. The request tests spell out the text to be signed, which pins the order of its parts and
 * its line breaks.
 */
#include "ExternalLib/Obx/Class/NSObxModel.h"
#include "ExternalLib/Obx/Class/RequestHelper.h"
#include "ExternalLib/Obx/Class/ToolKits.h"
#include "ExternalLib/Obx/OBXSHA1/NSObxSHA1.h"
#include "ObjectStorage.h"
#include "ObxTestSupport.h"
#include "platform/dispatch/ManualClock.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Key and data are raw bytes; the digest is lower-case hex, as toHex() writes it.
struct HmacVector {
    QByteArray key;
    QByteArray data;
    QByteArray digestHex;
};

// RFC 2202, section 3 (HMAC-SHA-1).
QList<HmacVector> rfc2202() {
    // Becomes the 25 bytes 0x01 to 0x19.
    QByteArray key4;
    for (char c = 1; c <= 25; ++c) {
        key4.append(c);
    }
    return {
        {QByteArray(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {QByteArray(20, '\xaa'), QByteArray(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {key4, QByteArray(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {QByteArray(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {QByteArray(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {QByteArray(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
}

// Gives each test a fresh model with known host and keys, and a clock that stands still until the
// test moves it.
class SigningTest : public ::testing::Test {
protected:
    void SetUp() override {
        obxtest::useTestDefaults();
        clock.setNow(QDateTime(QDate(2026, 1, 5), QTime(10, 0), Qt::UTC));
        Clock::setInstance(&clock);
        model.setObxHostName(QStringLiteral("127.0.0.1:8080"));
        model.setObxAccessKey(QStringLiteral("AK01"));
        model.setObxSercretkey(QStringLiteral("secret/key+01"));
    }
    // The clock dies with the fixture, so the process-wide pointer must not outlive it.
    void TearDown() override { Clock::setInstance(nullptr); }

    ManualClock clock;
    NSObxModel model;
};

} // namespace

TEST(ObxHmac, SignerAndVerifierMatchRfc2202) {
    for (const HmacVector& v : rfc2202()) {
        SCOPED_TRACE(v.data.toStdString());
        EXPECT_EQ(NSObxSHA1::hmacSha1(v.key, v.data).toHex(), v.digestHex);
        EXPECT_EQ(ObjectStorage::digest(v.key, v.data).toHex(), v.digestHex);
        // The expected text is made from the published digest rather than from the computed one,
        // so this checks the Base64 step on its own.
        EXPECT_EQ(NSObxSHA1::base64EncodedData(NSObxSHA1::hmacSha1(v.key, v.data)),
                  QString::fromLatin1(QByteArray::fromHex(v.digestHex).toBase64()));
    }
}

TEST(ObxHmac, TextKeysAroundTheBlockSizeAgree) {
    // 64 characters are used as they are; 65 are replaced by their digest.
    for (int length : {1, 63, 64, 65, 100}) {
        const QString key = QString(length, u'k');
        // The text goes beyond ASCII, so both sides must also turn it into the same bytes before
        // hashing.
        const QString signature = NSObxSHA1::getSHA1Byte(key, QStringLiteral("PUT\n\n名字"));
        // A digest of 20 bytes fills seven Base64 groups of four characters, the last one padded:
        // 28.
        EXPECT_EQ(signature.size(), 28);
        EXPECT_EQ(signature, ObjectStorage::sign(key, QStringLiteral("PUT\n\n名字"))) << length;
    }
}

// A space becomes %20, never a plus sign, and even the tilde is encoded. Other characters are
// encoded byte by byte from their UTF-8 form with upper-case digits, so one Chinese character
// gives three groups.
TEST(ObxToolKits, UrlEncodeKeepsOnlyLettersDigitsAndThreeMarks) {
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("aZ09-._"), QStringLiteral("aZ09-._")},
        {QStringLiteral("a b+c"), QStringLiteral("a%20b%2Bc")},
        {QStringLiteral("/=?&~*"), QStringLiteral("%2F%3D%3F%26%7E%2A")},
        {QStringLiteral("图"), QStringLiteral("%E5%9B%BE")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToolKits::urlEncode(c.in), c.out);
    }
}

TEST(ObxToolKits, DigestsHexAndIds) {
    EXPECT_EQ(ToolKits::SHA1digest(QStringLiteral("abc")),
              QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
    EXPECT_EQ(ToolKits::decodeHexString(QStringLiteral("0aFF")), QByteArray("\x0a\xff", 2));
    EXPECT_EQ(ToolKits::decodeHexString(QStringLiteral("0AfF")), QByteArray("\x0a\xff", 2));
    // A last digit without a partner is dropped: "0aF" gives the single byte 0x0a.
    EXPECT_EQ(ToolKits::decodeHexString(QStringLiteral("0aF")), QByteArray("\x0a", 1));
    const QString id = ToolKits::guid();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
            .match(id)
            .hasMatch())
        << id.toStdString();
    EXPECT_NE(id, ToolKits::guid());
}

TEST_F(SigningTest, HttpDateIsEnglishGmtWhateverTheLocale) {
    // The default locale belongs to the whole process. The check below is an EXPECT, so the reset
    // after it runs even when the check fails.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ToolKits::dateWithGMT(), QStringLiteral("Mon, 05 Jan 2026 10:00:00 GMT"));
    QLocale::setDefault(QLocale::c());
}

TEST_F(SigningTest, UploadHeadersSignTheDateTheyCarry) {
    const auto headers = RequestHelper::createUploadParams(model, QStringLiteral("a b.xml"), "12345", 1);
    // An ASSERT, because the lines below index up to headers[4].
    ASSERT_EQ(headers.size(), 5);
    EXPECT_EQ(headers[0], (std::pair<QByteArray, QByteArray>("Content-Type", "application/octet-stream")));
    EXPECT_EQ(headers[2], (std::pair<QByteArray, QByteArray>("Content-Length", "5")));
    EXPECT_EQ(headers[3], (std::pair<QByteArray, QByteArray>("Date", "Mon, 05 Jan 2026 10:00:00 GMT")));
    EXPECT_EQ(headers[4], (std::pair<QByteArray, QByteArray>("Host", "127.0.0.1:8080")));
    // The date is the one in the Date header, and the resource is the host and the name with its
    // space left as it is. Both sides must build this text byte for byte alike, or the signatures
    // differ.
    const QString text = QStringLiteral(
        "PUT\n\napplication/octet-stream\nMon, 05 Jan 2026 10:00:00 GMT\n/127.0.0.1:8080/a b.xml");
    // Plain Base64 in the header, not percent-encoded.
    EXPECT_EQ(headers[1].first, "Authorization");
    EXPECT_EQ(QString::fromUtf8(headers[1].second),
              QStringLiteral("kelvarin AK01:") + ObjectStorage::sign(model.obxSercretkey(), text));
    // The upload address keeps the raw space, unlike the link made by createOutLink().
    EXPECT_EQ(RequestHelper::createUploadUrl(model, QStringLiteral("a b.xml"), 1),
              QStringLiteral("http://127.0.0.1:8080/a b.xml"));
}

TEST_F(SigningTest, OutLinkEncodesNameAndSignatureButNotTheKey) {
    // The plus sign shows that the key enters the link unencoded, while the one in the name
    // becomes %2B.
    model.setObxAccessKey(QStringLiteral("AK+01"));
    // Expiry beyond 2038: the link needs 64 bits.
    clock.setNow(QDateTime(QDate(2037, 12, 1), QTime(0, 0), Qt::UTC));
    const QString name = QStringLiteral("语音 a+b.amr");
    const QString link = RequestHelper::createOutLink(model, name, 31104000.0, 1);
    // 31104000 seconds are 360 days, so the link expires in late November 2038, past the last
    // second that a signed 32-bit number can hold.
    const qint64 expires = clock.now().toSecsSinceEpoch() + 31104000;
    ASSERT_GT(expires, qint64(INT32_MAX));
    // The name is signed as it stands; only the address carries it percent-encoded.
    const QString text = QStringLiteral("GET\n\n\n%1\n/127.0.0.1:8080/%2").arg(expires).arg(name);
    const QString signature = ObjectStorage::sign(model.obxSercretkey(), text);
    // Built by concatenation: the expected text itself holds "%2B" and the like.
    const QString expected = QStringLiteral("http://127.0.0.1:8080/%E8%AF%AD%E9%9F%B3%20a%2Bb.amr?Expires=") +
                             QString::number(expires) + QStringLiteral("&AccessKey=AK+01&Signature=") +
                             ToolKits::urlEncode(signature);
    EXPECT_EQ(link.toStdString(), expected.toStdString());
}

TEST_F(SigningTest, KeylessSharedRecordSignsWithoutFailing) {
    // Uses the shared record instead of the fixture's model, which has keys.
    const auto shared = NSObxModel::sharedNSObxModel();
    EXPECT_FALSE(shared->hasKeys());
    EXPECT_EQ(shared->obxHostName(), QStringLiteral("storage.qwshop.example"));
    EXPECT_TRUE(shared->obxTimeout().isEmpty());
    const auto headers = RequestHelper::createUploadParams(*shared, QStringLiteral("x"), "1", 1);
    // Nothing stands between the space and the colon, where the access key would be. Only the
    // start is compared, since the signature follows.
    EXPECT_TRUE(headers[1].second.startsWith("kelvarin :"));
}
