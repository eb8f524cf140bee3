#pragma once

#include <QMap>
#include <QMutex>
#include <QString>

#include <functional>
#include <vector>

// One delivered event: its name and its text-to-text user info (empty when none).
struct Notification {
    QString name;
    QMap<QString, QString> userInfo;
};

// The app-wide publish-subscribe centre. Observers are called synchronously
// on the posting thread, in the order they registered; an observer removed
// during a post is not called any more.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // Registering twice delivers twice.
    void addObserver(const void* observer, const QString& name, Handler handler);
    // Drops every registration of the observer for that name only.
    void removeObserver(const void* observer, const QString& name);
    // Drops every registration of the observer, whatever its name (a screen that goes).
    void removeObserver(const void* observer);
    void post(const Notification& notification);

private:
    struct Registration {
        quint64 id;
        const void* observer;
        QString name;
        Handler handler;
    };

    bool isRegistered(quint64 id) const;

    mutable QMutex mutex_;
    quint64 nextId_ = 1;
    std::vector<Registration> registrations_;
};
