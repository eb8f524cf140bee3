/*
 * Hosts one quick-reply panel, switched to edit mode, as a full screen. The panel is built when
 * the view loads, from the sign-in current at that moment, and the title is set on each appearance
 * and blanked on the way out.
 */
#include "viewController/quickreply/EditShortRplyController.h"

#include "Facade/CurrentSession.h"
#include "LogicManager/Session.h"
#include "platform/ui/Storyboard.h"
#include "view/inputShortReplyView.h"

#include <QVBoxLayout>

EditShortRplyController::EditShortRplyController(QWidget* parent) : QWBaseController(parent) {
    setHidesBottomBarWhenPushed(true);
}

void EditShortRplyController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("EditShortRplyController"),
                               [] { return new EditShortRplyController(); });
}

void EditShortRplyController::viewDidLoad() {
    // Parented to this screen, so Qt deletes the panel with it; panel() returns null until this
    // has run.
    panel_ = new inputShortReplyView(CurrentSession::current(), this);
    panel_->setEdit(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel_);
}

void EditShortRplyController::viewWillAppear(bool animated) {
    QWBaseController::viewWillAppear(animated);
    setTitle(QStringLiteral("编辑快捷短语"));
}

void EditShortRplyController::viewWillDisappear(bool animated) {
    QWBaseController::viewWillDisappear(animated);
    setTitle(QString());
}
