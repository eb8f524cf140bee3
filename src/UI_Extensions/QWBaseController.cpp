/*
 * Logs through the virtual metaObject(), so the line names the concrete subclass if that declares
 * Q_OBJECT.
 */
#include "UI_Extensions/QWBaseController.h"

#include "platform/log/Log.h"

QWBaseController::QWBaseController(QWidget* parent) : ViewController(parent) {}

void QWBaseController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    Log::info(QStringLiteral("%1 will Appear").arg(QString::fromLatin1(metaObject()->className())));
}
