/*
 * Checks loosely typed values, signs requests, reports the screen size and reads typed elements
 * from JSON containers. The QVariant checks for arrays and dictionaries convert to JSON and reuse
 * the JSON checks. Signing joins the pairs with the configured signing text and goes through
 * md5Encode to Password::md5. The getters test the container first, then leave the lookup to
 * global functions that take the container before the key.
 */
#include "Utility/QWUtils.h"

#include "Utility/NSDictionary_Extend.h"
#include "Utility/Password.h"
#include "platform/defaults/UserDefaults.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QScreen>

bool QWUtils::validateString(const QString& value) {
    return !value.isEmpty();
}

bool QWUtils::validateString(const QJsonValue& value) {
    return value.isString() && !value.toString().isEmpty();
}

// The stored type must be QString itself: a number is refused although toString() could convert
// it.
bool QWUtils::validateString(const QVariant& value) {
    return value.typeId() == QMetaType::QString && !value.toString().isEmpty();
}

bool QWUtils::validateArray(const QJsonValue& value) {
    return value.isArray() && !value.toArray().isEmpty();
}

// The conversion lets list types such as QStringList count as arrays too.
bool QWUtils::validateArray(const QVariant& value) {
    return validateArray(QJsonValue::fromVariant(value));
}

bool QWUtils::validateDictionary(const QJsonValue& value) {
    return value.isObject();
}

bool QWUtils::validateDictionary(const QVariant& value) {
    return validateDictionary(QJsonValue::fromVariant(value));
}

std::optional<QString> QWUtils::md5Encode(const QString& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return Password::md5(text);
}

// The pairs (a, 1) and (b, 2) give "a1b2" plus the signing text. The list is not sorted here, so
// the caller's order changes the signature.
QString QWUtils::md5sign(const QList<std::pair<QString, QString>>& list) {
    QString text;
    for (const auto& [key, value] : list) {
        text += key + value;
    }
    // md5Encode gives nothing for an empty text, so the result is "" only when both the joined
    // pairs and the signing text are empty.
    return md5Encode(text + signingText()).value_or(QString());
}

QString QWUtils::signingText() {
    const QVariant value =
        UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("RequestSignText"));
    return value.isValid() ? value.toString() : QStringLiteral("rovoruVodeZor#8821ruz.ivo");
}

QString QWUtils::getResolution() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return QStringLiteral("0*0");
    }
    // QScreen::size() is in device-independent pixels: 390 by 844 at ratio 3 gives "1170*2532". A
    // fractional product is cut, not rounded, by the casts below.
    const QSizeF pixels = QSizeF(screen->size()) * screen->devicePixelRatio();
    return QStringLiteral("%1*%2")
        .arg(static_cast<int>(pixels.width()))
        .arg(static_cast<int>(pixels.height()));
}

std::optional<QString> QWUtils::convertObjectToJSON(const QJsonValue& object) {
    if (object.isObject()) {
        return QString::fromUtf8(QJsonDocument(object.toObject()).toJson(QJsonDocument::Indented));
    }
    if (object.isArray()) {
        return QString::fromUtf8(QJsonDocument(object.toArray()).toJson(QJsonDocument::Indented));
    }
    return std::nullopt;
}

QJsonValue QWUtils::getQWObjectForKey(const QString& key, const QJsonValue& container,
                                      QJsonValue::Type witClass) {
    if (!container.isObject()) {
        // Undefined rather than Null, so that "not a dictionary" can be told from a stored JSON
        // null.
        return QJsonValue(QJsonValue::Undefined);
    }
    return getObjectForKey(container.toObject(), key, witClass);
}

QString QWUtils::getStringElementForKey(const QString& key, const QJsonValue& container) {
    // The leading "::" is needed: inside the class the plain name finds this member, which takes
    // its arguments in the other order. The getters below do the same.
    return container.isObject() ? ::getStringElementForKey(container.toObject(), key) : QStringLiteral("");
}

qint64 QWUtils::getIntegerElementForKey(const QString& key, const QJsonValue& container) {
    return container.isObject() ? ::getIntegerElementForKey(container.toObject(), key) : 0;
}

qint32 QWUtils::getIntElementForKey(const QString& key, const QJsonValue& container) {
    return container.isObject() ? ::getIntElementForKey(container.toObject(), key) : 0;
}

qint64 QWUtils::getLongElementForKey(const QString& key, const QJsonValue& container) {
    return container.isObject() ? ::getLongElementForKey(container.toObject(), key) : 0;
}

double QWUtils::getFloatElementForKey(const QString& key, const QJsonValue& container) {
    return container.isObject() ? ::getFloatElementForKey(container.toObject(), key) : 0;
}

double QWUtils::getDoubleElementForKey(const QString& key, const QJsonValue& container) {
    return container.isObject() ? ::getDoubleElementForKey(container.toObject(), key) : 0;
}
