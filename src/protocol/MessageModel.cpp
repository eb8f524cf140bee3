#include "protocol/MessageModel.h"

#include "platform/log/LogLevel.h"
#include "protocol/BodyFields.h"
#include "protocol/JsonLineReader.h"
#include "protocol/JsonLineWriter.h"
#include "protocol/LineBodies.h"
#include "protocol/QwShopProtocolUtils.h"
#include "protocol/SubMessageModelFoctory.h"

#include <QJsonDocument>

#include <algorithm>
#include <atomic>

using namespace Qt::StringLiterals;

namespace {
std::atomic<bool> waiterFlag{false};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether the integer part (toward zero) of a JSON number's text lies in the 64-bit range, judged on its
// digits: Qt's reading rounds a long number, and reads -2^63 - 1 as -2^63.
bool integerPartFits(QByteArrayView number) {
    const bool negative = number.startsWith('-');
    qsizetype i = negative ? 1 : 0;
    // Most numbers are whole and short: those fit.
    if (number.size() - i <= 18 && std::all_of(number.begin() + i, number.end(), isDigit))
        return true;
    QByteArray digits; // every digit of the mantissa; the point stands after `point` of them
    for (; i < number.size() && isDigit(number[i]); ++i)
        digits += number[i];
    qint64 point = digits.size();
    if (i < number.size() && number[i] == '.') {
        for (++i; i < number.size() && isDigit(number[i]); ++i)
            digits += number[i];
    }
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        const bool down = i < number.size() && number[i] == '-';
        if (i < number.size() && (number[i] == '-' || number[i] == '+'))
            ++i;
        qint64 exponent = 0;
        for (; i < number.size() && isDigit(number[i]); ++i)
            exponent = std::min<qint64>(exponent * 10 + (number[i] - '0'), 1'000'000);
        point += down ? -exponent : exponent;
    }
    // Leading zeros stand before the point and count for nothing.
    qsizetype lead = 0;
    while (lead < digits.size() && digits[lead] == '0')
        ++lead;
    point -= lead;
    if (lead == digits.size() || point <= 0)
        return true; // the integer part is 0
    if (point > 19)
        return false;
    QByteArray integer = negative ? "-" : "";
    integer += digits.mid(lead, point);
    integer += QByteArray(std::max<qint64>(0, point - (digits.size() - lead)), '0');
    bool ok = false;
    [[maybe_unused]] const qint64 value = integer.toLongLong(&ok);
    return ok;
}

// Whether the integer rule reads the value as it is, without limiting it to the 64-bit range. source is
// the value's text in the line where it was read in place; a number read by Qt alone is judged by Qt's
// reading of it, which takes -2^63 - 1 and the numbers just below it for -2^63.
bool fitsInteger(const QJsonValue& value, QByteArrayView source) {
    if (value.isDouble()) {
        if (!source.isEmpty())
            return integerPartFits(source);
        if (value.toInteger(0) == value.toInteger(1))
            return true; // an integer Qt keeps exactly
        const double d = value.toDouble();
        return d >= -9223372036854775808.0 && d < 9223372036854775808.0;
    }
    if (!value.isString())
        return true;
    // The leading decimal number, as the rule reads it: blanks skipped, an optional sign, digits.
    const QString text = value.toString();
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    const qsizetype digits = i;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
        ++i;
    if (i == digits)
        return true;
    bool ok = false;
    [[maybe_unused]] const qint64 number = QStringView(text).mid(start, i - start).toLongLong(&ok);
    return ok;
}
} // namespace

namespace {

template <class Object> void readSource(MessageSourceModel& self, const Object& dictionary) {
    const auto appValue = dictionary.value("app"_L1);
    // A present "app" of the wrong kind counts as empty: it must not bring in the default either.
    self.app =
        appValue.isUndefined() ? MessageModel::defaultAppId() : JsonRules::text(appValue).value_or(u""_s);
    // A pin is a text: a number names no one (as a present value of another kind does).
    const auto pinValue = dictionary.value("pin"_L1);
    self.pin = pinValue.isUndefined() ? QString() : pinValue.isString() ? pinValue.toString() : u""_s;
}

template <class Value> std::shared_ptr<MessageSourceModel> sourceModel(const Value& value) {
    if (!value.isObject())
        return nullptr;
    auto source = std::make_shared<MessageSourceModel>();
    readSource(*source, value.toObject());
    return source;
}

// The type as logged: the protocol's own words only, since any other text is the peer's.
QString typeWord(const QString& type) {
    const bool word =
        !type.isEmpty() && type.size() <= 40 && std::all_of(type.begin(), type.end(), [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                   c == u'_';
        });
    return word ? type : u"(unknown type)"_s;
}

// An identifier as logged: itself when it is within the bound, else its length.
QString shown(const QString& identifier) {
    return identifier.size() <= MessageModel::kMaxIdentifier ? identifier
                                                             : u"of %1 characters"_s.arg(identifier.size());
}

// Says what was refused: the number as it came, or as Qt read it where that is all there is.
void warnRefused(const MessageModel& self, const QJsonValue& mid) {
    LogLevel::warning(QStringLiteral("refused a \"%1\" message whose number %2 is past the 64-bit range")
                          .arg(typeWord(self.type),
                               shown(self.refusedMid.isEmpty() ? JsonRules::text(mid).value_or(QString())
                                                               : QString::fromUtf8(self.refusedMid))));
}

// A line that gives no envelope, by its size and why; never its text.
void warnDropped(qsizetype size, const QString& why) {
    LogLevel::warning(u"dropped a received line of %1 bytes: %2"_s.arg(size).arg(why));
}

QString unreadable(const QJsonParseError& error) {
    switch (error.error) {
    case QJsonParseError::NoError:
        return u"it is not a JSON object"_s;
    case QJsonParseError::DeepNesting:
        return u"it is nested too deep"_s;
    case QJsonParseError::IllegalUTF8String:
        return u"it is not valid UTF-8"_s;
    case QJsonParseError::IllegalNumber:
        return u"it holds a number out of range"_s;
    default:
        return u"it is not JSON (%1)"_s.arg(error.errorString());
    }
}

// Logs what reading the envelope of object met: a fault (size -1: not known) and a number past the range.
template <class Object>
void report(const MessageModel& self, qsizetype size, const QString& fault, const Object& object) {
    if (!fault.isEmpty()) {
        const QString what = size < 0 ? u"a \"%1\" message"_s.arg(typeWord(self.type))
                                      : u"a \"%1\" line of %2 bytes"_s.arg(typeWord(self.type)).arg(size);
        LogLevel::warning(what + u' ' + fault);
    }
    if (!self.midRefused)
        return;
    if constexpr (std::is_same_v<Object, QJsonObject>)
        warnRefused(self, object.value("mid"_L1));
    else
        warnRefused(self, object.value("mid"_L1).toJsonValue());
}

// What of the envelope is longer than it may be, for the log; empty when nothing is.
QString oversizedPart(const MessageModel& self, qsizetype midLength) {
    const auto longer = [](const QString& text) { return text.size() > MessageModel::kMaxIdentifier; };
    const char* part = nullptr;
    if (self.from && longer(self.from->pin))
        part = "its sender's pin";
    else if (self.from && longer(self.from->app))
        part = "its sender's application id";
    else if (self.to && longer(self.to->pin))
        part = "its addressee's pin";
    else if (self.to && longer(self.to->app))
        part = "its addressee's application id";
    else if (midLength > MessageModel::kMaxIdentifier)
        part = "its number";
    else if (longer(self.gid))
        part = "its group id";
    if (part)
        return u"%1 is longer than %2 characters"_s.arg(QLatin1String(part))
            .arg(MessageModel::kMaxIdentifier);
    // A time is read by a date parser whose work grows with the text.
    if (self.datetime.size() > MessageModel::kMaxDatetime)
        return u"its time is longer than %1 characters"_s.arg(MessageModel::kMaxDatetime);
    return QString();
}

// Why a line passes a bound, for the log.
QString overBoundReason(JsonLineReader::Fault fault) {
    switch (fault) {
    case JsonLineReader::Fault::TooDeep:
        return u"it is nested deeper than %1 levels"_s.arg(JsonLineReader::kMaxDepth);
    case JsonLineReader::Fault::TooManyKeys:
        return u"an object in it has more than %1 keys"_s.arg(JsonLineReader::kMaxKeys);
    case JsonLineReader::Fault::TooManyValues:
        return u"it holds more than %1 values"_s.arg(JsonLineReader::kMaxValues);
    case JsonLineReader::Fault::ControlCharacter:
        return u"it holds a control character inside a text"_s;
    case JsonLineReader::Fault::None:
        break;
    }
    return QString();
}

// The envelope's fields from Qt's object or from a line read in place; false when the body reads only
// Qt's values. midSource is the text of "mid" in the line, where Qt's object was read from a line whose
// text is known. A line with a fault (overBound: past a bound, or a control character in a text) is
// refused, its body not read. fault receives what stopped or refused the reading, for the log.
template <class Object>
bool readEnvelope(MessageModel& self, const Object& object, QString& fault,
                  JsonLineReader::Fault overBound = JsonLineReader::Fault::None,
                  QByteArrayView midSource = {}) {
    FieldReader reader(object);
    reader.text("aid"_L1, self.aid);
    reader.text("type"_L1, self.type);
    reader.text("id"_L1, self.messageId);
    reader.text("ver"_L1, self.version);
    reader.integer("mid"_L1, self.mid);
    reader.text("gid"_L1, self.gid);
    reader.text("datetime"_L1, self.datetime);
    if (!reader.ok()) {
        fault = u"is read only up to \"%1\", whose value is of the wrong kind"_s.arg(reader.stoppedAt());
        return true;
    }
    // A number limited to the 64-bit range would be taken for another message with the same limit in
    // the duplicate check, so the message is refused: it keeps no number and no id (no reply block takes
    // it), and only the dispatcher's handlers of refused messages see it.
    QJsonValue midValue;
    if constexpr (std::is_same_v<Object, QJsonObject>) {
        midValue = object.value("mid"_L1);
    } else {
        const JsonLineValue mid = object.value("mid"_L1);
        midValue = mid.toJsonValue();
        midSource = mid.source();
    }
    if (!fitsInteger(midValue, midSource)) {
        QByteArray asReceived = midSource.toByteArray();
        // A text is known exactly whichever way the line was read.
        if (asReceived.isEmpty() && midValue.isString()) {
            JsonLineWriter writer;
            writer.value(midValue);
            asReceived = writer.text();
        }
        self.midRefused = true;
        self.refusedMid = asReceived;
        self.messageId.clear();
        self.mid = 0;
    }
    self.from = sourceModel(object.value("from"_L1));
    self.to = sourceModel(object.value("to"_L1));
    // An identifier past the bound refuses the message as a number past the range does; what it is
    // acknowledged under stays as it came.
    // A text's characters, whichever way the line was read; a number's, as they stand in the line.
    const qsizetype midLength = midValue.isString() ? midValue.toString().size() : midSource.size();
    if (const QString part = oversizedPart(self, midLength); !part.isEmpty()) {
        self.oversized = true;
        self.messageId.clear();
        fault = u"is refused: "_s + part;
    } else if (overBound != JsonLineReader::Fault::None) {
        self.oversized = true;
        self.messageId.clear();
        fault = u"is refused: "_s + overBoundReason(overBound);
    }
    self.subMsgModel = SubMessageModelFoctory::sharedInstance().create(self.type);
    // The body of a line past a bound is not read: what it is acknowledged under stands in the envelope.
    if (!self.subMsgModel || overBound != JsonLineReader::Fault::None)
        return true;
    const auto body = object.value("body"_L1);
    if (body.isUndefined())
        return true;
    if constexpr (std::is_same_v<Object, QJsonObject>) {
        self.subMsgModel->serialize(body);
        return true;
    } else {
        return readLineBody(*self.subMsgModel, body);
    }
}

// The members of the envelope, which readEnvelope reads (the body aside).
constexpr QLatin1StringView kEnvelopeMembers[] = {"aid"_L1, "type"_L1, "id"_L1,       "ver"_L1, "mid"_L1,
                                                  "gid"_L1, "from"_L1, "datetime"_L1, "to"_L1};

// Whether the line's number stands as it came: a text with a control character in it is no number the
// message can be acknowledged under.
bool numberIntact(const JsonLineValue& root) {
    const QByteArrayView mid = root.value("mid"_L1).source();
    return std::none_of(mid.begin(), mid.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// A line with a fault is refused under its envelope, read alone, so that it can be acknowledged wherever
// the fault stands: outside the envelope (the body, as a rule), or in a part of it the acknowledgement does
// not name (a control character in its time or its sender's pin, which is acknowledged as it came, a
// key of its own, or more members than an object may have). One whose envelope cannot be read alone, or
// whose number is not as it came, gives none.
std::shared_ptr<MessageModel> pastBound(JsonLineReader& reader, const QByteArray& utf8,
                                        JsonLineReader::Fault fault) {
    auto model = std::make_shared<MessageModel>();
    QString why;
    if (reader.parseEnvelope(utf8, kEnvelopeMembers) && numberIntact(reader.root()) &&
        readEnvelope(*model, reader.root(), why, fault) && !reader.declined()) {
        report(*model, utf8.size(), why, reader.root());
        return model;
    }
    // The envelope has a fault of its own, or is not one the reader takes.
    const JsonLineReader::Fault own = reader.fault();
    warnDropped(utf8.size(),
                own != JsonLineReader::Fault::None
                    ? overBoundReason(own)
                    : overBoundReason(fault) + u", and its envelope cannot be read on its own"_s);
    return std::make_shared<MessageModel>();
}

} // namespace

MessageSourceModel::MessageSourceModel(const QJsonObject& dictionary) {
    readSource(*this, dictionary);
}

QJsonObject MessageSourceModel::deserialize() const {
    QJsonObject dic;
    QwShopProtocolUtils::qwSetObject(app, "app"_L1, dic);
    QwShopProtocolUtils::qwSetObject(clientType, "clientType"_L1, dic);
    QwShopProtocolUtils::qwSetObject(pin, "pin"_L1, dic);
    return dic;
}

QString MessageSourceModel::getAppPin() {
    pin = pin.toLower();
    return app + pin;
}

MessageModel::MessageModel()
    : version(u"4.1"_s), from(std::make_shared<MessageSourceModel>()),
      to(std::make_shared<MessageSourceModel>()) {
    from->pin = u""_s;
    from->app = defaultAppId();
    from->clientType = u"ios"_s;
    to->pin = u""_s;
    to->app = defaultAppId();
}

void MessageModel::serialize(const QString& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (doc.isObject())
        serialize(doc.object());
}

void MessageModel::serialize(const QJsonObject& object) {
    QString fault;
    readEnvelope(*this, object, fault);
    report(*this, -1, fault, object);
}

std::shared_ptr<MessageModel> MessageModel::fromLine(const QByteArray& utf8) {
    // Most lines are read in place, in one pass that also holds them to the bounds; the reader keeps its
    // room from line to line.
    thread_local JsonLineReader reader;
    const bool inPlace = reader.parse(utf8);
    JsonLineReader::Fault fault = reader.fault();
    // What the reader does not take is Qt's to read, within the same bounds.
    if (!inPlace && fault == JsonLineReader::Fault::None)
        fault = JsonLineReader::measure(utf8);
    if (fault != JsonLineReader::Fault::None)
        return pastBound(reader, utf8, fault);
    QString why;
    if (inPlace) {
        auto model = std::make_shared<MessageModel>();
        const JsonLineValue root = reader.root();
        if (readEnvelope(*model, root, why) && !reader.declined()) {
            report(*model, utf8.size(), why, root);
            return model;
        }
        why.clear();
    }
    auto model = std::make_shared<MessageModel>();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    if (!doc.isObject()) {
        // A blank line says nothing, so there is nothing to tell of it.
        if (!utf8.trimmed().isEmpty())
            warnDropped(utf8.size(), unreadable(error));
        return model;
    }
    const QJsonObject object = doc.object();
    // The number is judged on its text in the line, as a line read in place has it: Qt's reading rounds it.
    readEnvelope(*model, object, why, JsonLineReader::Fault::None,
                 JsonLineReader::memberSource(utf8, "mid"_L1));
    report(*model, utf8.size(), why, object);
    return model;
}

std::shared_ptr<MessageModel> MessageModel::fromJson(const QJsonObject& object) {
    auto model = std::make_shared<MessageModel>();
    model->serialize(object);
    return model;
}

QJsonObject MessageModel::toJson() const {
    QJsonObject dic;
    QwShopProtocolUtils::qwSetObject(aid, "aid"_L1, dic);
    QwShopProtocolUtils::qwSetObject(type, "type"_L1, dic);
    QwShopProtocolUtils::qwSetObject(version, "ver"_L1, dic);
    if (from)
        dic.insert("from"_L1, from->deserialize());
    if (to)
        dic.insert("to"_L1, to->deserialize());
    QwShopProtocolUtils::qwSetObject(messageId, "id"_L1, dic);
    if (subMsgModel)
        QwShopProtocolUtils::qwSetObject(subMsgModel->deserialize(), "body"_L1, dic);
    return dic;
}

QString MessageModel::deserialize() {
    return QString::fromUtf8(toLine().chopped(1));
}

namespace {
void writeSource(JsonLineWriter& writer, QLatin1StringView key, const MessageSourceModel* source) {
    if (!source)
        return;
    writer.key(key);
    writer.beginObject();
    writer.member("app"_L1, source->app);
    writer.member("clientType"_L1, source->clientType);
    writer.member("pin"_L1, source->pin);
    writer.endObject();
}
} // namespace

QByteArray MessageModel::toLine(QString* trace) {
    return toLine(QwShopProtocolUtils::createUUID(), trace);
}

QByteArray MessageModel::toLine(const QString& id, QString* trace) {
    messageId = id;
    // The keys of toJson() in the order Qt keeps them, so the line is the text Qt would write.
    JsonLineWriter writer(trace != nullptr);
    writer.beginObject();
    writer.member("aid"_L1, aid);
    if (subMsgModel)
        subMsgModel->write(writer, "body"_L1);
    writeSource(writer, "from"_L1, from.get());
    writer.member("id"_L1, messageId);
    writeSource(writer, "to"_L1, to.get());
    writer.member("type"_L1, type);
    writer.member("ver"_L1, version);
    writer.endObject();
    if (trace)
        *trace = writer.trace();
    return writer.line();
}

std::shared_ptr<MessageSourceModel> MessageModel::createSourceModel(const QJsonValue& value) {
    return sourceModel(value);
}

void MessageModel::isYqWaiter(bool waiter) {
    waiterFlag = waiter;
}

bool MessageModel::yqWaiter() {
    return waiterFlag;
}

QString MessageModel::defaultAppId() {
    return waiterFlag ? u"vu.ruvozi"_s : u"im.waiter"_s;
}
