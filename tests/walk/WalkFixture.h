#pragma once

#include "Person.h"
#include "ScreenFixture.h"

#include <QString>
#include <QStringList>

class ChatViewController;
class QCheckBox;

namespace walk {

using testsupport::Person;

// The app signed in against the whole local platform, worked by a person at
// its window: every step finds what to click by what shows, clicks through
// the top-level window, and checks what the screen and the platform show.
class WalkFixture : public testsupport::ScreenFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The customer writes a text to the agent and the conversation list shows it.
    ::testing::AssertionResult customerWrites(const QString& text);
    // From the conversations tab, the person taps the row showing the text and the chat opens.
    ChatViewController* openChatShowing(const QString& text);
    // The chat messages the platform got from the agent for this test's customer, as body type and content.
    QList<std::pair<QString, QString>> sentToCustomer() const;
    // The platform got a chat message of the body type whose content holds the part.
    bool platformGot(const QString& bodyType, const QString& part = QString()) const;
    // The chat on top, when it shows.
    ChatViewController* shownChat() const;
    // Taps a tab by its title.
    ::testing::AssertionResult tapTab(const QString& title);
    // Taps what shows the text, then lets the screens settle (transitions on the clock).
    ::testing::AssertionResult tapAndSettle(const QString& text);
    ::testing::AssertionResult tapAndSettle(QWidget* widget, const QString& what);
    // Turns the mouse wheel over the point of the window (notches up when positive).
    void wheel(const QPoint& at, int notches);
    // What shows the text, after scrolling the list under the middle of the window down to it when it is
    // below the fold; nullptr when it never shows.
    QWidget* scrolledTo(const QString& text);
    // From the settings tab, the person taps the row (scrolled to) and its screen is pushed.
    ::testing::AssertionResult openSetting(const QString& row);
    // The switch on the row that shows the text; nullptr when none shows.
    QCheckBox* switchBeside(const QString& rowText);
    // Taps the back button of the navigation bar.
    ::testing::AssertionResult goBack();
    // The step's controls are inside the window, uncovered, and no label of the window is cut; the
    // window's picture is saved under the name.
    ::testing::AssertionResult canUse(const QList<QWidget*>& controls, const QString& picture);
    // The window's picture under the name (looked at by hand; the check is canUse's).
    void picture(const QString& name);
    // Lets transitions and toasts run their course.
    void settle(qint64 ms = 600);

    Person& person();

private:
    std::unique_ptr<Person> person_;
    qint64 nextMid_ = 100000;
};

} // namespace walk
