#pragma once

#include "UI_Extensions/QWBaseController.h"
#include "platform/dispatch/Timer.h"

#include <QHostAddress>
#include <QList>

class ImageView;
class LogicManager;
class QLabel;
class QPushButton;

// The app's name and version, the user agreement, and for support staff a
// long press on the logo that shows the machine's address.
class AboutViewController : public QWBaseController {
    Q_OBJECT
public:
    static constexpr qint64 kLongPressMs = 500;

    // One address of one network interface.
    struct InterfaceAddress {
        QString name;
        bool wireless = false;
        bool loopback = false;
        QHostAddress address;
    };

    // Opened from the settings tab, which hands over the facade.
    explicit AboutViewController(LogicManager& logic);

    // The first IPv4 address that is not loopback, one of a wireless interface
    // first; "0.0.0.0" when there is none. IPv6 takes no part.
    static QString getIPAddress(const QList<InterfaceAddress>& addresses);
    // The machine's interface addresses, in the system's order.
    static QList<InterfaceAddress> systemAddresses();

    // Outlets.
    ImageView* imgAbout;
    QLabel* labelIp;
    QPushButton* btnAbout;
    QLabel* clientVersionLabel;

    // Actions.
    void tapAbout();
    void longpush();

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LogicManager& logic_;
    Timer longPress_;
};
