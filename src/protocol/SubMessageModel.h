#pragma once

#include <QJsonValue>
#include <QLatin1StringView>

class JsonLineWriter;

// The base of every message body. serialize() READS the JSON value found under the envelope's "body" into
// the fields; deserialize() WRITES the fields as the JSON value to send under "body". Readers never throw:
// a value of the wrong kind ends the reading of that body silently and the fields read so far stay.
// Fields that keep a received JSON value unchanged (QJsonValue) are undefined until a value came.
class SubMessageModel {
public:
    virtual ~SubMessageModel() = default;

    // The base has no fields: it reads nothing.
    virtual void serialize(const QJsonValue& body);
    // The JSON value to send under "body"; an undefined value means the message has no "body" key.
    // The base writes an empty object.
    virtual QJsonValue deserialize() const;
    // Writes the body under key as deserialize() gives it; a body sent in bulk writes itself straight.
    virtual void write(JsonLineWriter& writer, QLatin1StringView key) const;
};
