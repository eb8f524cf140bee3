#pragma once

#include <QObject>
#include <QString>

class QLineEdit;
class QPushButton;
class QWidget;

#include <functional>
#include <initializer_list>

// What the account screens (registration, password recovery, new-device
// verification) share: their toast, their look and the address of the
// registration agreement.
class AccountScreens {
public:
    // The 2 s toast; nothing for an empty text.
    static void toast(const QString& text);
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
