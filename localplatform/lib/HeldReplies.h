#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Replies that a service keeps back on a test's demand, until the test lets
// them go one by one in the order it chooses: late and reordered replies
// without timers to guess. A service asks take() before it sends a reply; a
// reply taken is sent only by release(). Replies still held when the service
// goes are never sent. Main thread.
class HeldReplies {
public:
    // Holds the replies under this key from now on: the next `count` of them,
    // or all of them (count -1) until stopHolding().
    void hold(const QString& key, int count = -1);
    // Holds no more replies; those held stay held.
    void stopHolding() { wanted_.clear(); }

    // The service's side: keeps the reply when one of its keys is held (the
    // first held key counts) and answers whether it did. The label says what
    // the reply answers.
    bool take(const QStringList& keys, const QString& label, std::function<void()> send);

    qsizetype count() const { return held_.size(); }
    // The labels of the held replies, oldest first.
    QStringList labels() const;
    // Sends the held reply at this place (0 the oldest); false when there is none.
    bool release(qsizetype index);
    // Sends every held reply, oldest first.
    void releaseAll();

private:
    struct Held {
        QString label;
        std::function<void()> send;
    };
    QHash<QString, int> wanted_; // key -> replies still to hold (-1: all)
    QList<Held> held_;
};
