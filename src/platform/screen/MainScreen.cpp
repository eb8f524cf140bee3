#include "platform/screen/MainScreen.h"

#include <atomic>

namespace MainScreen {

namespace {

constexpr quint64 pack(int width, int height) {
    return (quint64(quint32(width)) << 32) | quint64(quint32(height));
}

// Width in the high half, height in the low half.
std::atomic<quint64> snapshot{pack(375, 667)};

} // namespace

QSize size() {
    const quint64 packed = snapshot;
    return QSize(int(packed >> 32), int(packed & 0xffffffffu));
}

void setSize(QSize size) {
    snapshot = pack(size.width(), size.height());
}

} // namespace MainScreen
