#pragma once

#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "LogicManager/LogicManager.h"
#include "LogicManager/Session.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "UI_Extensions/QWBaseController.h"
#include "UI_Extensions/UIViewExpand.h"
#include "Utility/FaceHelper.h"
#include "presenter/chat/ChatActions.h"
#include "view/AppShell.h"
#include "view/ChatInputHost.h"
#include "view/InputBar.h"
#include "view/InputBarState.h"

#include <QList>

#include <memory>
#include <optional>

// Stands in for the chat screen: owns the bar, moves it as asked and records each move; its
// sends go through the chat's actions with the partner, as the chat screen's do.
class ChatHost : public QWBaseController, public ChatInputHost {
public:
    ChatHost() {
        setTitle(QStringLiteral("输入"));
        setHidesBottomBarWhenPushed(true);
        bar = new InputBar(Session::current(), LogicManager::sharedLogicManager(),
                           FaceHelper::sharedFaceHelper(), AppShell::shared(),
                           FullScreenInputView::sharedFullScreenInputView(), this);
        bar->setChatVC(this);
        bar->setBlock([this](float top) {
            moves << top;
            UIViewExpand::setOrginY(bar, top);
        });
    }

    const UserDB* userModel() const override { return partner ? &*partner : nullptr; }
    void traslate() override { ++transfers; }
    void sendText(const QString& text) override { actions().send(text); }
    void sendPicture(const QImage& picture) override { actions().sendPicture(picture); }
    void sendVisit(const QString& text) override { actions().sendVisit(text); }

    // Made at the first send, with the partner the test has set by then.
    ChatActions& actions() {
        if (!actions_) {
            actions_ = std::make_unique<ChatActions>(Session::current(), LogicManager::sharedLogicManager(),
                                                     partner.value_or(UserDB()));
        }
        return *actions_;
    }

    std::optional<UserDB> partner;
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
    std::unique_ptr<ChatActions> actions_;
};
