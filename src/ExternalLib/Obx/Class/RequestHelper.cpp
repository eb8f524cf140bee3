#include "ExternalLib/Obx/Class/RequestHelper.h"

#include "ExternalLib/Obx/Class/ToolKits.h"
#include "ExternalLib/Obx/OBXSHA1/NSObxSHA1.h"
#include "platform/dispatch/Clock.h"

namespace {
const QString kContentType = QStringLiteral("application/octet-stream");
} // namespace

RequestHelper::Headers RequestHelper::createUploadParams(const NSObxModel& model, const QString& filename,
                                                         const QByteArray& data, int) {
    const QString date = ToolKits::dateWithGMT();
    const QString text =
        QStringLiteral("PUT\n\n%1\n%2\n/%3/%4").arg(kContentType, date, model.obxHostName(), filename);
    const QString signature = NSObxSHA1::getSHA1Byte(model.obxSercretkey(), text);
    return {
        {"Content-Type", kContentType.toUtf8()},
        {"Authorization", QStringLiteral("kelvarin %1:%2").arg(model.obxAccessKey(), signature).toUtf8()},
        {"Content-Length", QByteArray::number(data.size())},
        {"Date", date.toUtf8()},
        {"Host", model.obxHostName().toUtf8()},
    };
}

QString RequestHelper::createUploadUrl(const NSObxModel& model, const QString& filename, int) {
    return QStringLiteral("http://%1/%2").arg(model.obxHostName(), filename);
}

QString RequestHelper::createOutLink(const NSObxModel& model, const QString& objectName, double expiresTime,
                                     int) {
    const QString expires =
        QString::number(Clock::instance().now().toSecsSinceEpoch() + static_cast<qint64>(expiresTime));
    const QString text = QStringLiteral("GET\n\n\n%1\n/%2/%3").arg(expires, model.obxHostName(), objectName);
    const QString signature = ToolKits::urlEncode(NSObxSHA1::getSHA1Byte(model.obxSercretkey(), text));
    return QStringLiteral("http://%1/%2?Expires=%3&AccessKey=%4&Signature=%5")
        .arg(model.obxHostName(), ToolKits::urlEncode(objectName), expires, model.obxAccessKey(), signature);
}
