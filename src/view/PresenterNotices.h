#pragma once

class Presenter;
class QObject;

// Shows what the presenter tells the agent: its toasts and alerts for as long as the presenter lives,
// the busy indicator for as long as the screen lives. One still shown when the screen goes is hidden
// with it.
void showPresenterNotices(Presenter& presenter, QObject* screen);
