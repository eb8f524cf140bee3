#pragma once

#include "ExternalLib/Obx/Class/NSObxModel.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// Builds the signed parts of storage requests. The file kind argument is
// accepted for every operation and changes nothing.
class RequestHelper {
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    // The five headers of a signed PUT of the bytes under the object name:
    // Content-Type, Authorization, Content-Length, Date, Host.
    static Headers createUploadParams(const NSObxModel& model, const QString& filename,
                                      const QByteArray& data, int fileExtendsion);
    // "http://<host>/<name>", the name not encoded.
    static QString createUploadUrl(const NSObxModel& model, const QString& filename, int fileExtendsion);
    // A GET address for the object, valid for expiresTime seconds from now.
    static QString createOutLink(const NSObxModel& model, const QString& objectName, double expiresTime,
                                 int fileExtendsion);
};
