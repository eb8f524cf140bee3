/*
 * Turns the calls that message handlers make on the chat logic into lines of text, kept in call
 * order, which a test reads with calls() and empties with clear(). Chat handlers made by
 * createHandler hold a reference to the same object, so what they process lands in the same list.
 * An acknowledgement also looks into the current session's store, so its line tells whether saving
 * came first.
 */
#pragma once

#include "DBModel/SystemMessageDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "LogicManager/ChatLogic.h"
#include "LogicManager/Session.h"
#include "platform/store/Store.h"
#include "protocol/ChatBodies.h"
#include "protocol/MessageModel.h"

#include <QJsonDocument>
#include <QMutex>
#include <QStringList>

// Records what the handlers hand to the chat logic; the notices and the
// blacklist go on to the built-in operations so that they reach the store.
// Calls may come from the socket queue, so the record is locked.
class RecordingChatLogic : public ChatLogic {
public:
    // A chat handler that records the message and acknowledges it as the real ones do.
    class Handler : public ChatMessageHandler {
    public:
        // Keeps a reference, so the recorder must outlive the handlers it creates.
        Handler(RecordingChatLogic& logic, QString type) : logic_(logic), type_(std::move(type)) {}
        void process(const std::shared_ptr<MessageModel>& model) override {
            logic_.add(
                QStringLiteral("process %1 leave=%2 mid=%3").arg(type_).arg(isLeaveMsg()).arg(model->mid));
            // Goes to the recorder's own override, so one message leaves two lines: "process text
            // leave=0 mid=41", then its "receiveAck" line.
            logic_.sendMsgReceiveAck(model->mid, model->from->pin, model->from->app);
        }

    private:
        RecordingChatLogic& logic_;
        QString type_;
    };

    std::unique_ptr<ChatMessageHandler> createHandler(const QString& type) override {
        static const QStringList known = {"text",     "image", "file", "voice", "video",
                                          "location", "link",  "ack",  "shake"};
        // A type off the list, such as "hologram", gives null and leaves no line. The comparison
        // is case-sensitive.
        if (!known.contains(type)) {
            return nullptr;
        }
        return std::make_unique<Handler>(*this, type);
    }
    void receiveTextMessage(const QString& text, qint32 mid, const QString& from, const QString& to,
                            const QString& OwnerPin, const QString& date, bool isMate, qint64 isTranslate,
                            bool isRemote) override {
        // Each arg call fills the lowest places still open: text takes %1, mid %2, the three names
        // %3 to %5. A bool is written as 0 or 1. The date, isTranslate and isRemote are not
        // recorded.
        add(QStringLiteral("oldText %1 %2 %3>%4 owner=%5 mate=%6")
                .arg(text)
                .arg(mid)
                .arg(from, to, OwnerPin)
                .arg(isMate));
    }
    void receiveTranslateMsg(const QJsonArray& list, const QString& from) override {
        add(QStringLiteral("history %1 from %2: %3")
                .arg(list.size())
                .arg(from, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))));
    }
    void receiveEvaluateSendMsg(const QString& text, const QString& receiveMsg, const QString& to,
                                const QString& app, const QString& dateTime) override {
        // The quotes keep an empty text visible in the line.
        add(QStringLiteral("evaluate '%1' %2 %3 %4 %5").arg(text, receiveMsg, to, app, dateTime));
    }
    void recevieMsgAck(qint64 mid, const QString& messageId, const QString& date) override {
        add(QStringLiteral("msgAck %1 %2 %3").arg(mid).arg(messageId, date));
    }
    void receiveReadMsgAck(const QString& sender, qint64 mid, const QString& app) override {
        add(QStringLiteral("readAck %1 %2 %3").arg(sender).arg(mid).arg(app));
    }
    void dealRemoteMsg(const QJsonObject& message, bool getFlag,
                       const std::optional<QString>& ownerPin) override {
        // Records whether an owner pin was given, not which one. A missing or non-numeric "mid" is
        // written as 0.
        add(QStringLiteral("remote %1 %2 %3")
                .arg(message.value(QStringLiteral("mid")).toInteger())
                .arg(getFlag)
                .arg(ownerPin.has_value()));
    }
    void receiveBlackList(const QJsonArray& list) override {
        for (const auto& entry : list) {
            const auto item = entry.toObject();
            add(QStringLiteral("black %1 %2 %3")
                    .arg(item.value("pin").toString(), item.value("nick").toString(),
                         item.value("appId").toString()));
        }
        // Called after the entries are recorded and with the mutex free, so calls the base makes
        // back into this object can be recorded too. An empty list adds no "black" line but is
        // still passed on.
        ChatLogic::receiveBlackList(list);
    }
    void createTranferOutMessage(const QString& text, const UserDB& sender, const QString& date,
                                 qint64 msgId) override {
        add(QStringLiteral("transfer %1 %2 %3 %4")
                .arg(text, sender.pin.value_or(QString()), date)
                .arg(msgId));
    }
    // Records whether the notice was already in the store when its acknowledgement went out.
    void sendMsgReceiveAck(qint64 mid, const QString& sender, const QString& app) override {
        bool stored = false;
        if (auto store = Session::currentStore()) {
            // The row must match both number and sender. With no current store, or when write
            // reports failure, the result is stored=0.
            const bool read = store->write([&](store::WriteContext& w) {
                stored = w.count<SystemMessageDB>(store::key(&SystemMessageDB::msgIdLL) == mid &&
                                                  store::key(&SystemMessageDB::pin) == sender) > 0;
            });
            stored = stored && read;
        }
        // The base is not called, so this line takes the place of sending an acknowledgement.
        add(QStringLiteral("receiveAck %1 %2 %3 stored=%4").arg(mid).arg(sender, app).arg(stored));
    }
    void playReceiveMsgBeen() override { add(QStringLiteral("ring")); }

    void add(const QString& call) {
        // The mutex is not recursive: code already holding it must not call add.
        QMutexLocker lock(&mutex_);
        calls_.append(call);
    }
    QStringList calls() const {
        QMutexLocker lock(&mutex_);
        // Returns a copy made under the lock, so later calls do not change the list a test is
        // checking.
        return calls_;
    }
    void clear() {
        // Work still queued can add lines after this, so let it finish first when the next check
        // needs an empty record.
        QMutexLocker lock(&mutex_);
        calls_.clear();
    }

private:
    mutable QMutex mutex_;
    QStringList calls_;
};
