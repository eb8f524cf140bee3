#pragma once

class Presenter;
class QWidget;

// Shows what the presenter tells the agent: its toasts and alerts for as long as the presenter lives,
// its busy indicator over the screen (the screen of the view given, laid over its content below its bar)
// for as long as the screen lives. That indicator is the presenter's own: it goes at the presenter's
// busyEnded or with the screen, and no one else's end takes it away.
void showPresenterNotices(Presenter& presenter, QWidget* screen);
