#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringView>

#include <span>

// Writes one JSON text straight from fields, byte for byte as QJsonDocument::toJson(Compact) writes the
// same values: strings as UTF-8 with only '"', '\\' and control characters escaped (and a lone surrogate
// as \uXXXX), numbers as Qt writes them. The caller writes each object's keys in the order Qt keeps them
// (sorted); value() walks a JSON value in its own order.
//
// A traced writer also remembers where the string value of every secret key stands, so that trace() can
// give the text for the log with those values masked (Log::mask) without writing it twice.
class JsonLineWriter {
public:
    explicit JsonLineWriter(bool traced = false);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // key must be plain ASCII that needs no escape (the protocol's own keys).
    void key(QLatin1StringView key);
    // Any JSON value; an undefined one is written as null, as Qt writes it inside a list.
    void value(const QJsonValue& value);

    // A key and its text, left out when the text is empty: no writer sends an empty text.
    void member(QLatin1StringView key, const QString& text);
    // A key and its value, left out when the value is undefined or an empty text.
    void member(QLatin1StringView key, const QJsonValue& value);
    // A key and its text, the empty text included.
    void field(QLatin1StringView key, QStringView text);
    // A key and a value given as its JSON text, written as it is: a value read from a received line
    // whose exact text Qt's values cannot hold (a number past the 64-bit range). The text must be one
    // JSON value as a reader took it.
    void verbatim(QLatin1StringView key, QByteArrayView json);

    const QByteArray& text() const { return out_; }
    // Ends the text with the line feed that ends a line and gives it.
    QByteArray line();
    // The text with the value of every secret key masked; only a traced writer masks.
    QString trace() const;

    // The keys whose string values a trace masks, at any depth.
    static std::span<const QLatin1StringView> secretKeys();
    static bool isSecretKey(QLatin1StringView key);
    static bool isSecretKey(QStringView key);

private:
    // A string value of a secret key: where it stands in the text, quotes included.
    struct Secret {
        qsizetype begin;
        qsizetype end;
        QString value;
    };

    void separate();
    void raw(QLatin1StringView text);
    void string(QStringView text);
    void integer(qint64 number);
    void boolean(bool flag);
    // A string value, remembered for the trace when secret.
    void maskable(bool secret, QStringView text);
    void number(const QJsonValue& value);

    QByteArray out_;
    QList<Secret> secrets_;
    bool first_ = true; // no comma before the next key or value
    bool traced_;
};
