#pragma once

#include "Person.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/log/Log.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// A shown main window on a manual clock, with the log lines collected.
class UiTestFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setInstance(&clock);
        window = std::make_unique<Window>();
        window->show();
        Log::setSink([this](const QString& line) { logLines.append(line); });
    }
    void TearDown() override {
        Log::setSink({});
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Clock::setInstance(nullptr);
    }
    // Runs what was queued on the main loop (and deletes what asked to be).
    static void drain() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Clicks into the field through its window, as a person does, and types any text, Chinese
    // included, one key press per character.
    static void typeText(QWidget* field, const QString& text) { testsupport::Person::typeInto(field, text); }
    QList<ProgressHUD*> huds() const {
        QList<ProgressHUD*> found;
        for (ProgressHUD* hud : window->findChildren<ProgressHUD*>()) {
            if (!hud->isHidden()) {
                found.append(hud);
            }
        }
        return found;
    }

    ManualClock clock;
    std::unique_ptr<Window> window;
    QStringList logLines;
};
