// Received voice files: any bytes go to the decoder and the play time, which
// must agree on whether the file is decodable; a decoded WAV must hold exactly
// the whole frames that the header's frame size finds in the file. The CAF
// head reader gets the same bytes.
#include "ExternalLib/SpeexHandler/SpeexHandler.h"

#include <QtEndian>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QByteArray> wave = SpeexHandler::DecodeSpeexToPCM(bytes);
    const float seconds = SpeexHandler::getPlayerTime(bytes);
    if (wave.has_value() != (seconds > 0) || !(seconds >= 0)) {
        std::abort();
    }
    if (wave) {
        const int32_t frameSize = qFromLittleEndian<int32_t>(data + kSpeexFrameSizeOffset);
        if (frameSize < 1 || frameSize > kSpeexMaxFrameBytes) {
            std::abort();
        }
        const qsizetype frames = (bytes.size() - kSpeexHeaderBytes) / frameSize;
        const qsizetype samples = frames * kSpeexFrameSamples * 2;
        if (frames == 0 || wave->size() != kWaveHeaderBytes + samples ||
            qFromLittleEndian<uint32_t>(wave->constData() + 4) != uint32_t(40 + samples) ||
            qFromLittleEndian<uint32_t>(wave->constData() + 44) != uint32_t(samples)) {
            std::abort();
        }
    }
    if (SkipCaffHead(bytes) > bytes.size()) {
        std::abort();
    }
    return 0;
}
