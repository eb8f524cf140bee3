#pragma once

#include "DBModel/UserDB.h"
#include "UI_Extensions/QWBaseController.h"
#include "UI_Extensions/UIViewExpand.h"
#include "view/ChatInputHost.h"
#include "view/InputBar.h"
#include "view/InputBarState.h"

#include <QList>

#include <optional>

// Stands in for the chat screen: owns the bar, moves it as asked and records each move.
class ChatHost : public QWBaseController, public ChatInputHost {
public:
    ChatHost() {
        setTitle(QStringLiteral("输入"));
        setHidesBottomBarWhenPushed(true);
        bar = new InputBar(this);
        bar->setChatVC(this);
        bar->setBlock([this](float top) {
            moves << top;
            UIViewExpand::setOrginY(bar, top);
        });
    }

    const UserDB* userModel() const override { return partner ? &*partner : nullptr; }
    void traslate() override { ++transfers; }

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
};
