#pragma once

#include "request/RequestError.h"

#include <QObject>
#include <QString>

class QLineEdit;
class QPushButton;
class QWidget;

#include <functional>
#include <initializer_list>
#include <optional>

// What the account screens (registration, password recovery, new-device
// verification) share: their toast, the text of a failed request and the
// address of the registration agreement.
class AccountScreens {
public:
    // The 2 s toast; nothing for an empty text.
    static void toast(const QString& text);
    // The service's message; "连接服务器失败" when the failure carries none
    // (no answer, a body that is not JSON), so the agent is never shown an empty toast.
    static QString failureText(const std::optional<RequestError>& error);
    // Asks for an SMS code for the number, with the busy indicator already shown. On an answer with a serial
    // number, `sent` gets it and the expiry in seconds (as given); a failure or an answer without one shows
    // its toast. Nothing runs after the owner is gone.
    static void requestSmsCode(QObject* owner, const QString& mobile, bool isRegister,
                               std::function<void(const QString& sn, qint64 expireSecs)> sent);
    // The first fault of a filled-in code form, as its toast text; empty when there is none.
    static QString codeFormProblem(bool codeRequested, const QString& phone, const QString& code);
    // The registration agreement on the account service's host.
    static QString agreementUrl();

    // The look the account screens share.
    static QLineEdit* textField(QWidget* parent, const QString& placeholder, bool secure = false);
    // A button on "#5b82c5" when enabled, "#dddddd" when not, with 2 pt corners.
    static QPushButton* button(QWidget* parent, const QString& title);
    static void setButtonEnabled(QPushButton* button, bool enabled);
    // The agreement tick box: "login_check1" when ticked, "login_check0" when not.
    static void setTicked(QPushButton* box, bool ticked);
    // The link "我已阅读并同意《QWMorvek在线注册协议》" beside the tick box, named "registerProtocol".
    static QPushButton* agreementLink(QWidget* parent);
    // The screens' grey background.
    static void setBackground(QWidget* screen);
    // Every change of a field calls `changed`; Return puts the field's keyboard away.
    static void followFields(QObject* owner, std::initializer_list<QLineEdit*> fields,
                             const std::function<void()>& changed);
    // Shows what was built before the screen's view loaded.
    static void showChildren(QWidget* screen);
};
