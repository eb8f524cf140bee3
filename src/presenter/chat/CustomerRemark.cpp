#include "presenter/chat/CustomerRemark.h"

#include "DBModel/UserDB.h"
#include "LogicManager/Session.h"
#include "Utility/NSDictionary_Extend.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/SessionScope.h"
#include "request/HttpShopRequests.h"

#include <QJsonObject>
#include <QPointer>

namespace {

QString keyOf(const UserDB& customer) {
    return customer.appID.value_or(QString()) + QLatin1Char('/') + customer.rawPin.value_or(QString());
}

} // namespace

CustomerRemark::CustomerRemark(std::shared_ptr<Session> session, QObject* parent)
    : Presenter(parent), session_(std::move(session)) {}

QString CustomerRemark::offered(const QString& customerKey, const QString& read) const {
    return (session_ ? session_->unsavedRemark(customerKey) : std::nullopt).value_or(read);
}

void CustomerRemark::load(const UserDB& customer) {
    emit busy(QString());
    QPointer<CustomerRemark> self(this);
    const QString key = keyOf(customer);
    HttpShopCrmGet::requestWithCustomer(
        Session::contextOf(session_), customer.rawPin.value_or(QString()), customer.appID.value_or(QString()),
        [self, key](const QJsonValue& reply) {
            if (self) {
                emit self->busyEnded();
                emit self->remarkReady(
                    self->offered(key, getStringElementForKey(reply.toObject(), QStringLiteral("remark"))));
            }
        },
        [self, key](const std::optional<RequestError>&) {
            // The editor opens on the next turn, empty unless a text waits to be saved.
            dispatch::runOnMain([self, key] {
                if (self) {
                    emit self->busyEnded();
                    emit self->remarkReady(self->offered(key, QString()));
                }
            });
        });
}

void CustomerRemark::save(const UserDB& customer, const QString& text) {
    emit busy(QString());
    // The request is the session's agent's and ends with his session.
    const AnswerToken token = awaitAnswer(session_ ? session_->scope() : nullptr);
    QPointer<CustomerRemark> self(this);
    const QString key = keyOf(customer);
    HttpShopSetNote::postNoteWithCustomer(
        Session::contextOf(session_), customer.rawPin.value_or(QString()), customer.appID.value_or(QString()),
        text,
        [self, token, key, text](const QJsonValue& reply) {
            if (self && self->answerCame(token)) {
                self->saveAnswered(key, text,
                                   getIntegerElementForKey(reply.toObject(), QStringLiteral("code")) == 1);
            }
        },
        [self, token, key, text](const std::optional<RequestError>&) {
            if (self && self->answerCame(token)) {
                self->saveAnswered(key, text, false);
            }
        });
}

void CustomerRemark::saveAnswered(const QString& customerKey, const QString& text, bool saved) {
    if (session_ && saved) {
        session_->dropUnsavedRemark(customerKey);
    } else if (session_) {
        session_->setUnsavedRemark(customerKey, text);
    }
    emit busyEnded();
    emit toast(saved ? QStringLiteral("备注成功") : QStringLiteral("备注失败"));
}

void CustomerRemark::discardUnsaved(const UserDB& customer) {
    if (session_) {
        session_->dropUnsavedRemark(keyOf(customer));
    }
}
