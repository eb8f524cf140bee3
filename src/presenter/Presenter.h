#pragma once

#include <QObject>
#include <QString>

// What every presenter shares: the one way it speaks to the agent. A presenter never shows
// anything itself; its screen binds these signals once (showPresenterNotices in the view layer) and
// shows them. Emitted on the main thread.
class Presenter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // For a presenter its screen made without a parent, as the screen goes: the presenter goes now,
    // or once the answers it awaits have come, so that the agent still hears how they ended.
    void releaseWhenDone();

signals:
    // A short note that goes by itself.
    void toast(const QString& text);
    // The busy indicator shows, with the text under it when there is one, until busyEnded.
    void busy(const QString& text);
    void busyEnded();
    // A message the agent dismisses.
    void alert(const QString& text);

protected:
    // An answer the agent is to hear of is on its way; answerCame once it has come and been told.
    void awaitAnswer() { ++awaited_; }
    void answerCame();

private:
    int awaited_ = 0;
    bool released_ = false;
};
