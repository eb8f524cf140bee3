// The quick-reply document reader on arbitrary bytes: it never crashes, and
// whatever it read has the shape its callers walk: groups as maps whose
// "content" is a list of maps, names and codes as texts.
#include "Utility/QuickReplyXmlParser.h"

#include <QVariantMap>

#include <cstdint>
#include <cstdlib>

namespace {

void checkText(const QVariantMap& map, const char* key) {
    if (map.contains(QLatin1String(key)) && map.value(QLatin1String(key)).typeId() != QMetaType::QString) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QVariantList groups;
    (void)QuickReplyXmlParser::parse(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)), groups);
    for (const QVariant& group : groups) {
        if (group.typeId() != QMetaType::QVariantMap) {
            std::abort();
        }
        const QVariantMap map = group.toMap();
        checkText(map, "name");
        const QVariant content = map.value(QStringLiteral("content"));
        if (content.typeId() != QMetaType::QVariantList) {
            std::abort();
        }
        for (const QVariant& message : content.toList()) {
            if (message.typeId() != QMetaType::QVariantMap) {
                std::abort();
            }
            checkText(message.toMap(), "code");
            checkText(message.toMap(), "item");
        }
    }
    return 0;
}
