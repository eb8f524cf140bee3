/*
 * Turns a list of equally sized images into the bytes of one animated GIF. encode goes over the
 * pixels twice: first it counts the visible colours of all frames, from which choosePalette makes
 * the shared colour table, then it maps each pixel to its nearest table entry and passes each
 * frame's indices to compress. Both passes read pixels through shown, so the colours looked up are
 * the same ones that were counted. compress packs the indices with LZW, and BitWriter cuts the
 * resulting bits into sub-blocks.
 */
#include "GifWriter.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

// Index 0 is kept for transparency, which leaves 255 of the table's 256 entries for colours.
// Palette entry i is therefore index i + 1 in the file.
constexpr int kTransparent = 0;
constexpr int kMaxColours = 255;

// Writes codes of varying width, least significant bit first, into
// sub-blocks of at most 255 bytes.
class BitWriter {
public:
    // Keeps a reference to out, which must outlive the writer.
    explicit BitWriter(QByteArray& out) : out_(out) {}

    void write(int code, int width) {
        // At most 7 bits are left over from the call before and a code has at most 12, so 32 bits
        // are enough. Writing 256 at width 9 into an empty buffer emits the byte 0 and keeps a
        // single 1 bit.
        bits_ |= static_cast<quint32>(code) << count_;
        count_ += width;
        while (count_ >= 8) {
            pushByte(static_cast<char>(bits_ & 0xFF));
            bits_ >>= 8;
            count_ -= 8;
        }
    }

    // Must be called once after the last code: it pads the last bits with zeros to a byte, pushes
    // out the part-filled block and adds the empty block that ends the data.
    void finish() {
        if (count_ > 0) {
            pushByte(static_cast<char>(bits_ & 0xFF));
        }
        flushBlock();
        out_.append('\0');
    }

private:
    void pushByte(char byte) {
        block_.append(byte);
        // A block's length is written in one byte, so 255 is the most it can hold.
        if (block_.size() == 255) {
            flushBlock();
        }
    }
    void flushBlock() {
        // An empty block here would write a zero length, which a reader takes for the end of the
        // data.
        if (!block_.isEmpty()) {
            out_.append(static_cast<char>(block_.size()));
            out_.append(block_);
            block_.clear();
        }
    }

    QByteArray& out_;
    QByteArray block_;
    quint32 bits_ = 0;
    int count_ = 0;
};

// Low byte first, and only the low 16 bits are kept: 300 becomes 0x2C 0x01.
void appendWord(QByteArray& out, int value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

// An opaque colour with how often it occurs.
struct Entry {
    QRgb colour;
    int count;
};

int channel(QRgb c, int which) {
    return which == 0 ? qRed(c) : which == 1 ? qGreen(c) : qBlue(c);
}

// Median cut: split the box with the widest channel range (weighted by its
// pixel count) at its median until there are enough boxes; each box's
// colour is its pixels' mean.
QList<QRgb> choosePalette(std::vector<Entry> entries) {
    // A half-open range of entries. Splitting a box sorts within its own range only, so the ranges
    // of the other boxes stay valid.
    struct Box {
        size_t begin;
        size_t end;
    };
    // Gives the largest spread of the three channels and stores its channel in which. On a tie the
    // earlier channel wins, red before green before blue.
    auto widest = [&](const Box& box, int* which) {
        std::array<int, 3> lo{255, 255, 255};
        std::array<int, 3> hi{0, 0, 0};
        for (size_t i = box.begin; i < box.end; ++i) {
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], channel(entries[i].colour, c));
                hi[c] = std::max(hi[c], channel(entries[i].colour, c));
            }
        }
        int best = 0;
        for (int c = 1; c < 3; ++c) {
            if (hi[c] - lo[c] > hi[best] - lo[best]) {
                best = c;
            }
        }
        *which = best;
        return hi[best] - lo[best];
    };
    // Without any visible pixel this one box is empty, is never split and gives no colour, so the
    // palette comes back empty.
    std::vector<Box> boxes{{0, entries.size()}};
    while (boxes.size() < static_cast<size_t>(kMaxColours)) {
        qint64 bestScore = 0;
        size_t bestBox = 0;
        int bestChannel = 0;
        for (size_t b = 0; b < boxes.size(); ++b) {
            if (boxes[b].end - boxes[b].begin < 2) {
                continue;
            }
            int which = 0;
            const qint64 range = widest(boxes[b], &which);
            qint64 pixels = 0;
            for (size_t i = boxes[b].begin; i < boxes[b].end; ++i) {
                pixels += entries[i].count;
            }
            // A range of 100 over 2 pixels scores 20000 and beats a range of 10 over 100 pixels
            // with 10000. The product needs 64 bits: at a range of 255 it passes the int limit
            // from 33026 pixels on.
            const qint64 score = range * range * pixels;
            if (score > bestScore) {
                bestScore = score;
                bestBox = b;
                bestChannel = which;
            }
        }
        // No box has two different colours left. Frames with at most 255 visible colours in all
        // end here or at the limit with one colour per box, and so keep their colours exactly.
        if (bestScore == 0) {
            break;
        }
        Box& box = boxes[bestBox];
        std::stable_sort(entries.begin() + box.begin, entries.begin() + box.end,
                         [&](const Entry& a, const Entry& b) {
                             return channel(a.colour, bestChannel) < channel(b.colour, bestChannel);
                         });
        // The median counts distinct colours, not pixels: a box from 10 to 15 splits at 12, into
        // two and three entries. As the box has at least two entries, neither half is empty.
        const size_t middle = box.begin + (box.end - box.begin) / 2;
        boxes.push_back({middle, box.end});
        // Goes through the index again because push_back may have moved the boxes and left the
        // reference box dangling.
        boxes[bestBox].end = middle;
    }
    QList<QRgb> palette;
    for (const Box& box : boxes) {
        qint64 sum[3] = {0, 0, 0};
        qint64 pixels = 0;
        for (size_t i = box.begin; i < box.end; ++i) {
            for (int c = 0; c < 3; ++c) {
                sum[c] += static_cast<qint64>(channel(entries[i].colour, c)) * entries[i].count;
            }
            pixels += entries[i].count;
        }
        if (pixels > 0) {
            palette << qRgb(static_cast<int>(sum[0] / pixels), static_cast<int>(sum[1] / pixels),
                            static_cast<int>(sum[2] / pixels));
        }
    }
    return palette;
}

// The pixel as it will show: nothing below half opacity, else over white.
std::optional<QRgb> shown(QRgb premultiplied) {
    const int a = qAlpha(premultiplied);
    if (a < 128) {
        return std::nullopt;
    }
    // White's share is simply added because the channels are already multiplied by alpha: at alpha
    // 128 a red of 100 becomes 100 + 127 = 227. A premultiplied channel is never above its alpha,
    // so the sum stays within 255.
    const int white = 255 - a;
    return qRgb(qRed(premultiplied) + white, qGreen(premultiplied) + white, qBlue(premultiplied) + white);
}

} // namespace

// prefix holds the code of the longest run matched so far and not yet written. The indices 7 7 7
// give clear, 7, 258, end: the first pair 7 7 is entered as code 258, and the next 7 then extends
// the run to that entry.
QByteArray GifWriter::compress(const QByteArray& indices) {
    constexpr int kMinCodeSize = 8;
    constexpr int kClear = 1 << kMinCodeSize;
    constexpr int kEnd = kClear + 1;
    constexpr int kMaxCode = 4096;
    QByteArray out;
    out.append(static_cast<char>(kMinCodeSize));
    BitWriter writer(out);
    std::unordered_map<quint32, int> table;
    int codeSize = kMinCodeSize + 1;
    int nextCode = kEnd + 1;
    writer.write(kClear, codeSize);
    if (indices.isEmpty()) {
        writer.write(kEnd, codeSize);
        writer.finish();
        return out;
    }
    int prefix = static_cast<quint8>(indices[0]);
    for (qsizetype i = 1; i < indices.size(); ++i) {
        const int k = static_cast<quint8>(indices[i]);
        // Prefixes stay below 4096 and k below 256, so each pair has its own key: 258 and 7 give
        // 258 * 256 + 7 = 66055.
        const quint32 key = static_cast<quint32>(prefix) << 8 | static_cast<quint32>(k);
        const auto found = table.find(key);
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        writer.write(prefix, codeSize);
        if (nextCode < kMaxCode) {
            table.emplace(key, nextCode++);
            // The reader widens its codes once the code it would add next no
            // longer fits; it adds each code one step after the writer.
            if (nextCode > (1 << codeSize) && codeSize < 12) {
                // Once code 512 has been given out, nextCode is 513 and the width goes from 9 to
                // 10. It stops at 12, the widest code GIF allows.
                ++codeSize;
            }
        } else {
            // The table is full. The clear code must go out at the old width, before codeSize is
            // reset, because the reader still reads at that width.
            writer.write(kClear, codeSize);
            table.clear();
            codeSize = kMinCodeSize + 1;
            nextCode = kEnd + 1;
        }
        prefix = k;
    }
    // The last run is still pending when the input ends, and without this it would be lost.
    writer.write(prefix, codeSize);
    writer.write(kEnd, codeSize);
    writer.finish();
    return out;
}

QByteArray GifWriter::encode(const QList<Frame>& frames) {
    if (frames.isEmpty() || frames.first().image.isNull()) {
        return {};
    }
    const QSize size = frames.first().image.size();
    QList<QImage> images;
    QHash<QRgb, int> counts;
    for (const Frame& frame : frames) {
        // This also turns away a null later frame, whose size is 0 by 0.
        if (frame.image.size() != size) {
            return {};
        }
        // shown expects premultiplied channels, and the rows are read as 32-bit pixels, so other
        // formats must be converted first.
        const QImage image = frame.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < size.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                if (const auto colour = shown(row[x])) {
                    ++counts[*colour];
                }
            }
        }
        images << image;
    }
    std::vector<Entry> entries;
    entries.reserve(counts.size());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        entries.push_back({it.key(), it.value()});
    }
    // In a fixed order, so that the same frames always give the same file.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.colour < b.colour; });
    const QList<QRgb> palette = choosePalette(std::move(entries));

    QByteArray out("GIF89a");
    appendWord(out, size.width());
    appendWord(out, size.height());
    out.append(static_cast<char>(0xF7)); // a global table of 256 colours
    out.append(static_cast<char>(kTransparent));
    out.append('\0');
    out.append(3, '\0'); // index 0: the transparent colour
    for (int i = 0; i < kMaxColours; ++i) {
        // The header promises 256 entries, so a short palette is filled up with black. indexOf
        // never gives an index in that filling.
        const QRgb c = palette.value(i, qRgb(0, 0, 0));
        out.append(static_cast<char>(qRed(c)));
        out.append(static_cast<char>(qGreen(c)));
        out.append(static_cast<char>(qBlue(c)));
    }
    // Loop for ever.
    out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
    appendWord(out, 0);
    out.append('\0');

    // Remembers the answer for each colour across all frames, so the palette is searched once per
    // distinct colour.
    QHash<QRgb, int> nearest;
    auto indexOf = [&](QRgb colour) {
        const auto known = nearest.constFind(colour);
        if (known != nearest.cend()) {
            return *known;
        }
        // The palette has an entry whenever this runs, since a pixel that reaches indexOf was also
        // counted in the first pass.
        int best = 0;
        int bestDistance = INT_MAX;
        for (int i = 0; i < palette.size(); ++i) {
            const int dr = qRed(colour) - qRed(palette[i]);
            const int dg = qGreen(colour) - qGreen(palette[i]);
            const int db = qBlue(colour) - qBlue(palette[i]);
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        nearest.insert(colour, best + 1);
        return best + 1;
    };
    for (int f = 0; f < images.size(); ++f) {
        // Graphic control: each frame replaces the last one; index 0 is clear.
        out.append("\x21\xF9\x04", 3);
        // Disposal method 2 in the bits from bit 2 up, with bit 0 marking a transparent index.
        // Method 2 clears the frame's area before the next one; otherwise the old frame would show
        // through the new one's transparent pixels.
        out.append(static_cast<char>(2 << 2 | 1));
        // GIF counts delays in hundredths of a second, so milliseconds are rounded: 90 gives 9 and
        // 95 gives 10. The least is 2, also for a delay of 0.
        appendWord(out, std::max(2, (frames[f].delayMs + 5) / 10));
        out.append(static_cast<char>(kTransparent));
        out.append('\0');
        // The image descriptor: each frame starts at 0, 0 and covers the whole picture, with no
        // colour table of its own.
        out.append('\x2C');
        appendWord(out, 0);
        appendWord(out, 0);
        appendWord(out, size.width());
        appendWord(out, size.height());
        out.append('\0');
        QByteArray indices;
        indices.reserve(size.width() * size.height());
        for (int y = 0; y < size.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(images[f].constScanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                const auto colour = shown(row[x]);
                indices.append(static_cast<char>(colour ? indexOf(*colour) : kTransparent));
            }
        }
        out.append(compress(indices));
    }
    out.append('\x3B');
    return out;
}
