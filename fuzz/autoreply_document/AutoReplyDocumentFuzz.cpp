// The automatic-reply document reader on arbitrary bytes, against a real store
// file: it never crashes, and whatever it stores keeps the rule that a reply
// without text is off.
#include "DBModel/ReplyFirstDB.h"
#include "DBModel/ReplyHuangDB.h"
#include "DBModel/ReplyLeaveDB.h"
#include "DBModel/UserStore.h"
#include "LogicManager/AutoReplyXmlParser.h"
#include "platform/store/Store.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

store::Store& fuzzStore() {
    // The store's main context belongs to the application's thread: this one.
    static int argc = 1;
    static char name[] = "fuzz_autoreply_document";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    static std::shared_ptr<store::Store> store =
        store::Store::open(dir.filePath(QStringLiteral("replies.sqlite")), UserStore::schema()).store;
    if (!store) {
        std::abort();
    }
    return *store;
}

template <class E> void check(const store::Context& context) {
    if (context.count<E>() > 1) {
        std::abort();
    }
    const auto row = context.first<E>();
    if (row && row->enable.value_or(false) && row->msg.value_or(QString()).isEmpty()) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    store::Store& store = fuzzStore();
    const bool read = AutoReplyXmlParser::parse(
        store, QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (read && size > size_t(AutoReplyXmlParser::kMaxDocumentBytes)) {
        std::abort();
    }
    check<ReplyFirstDB>(store.main());
    check<ReplyLeaveDB>(store.main());
    check<ReplyHuangDB>(store.main());
    // Delivers the store's change reports, which would otherwise pile up.
    QCoreApplication::processEvents();
    return 0;
}
