#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

class JsonLineValue;

// Reads one received JSON line in place: a single validating pass records where every value stands, and
// the readers then take the fields they want straight from the line's bytes, without building Qt's JSON
// objects first. It takes only the lines whose every value it reads exactly as QJsonDocument::fromJson
// does; for anything else (not an object, a syntax error, an unusual key or text, a key read twice over)
// parse() or declined() says so, and the caller reads the line with Qt instead. So a line gives the same
// values whichever way it was read. The same pass holds the line to the bounds below, and to the grammar
// where Qt's parse is lenient; measure() holds a line this reader does not take to them before Qt reads
// it, counting as this reader does. Numbers other than short whole ones (fractions,
// exponents, long numbers) are read by Qt from their own text, and each keeps that text (source()):
// Qt's reading rounds long numbers, and a number's exact value is known only from it.
class JsonLineReader {
public:
    // Objects and lists inside each other. A message goes a few levels down; an organisation tree takes
    // two levels a group, so this leaves room for groups thirty deep.
    static constexpr int kMaxDepth = 64;
    // The keys of one object. A body has a few dozen; the maps some carry (address prompts) a handful.
    // Each key a reader asks for is found by a walk over its object's keys, so this bounds that walk.
    static constexpr int kMaxKeys = 4096;
    // The values of one line: the line's own object, every member of an object and every element of a
    // list. The largest line the platform sends, an organisation tree, holds a few values for each
    // colleague, some tens of thousands for the biggest shops; each value read takes room, so this bounds
    // what one line may take.
    static constexpr int kMaxValues = 100000;

    // What keeps a line from being read as it stands: a bound it passes, or a control character inside a
    // text, bare or after a backslash, which JSON does not allow (Qt's parse takes both, and the text is
    // cut there further on).
    enum class Fault : std::uint8_t { None, TooDeep, TooManyKeys, TooManyValues, ControlCharacter };
    // The first fault of a line, by one scan of its bytes that reads nothing (a line that is not JSON is
    // measured as far as its brackets and quotes go).
    static Fault measure(QByteArrayView line);

    // False when the line is not one this reader takes; then nothing may be read from it. The pass stops at
    // the first fault (fault()); a line without one that is not taken is Qt's to read.
    bool parse(QByteArrayView line);
    // Reads only the envelope of a line that has a fault: the top-level members named (the envelope's
    // own) and the members of its "from" and "to" objects. Every other member of the line is passed over
    // without a look at what it or its key holds, and so is every object or list inside the envelope
    // (however deep it goes, whatever its texts hold), which reads as an empty one. A text of the
    // envelope with a control character in it keeps the character, as Qt reads it, and fault() tells of
    // it. False when the envelope itself has another fault (more than kMaxKeys members of its own, or
    // in "from" or "to"), or is not one this reader takes (a member's key written with escapes, which
    // may name one of the envelope's in disguise); members must outlive the reading of the line.
    bool parseEnvelope(QByteArrayView line, std::span<const QLatin1StringView> members);
    // The text of the top-level member under key as it stands in a line that Qt reads (a text's with its
    // quotes), the last one where the key is written more than once, as Qt keeps the last; empty when
    // there is none. A key written with escapes counts as the text Qt reads from it.
    static QByteArrayView memberSource(QByteArrayView line, QLatin1StringView key);
    Fault fault() const { return fault_; }
    // The top-level object of a parsed line.
    JsonLineValue root() const;
    // Set by a read that met what only Qt's reading gives right (a key that appears twice): the fields
    // read from this line must be thrown away.
    bool declined() const { return declined_; }

private:
    friend class JsonLineValue;
    enum class Kind : std::uint8_t { Object, Array, String, Integer, Real, True, False, Null };
    struct Node {
        Kind kind;
        std::uint8_t form; // of a string: plain ASCII, other UTF-8, or with escapes
        int begin;      // of a string, its first byte inside the quotes; of any other value, its first byte
        int length;     // bytes from begin: a string's up to the closing quote, a container's to its end
        int next;       // the node after this value and everything inside it
        qint64 integer; // an Integer's value
        double real;    // a Real's value: a number Qt holds as a double
    };

    bool read(QByteArrayView line, bool envelopeOnly);
    // depth: the objects and lists around the value; open: whether what a container holds is recorded.
    int value(int depth, bool open);
    // Passes over the object or list at the current place, recording nothing of it.
    void skipContainer();
    bool skipValue();
    // Whether the key names one of the members an envelope is read for.
    bool isMember(QByteArrayView key) const;
    static qsizetype pastContainer(QByteArrayView line, qsizetype at);
    int string();
    void fail(Fault fault = Fault::None) {
        failed_ = true;
        noteFault(fault);
    }
    // The first fault met is the line's.
    void noteFault(Fault fault) {
        if (fault_ == Fault::None)
            fault_ = fault;
    }
    // Reads the number at the current place into the node; false when it is none Qt reads.
    bool number(Node& node);
    void skipSpace();
    QString text(const Node& node) const;
    QJsonValue jsonValue(int node) const;

    QByteArrayView line_;
    qsizetype at_ = 0;
    bool failed_ = false;
    bool envelopeOnly_ = false;
    std::span<const QLatin1StringView> members_;
    Fault fault_ = Fault::None;
    int values_ = 0;
    mutable bool declined_ = false;
    std::vector<Node> nodes_;
};

// One value of a parsed line, or an absent one; reads like QJsonValue and QJsonObject, so that a reader
// written once for both (a template) takes either.
class JsonLineValue {
public:
    JsonLineValue() = default;
    JsonLineValue(const JsonLineReader* reader, int node) : reader_(reader), node_(node) {}

    bool isUndefined() const { return node_ < 0; }
    bool isObject() const;
    bool isString() const;
    // The object itself: a value reads its members.
    const JsonLineValue& toObject() const { return *this; }
    // The member of an object under key; absent when there is none or this is not an object.
    JsonLineValue value(QLatin1StringView key) const;
    bool contains(QLatin1StringView key) const { return !value(key).isUndefined(); }
    // A string's text (null when absent, empty for any other kind).
    QString toString() const;
    // The value as Qt reads it (undefined when absent).
    QJsonValue toJsonValue() const;
    // The value's JSON text as it stands in the line (a string's with its quotes), for as long as the
    // line lives; empty when absent.
    QByteArrayView source() const;

private:
    const JsonLineReader* reader_ = nullptr;
    int node_ = -1;
};
