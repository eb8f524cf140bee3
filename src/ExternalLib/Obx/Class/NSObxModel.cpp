#include "ExternalLib/Obx/Class/NSObxModel.h"

#include "platform/defaults/UserDefaults.h"

NSObxModel::NSObxModel() {
    const QString host = UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("ObxDefaultHost"));
    obxHostName_ = host.isEmpty() ? QStringLiteral("storage.qwshop.example") : host;
}

std::shared_ptr<const NSObxModel> NSObxModel::sharedNSObxModel() {
    static const std::shared_ptr<const NSObxModel> shared = std::make_shared<const NSObxModel>();
    return shared;
}
