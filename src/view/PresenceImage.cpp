/*
 * Turns a presence code into a picture by way of its image name.
 */
#include "view/PresenceImage.h"

#include "Facade/LogicManager.h"
#include "platform/ui/Bundle.h"

QImage presenceImage(int presence) {
    const QString name = LogicManager::statusImageName(presence);
    return name.isEmpty() ? QImage() : Bundle::imageNamed(name);
}
