#pragma once

#include <QMutex>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class Session;
namespace store {
class Store;
}

// The opening of a session's store, its retry included: one opener for the session, however many ask.
//
// The store is each session's own, asked for at its sign-in and at a start with a remembered account. One
// that does not open at once is tried once more 0.5 s later, and an ask that comes meanwhile joins that
// opening instead of starting its own. Until then what the server sends the signed-in agent waits in the
// session's dispatcher, in order (at most 10 000 messages and 64 MiB of lines; from the first that does not
// fit, the rest is left unacknowledged to the server, which sends it again at the next sign-in), and is
// stored, shown and acknowledged once the store opens. What ends or judges the session never waits (the
// dispatcher's rule): the server signing the agent in elsewhere ends it at once, store or not, and stops the
// opening, its retry included, so that a session the server ended opens nothing more until its agent signs in
// again. What waits belongs to the link it came on: the sign-in's own answers never wait, and once that link
// is signed in no more (dropped, or the network lost) what waited from it is left to the server the same way,
// to come again after the next sign-in. If the retry fails too, what waited is left to the server and the
// agent is told, once for the session. Whoever asked goes on once the opening has ended, with the store or
// without it (not once the session or its sign-in has ended first: nothing is left to go on); a store that
// opened is prepared before (the agent's row, his settings), and the screens made before it follow it
// (Session::storeOpened).
//
// Made by its session and living with it. Main thread, except where told.
class SessionStoreOpener {
public:
    explicit SessionStoreOpener(Session& session);

    // Opens the pin's store and prepares it, or joins the opening under way; `then` runs once the opening
    // has ended (at once when the store opens now). Nothing follows for a session that has ended.
    void open(const QString& pin, std::function<void()> then);
    // The session is signed in on its link, or no longer is. Any thread.
    void signedIn(bool value);
    // The session has ended, or the server has ended its sign-in: the opening under way stops, its retry
    // included, and what waited is left to the server. A later sign-in opens the store anew. Any thread.
    void end();

private:
    void attempt(const QString& pin);
    void retry(quint64 serial);
    // The opening has ended, with its store open or not.
    void finish(const QString& pin, bool opened);
    void prepare(const QString& pin);

    Session& session_;
    mutable QMutex mutex_; // guards the members below
    // The opening under way: its pin, and its serial, which a retry that is no longer awaited does not match.
    bool trying_ = false;
    QString pin_;
    quint64 serial_ = 0;
    bool signedIn_ = false;
    bool told_ = false;
    std::vector<std::function<void()>> waiting_;
    // The store storeOpened last told of: a store that opened again is not told twice. Main thread.
    std::weak_ptr<store::Store> storeTold_;
};
