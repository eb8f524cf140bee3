#include "platform/net/ContentDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace {

// What one round of decoding makes at most.
constexpr qint64 kRoundBytes = 32 * 1024;

} // namespace

ContentDecoder::Coding ContentDecoder::codingOf(QByteArrayView contentEncoding) {
    const QByteArray coding = contentEncoding.trimmed().toByteArray().toLower();
    if (coding.isEmpty() || coding == "identity") {
        return Coding::Identity;
    }
    if (coding == "gzip" || coding == "x-gzip" || coding == "deflate") {
        return Coding::Compressed;
    }
    return Coding::Unreadable;
}

ContentDecoder::ContentDecoder(qint64 maxBytes)
    : stream_(std::make_unique<z_stream_s>()), maxBytes_(maxBytes) {
    // Either wrapper, zlib's or gzip's, is read whichever name the coding has: servers mix them up.
    failed_ = inflateInit2(stream_.get(), MAX_WBITS + 32) != Z_OK;
}

ContentDecoder::~ContentDecoder() {
    inflateEnd(stream_.get());
}

ContentDecoder::Result ContentDecoder::feed(QByteArrayView piece, QByteArray& out) {
    const auto fail = [this](Result result) {
        failed_ = true;
        return result;
    };
    if (failed_) {
        return Result::Corrupt;
    }
    z_stream_s& stream = *stream_;
    char round[kRoundBytes];
    qsizetype offset = 0;
    while (offset < piece.size()) {
        if (ended_) {
            // Only another gzip member may follow the end; anything else fails to decode below.
            if (inflateReset(&stream) != Z_OK) {
                return fail(Result::Corrupt);
            }
            ended_ = false;
        }
        const uInt given = uInt(std::min<qsizetype>(piece.size() - offset, std::numeric_limits<uInt>::max()));
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data() + offset));
        stream.avail_in = given;
        bool more = true;
        while (more) {
            const qint64 room =
                maxBytes_ > 0 ? std::min(kRoundBytes, maxBytes_ - produced_ + 1) : kRoundBytes;
            stream.next_out = reinterpret_cast<Bytef*>(round);
            stream.avail_out = uInt(room);
            const uInt inBefore = stream.avail_in;
            const int status = inflate(&stream, Z_NO_FLUSH);
            const qint64 made = room - stream.avail_out;
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                return fail(Result::Corrupt);
            }
            if (made == 0 && inBefore == stream.avail_in && stream.avail_in > 0 && status != Z_STREAM_END) {
                return fail(Result::Corrupt); // no way forward with the bytes it has
            }
            out.append(round, made);
            produced_ += made;
            const qint64 consumed = consumed_ + (given - stream.avail_in);
            if ((maxBytes_ > 0 && produced_ > maxBytes_) ||
                (produced_ > kBombFloor && produced_ > kBombRatio * consumed)) {
                return fail(Result::TooLarge);
            }
            ended_ = status == Z_STREAM_END;
            more = !ended_ && status != Z_BUF_ERROR && (stream.avail_in > 0 || stream.avail_out == 0);
        }
        const uInt used = given - stream.avail_in;
        offset += used;
        consumed_ += used;
    }
    return Result::Decoding;
}
