#include "UI_Extensions/BundleImages.h"

#include "platform/ui/Bundle.h"

#include <mutex>

static void initResources() {
    Q_INIT_RESOURCE(UI_Extensions);
}

namespace BundleImages {

QImage named(const QString& name) {
    // The pictures are compiled into this static library; register them once.
    static std::once_flag once;
    std::call_once(once, initResources);
    return Bundle::imageNamed(name);
}

} // namespace BundleImages
