/*
 * Shows the app's version, logo and agreement button, and turns a held press on the logo into a
 * display of the machine's address. The constructor creates the widgets, viewDidLoad fills them
 * and resizeEvent places them. A press on the logo starts a timer and a release stops it; if it
 * fires first, longpush starts the console and writes the result to labelIp. The address is chosen
 * by getIPAddress from the list that systemAddresses gathers.
 */
#include "viewController/settings/AboutViewController.h"

#include "Facade/LogicManager.h"
#include "Log/QWConsole.h"
#include "platform/log/Log.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "viewController/login/AccountScreens.h"
#include "viewController/settings/ScreenOpener.h"

#include <QEvent>
#include <QLabel>
#include <QNetworkInterface>
#include <QPushButton>

AboutViewController::AboutViewController(LogicManager& logic) : logic_(logic) {
    setHidesBottomBarWhenPushed(true);
    // The widgets are made here and not in viewDidLoad because resizeEvent uses them without a
    // null check, whenever the first resize comes.
    imgAbout = new ImageView(this);
    imgAbout->setObjectName(QStringLiteral("imgAbout"));
    labelIp = new QLabel(this);
    labelIp->setObjectName(QStringLiteral("labelIp"));
    btnAbout = new QPushButton(this);
    btnAbout->setObjectName(QStringLiteral("btnAbout"));
    clientVersionLabel = new QLabel(this);
    clientVersionLabel->setObjectName(QStringLiteral("clientVersionLabel"));
}

void AboutViewController::viewDidLoad() {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::kBackground);
    setPalette(pal);
    clientVersionLabel->setText(
        QStringLiteral("QWMorvekV%1.%2").arg(logic_.getVersion(), logic_.getBuilder()));
    clientVersionLabel->setFont(Theme::font(15));
    clientVersionLabel->setAlignment(Qt::AlignCenter);
    setTitle(QStringLiteral("关于QWMorvek"));
    labelIp->clear();
    labelIp->setFont(Theme::font(13));
    labelIp->setAlignment(Qt::AlignCenter);
    imgAbout->setImage(Bundle::imageNamed(QStringLiteral("mvk_logo")));
    imgAbout->setContentMode(ImageView::ContentMode::AspectFit);
    // Without this filter the logo's press and release would not reach eventFilter, and the long
    // press could not start.
    imgAbout->installEventFilter(this);
    btnAbout->setText(QStringLiteral("QWMorvek用户协议"));
    btnAbout->setFlat(true);
    btnAbout->setFont(Theme::font(14));
    btnAbout->setStyleSheet(QStringLiteral("QPushButton{color:#0073E4;border:none;}"));
    connect(btnAbout, &QPushButton::clicked, this, [this] { tapAbout(); });
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->show();
    }
}

void AboutViewController::resizeEvent(QResizeEvent* event) {
    QWBaseController::resizeEvent(event);
    const int w = width();
    // Centred: at a width of 400 the logo starts at x 150 and leaves 150 on its right.
    imgAbout->setGeometry((w - 100) / 2, 60, 100, 100);
    clientVersionLabel->setGeometry(15, 175, w - 30, 24);
    labelIp->setGeometry(15, 205, w - 30, 40);
    // Measured from the bottom edge: at a height of 600 the button spans 540 to 570.
    btnAbout->setGeometry(15, height() - 60, w - 30, 30);
}

bool AboutViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == imgAbout) {
        if (event->type() == QEvent::MouseButtonPress) {
            // A release within kLongPressMs stops the timer before it fires, so a short tap shows
            // nothing.
            longPress_.start(kLongPressMs, false, [this] { longpush(); });
        } else if (event->type() == QEvent::MouseButtonRelease) {
            longPress_.stop();
        }
    }
    // The press and release are only observed here; the base class still decides whether the event
    // goes on to the logo.
    return QWBaseController::eventFilter(watched, event);
}

void AboutViewController::tapAbout() {
    ScreenOpener::openWeb(this, AccountScreens::agreementUrl());
}

void AboutViewController::longpush() {
    // Starts the diagnostics console when its setting is on; its address then carries the access token.
    QWConsole::initializeLog();
    const QString ip = getIPAddress(systemAddresses());
    // The port is read only after initializeLog, which may have just started the console. Port 0
    // means there is no console to reach, so the label gets the bare address.
    if (QWConsole::port() == 0) {
        labelIp->setText(ip);
        return;
    }
    labelIp->setText(
        QStringLiteral("http://%1:%2/\n?token=%3").arg(ip).arg(QWConsole::port()).arg(QWConsole::token()));
}

// Goes through the whole list before choosing, because a wired address may come ahead of a
// wireless one. For wired A, wireless B, wireless C the answer is B; for wired A, wired D it is A.
// A later wireless address can land in "other", which does no harm since a wireless one is already
// held and wins.
QString AboutViewController::getIPAddress(const QList<InterfaceAddress>& addresses) {
    QString wireless;
    QString other;
    for (const InterfaceAddress& entry : addresses) {
        if (entry.loopback || entry.address.protocol() != QAbstractSocket::IPv4Protocol) {
            continue;
        }
        const QString text = entry.address.toString();
        Log::info(QStringLiteral("%1 %2").arg(entry.name, text));
        if (entry.wireless && wireless.isEmpty()) {
            wireless = text;
        } else if (other.isEmpty()) {
            other = text;
        }
    }
    if (!wireless.isEmpty()) {
        return wireless;
    }
    return other.isEmpty() ? QStringLiteral("0.0.0.0") : other;
}

// Gives one entry per address, so an interface with an IPv4 and an IPv6 address appears twice
// under the same name. Interfaces that are down are left out.
QList<AboutViewController::InterfaceAddress> AboutViewController::systemAddresses() {
    QList<InterfaceAddress> out;
    for (const QNetworkInterface& face : QNetworkInterface::allInterfaces()) {
        const bool up = face.flags().testFlag(QNetworkInterface::IsUp);
        if (!up) {
            continue;
        }
        for (const QNetworkAddressEntry& entry : face.addressEntries()) {
            // Any one of three signs marks an entry as loopback: the interface's type, its flag,
            // or the address itself.
            out.append({face.name(), face.type() == QNetworkInterface::Wifi,
                        face.type() == QNetworkInterface::Loopback ||
                            face.flags().testFlag(QNetworkInterface::IsLoopBack) || entry.ip().isLoopback(),
                        entry.ip()});
        }
    }
    return out;
}
