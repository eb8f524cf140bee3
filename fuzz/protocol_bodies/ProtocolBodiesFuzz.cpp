// The envelope and body readers on arbitrary bytes. The first byte picks one of the received types; the
// rest is read twice: as a whole line, and as the "body" of an envelope of that type, so that every body
// reader sees arbitrary JSON without the fuzzer having to find the type texts first. Whatever was read is
// written back, which must not fail either.
#include "protocol/MessageModel.h"
#include "protocol/SubMessageModelFoctory.h"

#include <cstdint>
#include <cstdlib>

namespace {

void readAndWrite(const QByteArray& line) {
    const auto model = MessageModel::fromLine(line);
    const QByteArray written = model->toLine();
    if (written.count('\n') != 1 || !written.endsWith('\n'))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static const QStringList types = SubMessageModelFoctory::sharedInstance().types();
    const QByteArray type = types.at(data[0] % types.size()).toUtf8();
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    readAndWrite(rest);
    readAndWrite(QByteArray(R"({"type":")") + type + R"(","body":)" + rest + "}");
    return 0;
}
