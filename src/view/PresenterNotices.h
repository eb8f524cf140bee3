#pragma once

class Presenter;
class QObject;

// Shows what the presenter tells the agent (toasts, the busy indicator, alerts) for as long as the
// screen lives. A busy indicator still shown when the screen goes is hidden with it.
void showPresenterNotices(Presenter& presenter, QObject* screen);
