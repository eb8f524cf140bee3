#pragma once

#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "UI_Extensions/QWBaseController.h"
#include "UI_Extensions/UIViewExpand.h"
#include "Utility/FaceHelper.h"
#include "presenter/chat/ChatActions.h"
#include "view/AppShell.h"
#include "view/InputBar.h"
#include "view/InputBarState.h"

#include <QList>

#include <memory>
#include <optional>

// Stands in for the chat screen: owns the bar, moves it as asked and records each move; the bar
// sends through the chat's actions with the partner, as the chat screen's does, and a transfer tap
// is counted.
class ChatHost : public QWBaseController {
public:
    // Without a partner the bar has no actions: nothing it does reaches anyone.
    explicit ChatHost(std::optional<UserDB> partner_ = std::nullopt) : partner(std::move(partner_)) {
        setTitle(QStringLiteral("输入"));
        setHidesBottomBarWhenPushed(true);
        if (partner) {
            actions_ = new ChatActions(CurrentSession::current(), *partner, this);
        }
        bar = new InputBar(CurrentSession::current(), LogicManager::sharedLogicManager(),
                           FaceHelper::sharedFaceHelper(), AppShell::shared(),
                           FullScreenInputView::sharedFullScreenInputView(), actions_, this);
        connect(bar, &InputBar::transferTapped, this, [this] { ++transfers; });
        bar->setBlock([this](float top) {
            moves << top;
            UIViewExpand::setOrginY(bar, top);
        });
    }

    const std::optional<UserDB> partner;
    int transfers = 0;
    InputBar* bar = nullptr;
    QList<float> moves;

protected:
    void viewDidAppear(bool) override { bar->addKeyboardMonitor(); }
    void viewDidDisappear(bool) override { bar->removeKeyboardMonitor(); }
    void resizeEvent(QResizeEvent* event) override {
        QWBaseController::resizeEvent(event);
        if (bar->currentInputMode() == InputBarState::None) {
            UIViewExpand::setOrginY(bar, height() - InputBarState::kToolbarHeight);
        }
    }

private:
    ChatActions* actions_ = nullptr;
};
