// The received-line path: bytes cut into lines in reads of varying size, each
// line decoded ("#xD", leading "#") and read into an envelope.
#include "platform/net/LineSocket.h"
#include "protocol/MessageModel.h"
#include "protocol/QwShopProtocol.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the read size, so lines are cut at different places.
    const size_t readSize = 1 + data[0] % 64;
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    // A small cap, so the skipping of oversized lines is reached as well.
    LineBuffer buffer(256);
    for (qsizetype from = 0; from < input.size(); from += qsizetype(readSize)) {
        for (const QByteArray& line : buffer.append(input.mid(from, qsizetype(readSize)))) {
            if (line.contains('\n') || line.size() > 256) {
                std::abort();
            }
            const QByteArray decoded = QwShopProtocol::decodeLine(line);
            // Each code turns into at most two bytes, and none is left behind.
            if (decoded.size() > line.size() || decoded.contains("#xD")) {
                std::abort();
            }
            MessageModel::fromLine(decoded);
            QwShopProtocol::traceText(decoded);
        }
    }
    return 0;
}
