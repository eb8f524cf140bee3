#pragma once

#include "presenter/Presenter.h"

#include <QString>

#include <memory>
#include <optional>

class Session;

// The agent's three automatic replies (first contact, away, hung up), kept in the store's three
// reply rows: every change is written at once, and an upload sends the whole set to the storage.
class AutoReplies : public Presenter {
    Q_OBJECT
public:
    static constexpr int kMaxReplyLength = 700;
    // Reply indexes.
    enum Index { First = 1, Leave = 2, Huang = 3 };

    struct Reply {
        QString msg;
        // On only with a text.
        bool on = false;
    };

    // Without a session nothing is stored or sent.
    explicit AutoReplies(std::shared_ptr<Session> session, QObject* parent = nullptr);

    // Creates the missing rows and turns an empty reply off; false when the store did not take it.
    [[nodiscard]] bool prepare();
    // The reply as stored; an empty one for another index.
    Reply reply(int index) const;
    // Stores the reply's text; an empty text switches it off. Other indexes store nothing.
    [[nodiscard]] bool saveText(int index, const QString& text);
    // Stores the reply's switch as given, even on for an empty reply (its text dialog is then open;
    // prepare() or an empty text turns it off again).
    [[nodiscard]] bool setSwitch(int index, bool on);
    // The refusal toast of a dialog text, or "" when it may be stored.
    static QString refusalOf(const QString& text);

    // Uploads the three replies under the busy indicator; a toast tells how it went.
    void upload();

private:
    // Writes what is given of the reply's text and switch.
    bool store(int index, std::optional<QString> msg, std::optional<bool> enable);

    std::shared_ptr<Session> session_;
};
