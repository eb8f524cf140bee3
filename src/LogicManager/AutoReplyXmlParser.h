#pragma once

#include <QByteArray>

namespace store {
class Store;
} // namespace store

// Reads an automatic-reply document into the store, element by element: each
// of the three reply elements sets its reply's row (created when missing) as
// soon as it is read, so the elements before a break in the document stay
// applied and an element the document lacks leaves its row alone. A reply is
// on only for the switch "true", letter for letter, and with a text. The
// document's texts are later sent to customers, so it is read without loading
// a DTD or resolving an external entity, and one over 64 KiB is not read.
class AutoReplyXmlParser {
public:
    static constexpr qsizetype kMaxDocumentBytes = 64 * 1024;

    // Whether the whole document was read without error and every element stored.
    [[nodiscard]] static bool parse(store::Store& store, const QByteArray& data);
};
