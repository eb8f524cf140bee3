/*
 * Helpers for building messages: they put values into JSON objects, make message ids and encipher
 * the login password and the tracker pin. Ids come from an installed generator when there is one,
 * otherwise from Qt's random UUIDs.
 */
#include "protocol/QwShopProtocolUtils.h"

#include "protocol/CRijndael.h"

#include <QMutex>
#include <QUuid>

namespace {

QMutex generatorLock;
// Callers hold generatorLock for as long as they use the returned reference, since it is the
// shared function itself.
std::function<QString()>& generator() {
    static std::function<QString()> g;
    return g;
}

} // namespace

void QwShopProtocolUtils::qwSetObject(const QJsonValue& value, QLatin1StringView key, QJsonObject& dic) {
    // A JSON null is neither undefined nor a string, so it passes this test and is stored as null.
    if (value.isUndefined() || (value.isString() && value.toString().isEmpty()))
        return;
    dic.insert(key, value);
}

void QwShopProtocolUtils::qwSetObject(const QString& value, QLatin1StringView key, QJsonObject& dic) {
    if (!value.isEmpty())
        dic.insert(key, value);
}

QString QwShopProtocolUtils::createUUID() {
    // The generator is copied under the lock and called after its release, so a slow generator
    // blocks nobody and one that calls setUUIDGenerator() does not deadlock on this non-recursive
    // mutex.
    std::function<QString()> installed;
    {
        QMutexLocker locker(&generatorLock);
        installed = generator();
    }
    if (installed)
        return installed();
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void QwShopProtocolUtils::setUUIDGenerator(std::function<QString()> g) {
    QMutexLocker locker(&generatorLock);
    generator() = std::move(g);
}

QString QwShopProtocolUtils::createLoginToken(const QString& password) {
    return CRijndael::EncryptString2(password.toUtf8(), false);
}

QString QwShopProtocolUtils::createTrackerPin(const QString& pin) {
    if (pin.isEmpty())
        return QString("");
    return CRijndael::EncryptString2(pin.toUtf8(), true);
}
