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

signals:
    // A short note that goes by itself.
    void toast(const QString& text);
    // The busy indicator shows, with the text under it when there is one, until busyEnded.
    void busy(const QString& text);
    void busyEnded();
    // A message the agent dismisses.
    void alert(const QString& text);
};
