#pragma once

#include "presenter/Presenter.h"

#include <QString>

#include <memory>

class Session;
class UserDB;

// The agent's remark on a customer, which the shop's customer service keeps: read for editing and
// saved, each under the busy indicator. A remark the service did not take is offered again at the
// next edit of the same customer, so nothing typed is lost: the session keeps it, since the chat it was
// typed in may have closed before the answer came.
//
// Made for its screen without a parent: when the screen goes it calls releaseWhenDone, and the
// answer to a save still on its way is told before the presenter goes.
class CustomerRemark : public Presenter {
    Q_OBJECT
public:
    // The remarks are read and saved as the session's agent (none: nothing reads or saves).
    explicit CustomerRemark(std::shared_ptr<Session> session, QObject* parent = nullptr);

    // Reads the customer's remark; remarkReady hands it, or the empty text when it could not be
    // read, or the text of a save that failed.
    void load(const UserDB& customer);
    // Saves the text as the customer's remark: "备注成功" or "备注失败".
    void save(const UserDB& customer, const QString& text);
    // The agent closed the customer's editor without saving: a failed save's text offered there is dropped.
    void discardUnsaved(const UserDB& customer);

signals:
    void remarkReady(const QString& remark);

private:
    // What load hands over: the unsaved text of this customer, else what was read.
    QString offered(const QString& customerKey, const QString& read) const;
    void saveAnswered(const QString& customerKey, const QString& text, bool saved);

    const std::shared_ptr<Session> session_;
};
