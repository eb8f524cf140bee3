// A compressed body decoded as it arrives, in pieces of any size: whole only at its stream's end.
#include "platform/net/ContentDecoder.h"

#include "HttpServices.h"

#include <gtest/gtest.h>

namespace {

TEST(ContentDecoderTest, ABodyIsWholeOnlyAtItsStreamsEndAndAnythingElseAfterItIsCorrupt) {
    const QByteArray first = QByteArray("第一段 text that repeats, repeats, repeats. ").repeated(40);
    const QByteArray second = QByteArray("and a second part. ").repeated(30);
    const QByteArray gzip = HttpServices::encoded(first, "gzip");
    QByteArray badCheck = gzip;
    badCheck[badCheck.size() - 5] = char(badCheck[badCheck.size() - 5] ^ 0x01); // the gzip trailer's CRC
    const struct {
        const char* what;
        QByteArray body;
        ContentDecoder::Result result;
        bool ended;
        QByteArray decoded; // what it gives, when it decodes
    } cases[] = {
        {"gzip", gzip, ContentDecoder::Result::Decoding, true, first},
        {"deflate", HttpServices::encoded(first, "deflate"), ContentDecoder::Result::Decoding, true, first},
        {"two gzip members", gzip + HttpServices::encoded(second, "gzip"), ContentDecoder::Result::Decoding,
         true, first + second},
        {"cut in its trailer", gzip.chopped(3), ContentDecoder::Result::Decoding, false, first},
        {"cut in its data", gzip.left(gzip.size() / 2), ContentDecoder::Result::Decoding, false, {}},
        {"bytes after its end", gzip + "xyz", ContentDecoder::Result::Corrupt, false, {}},
        {"a wrong check", badCheck, ContentDecoder::Result::Corrupt, false, {}},
        {"no compressed stream", first, ContentDecoder::Result::Corrupt, false, {}},
    };
    for (const auto& c : cases) {
        for (const qsizetype pieceBytes : {1, 7, 100000}) {
            SCOPED_TRACE(testing::Message() << c.what << ", pieces of " << pieceBytes);
            ContentDecoder decoder(0);
            QByteArray out;
            ContentDecoder::Result result = ContentDecoder::Result::Decoding;
            for (qsizetype at = 0; at < c.body.size() && result == ContentDecoder::Result::Decoding;
                 at += pieceBytes) {
                result = decoder.feed(
                    QByteArrayView(c.body).sliced(at, std::min(pieceBytes, c.body.size() - at)), out);
            }
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(decoder.ended(), c.ended);
            if (!c.decoded.isEmpty()) {
                EXPECT_EQ(out, c.decoded);
            }
        }
    }
}

} // namespace
