#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

struct z_stream_s;

// Decodes a reply body sent compressed ("gzip" or "deflate", the codings this client asks for) piece by
// piece as it arrives, and tells whether the compressed stream reached its end: a body cut anywhere, with
// or without the length it announced, never reads as whole. Concatenated gzip members decode one after the
// other; anything else after the end is a corrupt body. It never makes more than its bound, nor, past
// kBombFloor, more than kBombRatio times what it was given: a small body that would decode to a huge one
// costs no more than that to refuse.
class ContentDecoder {
public:
    static constexpr qint64 kBombFloor = 10LL * 1024 * 1024;
    static constexpr qint64 kBombRatio = 40;

    // What a reply's Content-Encoding asks of its reader.
    enum class Coding { Identity, Compressed, Unreadable };
    static Coding codingOf(QByteArrayView contentEncoding);

    enum class Result { Decoding, TooLarge, Corrupt };

    // maxBytes: the most the body may decode to; 0 or less, no bound but the bomb's.
    explicit ContentDecoder(qint64 maxBytes);
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    // Decodes the next piece of the body onto out. Once it answers other than Decoding it takes no more.
    Result feed(QByteArrayView piece, QByteArray& out);
    // Whether the compressed stream has reached its end with nothing after it.
    bool ended() const { return ended_; }

private:
    std::unique_ptr<z_stream_s> stream_;
    qint64 maxBytes_ = 0;
    qint64 consumed_ = 0;
    qint64 produced_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};
