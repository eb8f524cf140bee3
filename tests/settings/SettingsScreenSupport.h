#pragma once

#include "ScreenFixture.h"

#include "UI_Extensions/FullScreenInputView.h"
#include "UI_Extensions/QWShopAcitonSheet.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/NavigationController.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace settingstest {

// The screen tests of the settings tab and the account screens, on the
// shared fixture: helpers to reach screens and answer their sheets.
class SettingsFixture : public testsupport::ScreenFixture {
protected:
    void TearDown() override {
        if (FullScreenInputView::sharedFullScreenInputView()->isShown()) {
            FullScreenInputView::sharedFullScreenInputView()->btnCancell();
        }
        advance(2500); // lets the toasts go
        ScreenFixture::TearDown();
    }

    // The screen of that type on top, once it is there and shown.
    template <class T> static T* waitForTop() {
        T* screen = nullptr;
        advanceUntil([&] {
            screen = qobject_cast<T*>(topScreen());
            return screen && screen->isVisible() && screen->isAppeared();
        });
        return screen;
    }

    // Pops the top screen of the current tab without animation.
    static void popTop() {
        if (NavigationController* nav = topScreen()->navigationController()) {
            nav->popViewControllerAnimated(false);
        }
        drain();
    }

    // Taps the button of the sheet on show.
    static bool answerSheet(const QString& title) {
        QAbstractButton* button = findButton(title);
        if (!button) {
            return false;
        }
        click(button);
        drain();
        return true;
    }

    // Waits for a toast with the text.
    static bool waitForToast(const QString& text, int timeoutMs = 15000) {
        return waitUntil([&] { return shownHudTexts().contains(text); }, timeoutMs);
    }

    // For work that waits on the clock and on the network in turn (picture
    // transfers start a second after they are queued): moves the clock a
    // quarter second at a time, giving the network real time in between.
    static bool waitAdvancing(const std::function<bool()>& predicate, int steps = 40) {
        for (int i = 0; i < steps; ++i) {
            if (waitUntil(predicate, 250)) {
                return true;
            }
            advance(250);
        }
        return predicate();
    }

    // The messages of that type the server received, oldest first.
    static QList<QJsonObject> received(const QString& type) {
        return platform().messageServer.received(type);
    }

    // The first object anywhere in the JSON value with the key equal to the text.
    static QJsonObject findObject(const QJsonValue& value, const QString& key, const QString& text) {
        if (value.isObject()) {
            const QJsonObject object = value.toObject();
            if (object.value(key).toString() == text) {
                return object;
            }
            for (const QJsonValue& inner : object) {
                if (const QJsonObject found = findObject(inner, key, text); !found.isEmpty()) {
                    return found;
                }
            }
        } else if (value.isArray()) {
            for (const QJsonValue& inner : value.toArray()) {
                if (const QJsonObject found = findObject(inner, key, text); !found.isEmpty()) {
                    return found;
                }
            }
        }
        return {};
    }
};

} // namespace settingstest
