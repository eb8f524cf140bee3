/*
 * Registers the pictures' Qt resources on the first call; later calls do nothing.
 */
#include "viewController/intro/IntroImages.h"

#include <QtGlobal>

// Kept outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void initIntroResources() {
    Q_INIT_RESOURCE(IntroImages);
}

namespace IntroImages {

void ensureLoaded() {
    static const bool loaded = (initIntroResources(), true);
    Q_UNUSED(loaded);
}

} // namespace IntroImages
