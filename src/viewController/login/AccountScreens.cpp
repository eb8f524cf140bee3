/*
 * Shared building blocks for account screens: styled fields and buttons, the agreement link and
 * its address, and helpers that act on a whole screen. The functions keep no state, so the caller
 * holds what is ticked or enabled and passes it in again on each change. New widgets belong to the
 * parent given.
 */
#include "viewController/login/AccountScreens.h"

#include "Facade/LogicManager.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Theme.h"
#include "platform/ui/ViewLayer.h"

#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

namespace {

// The account (open) service's kind among the HTTP service kinds.
constexpr int kAccountService = 3;

} // namespace

void AccountScreens::toast(const QString& text) {
    FullScreenInputView::sharedFullScreenInputView()->showAlertText(text, {});
}

QString AccountScreens::agreementUrl() {
    // Without a known server the base is empty and only the path is returned.
    const QString base =
        LogicManager::sharedLogicManager().getHttpServerIp(kAccountService).value_or(QString());
    return base + QStringLiteral("/agreement/h5/mvk.html");
}

QLineEdit* AccountScreens::textField(QWidget* parent, const QString& placeholder, bool secure) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setFont(Theme::font(15));
    if (secure) {
        field->setEchoMode(QLineEdit::Password);
    }
    return field;
}

QPushButton* AccountScreens::button(QWidget* parent, const QString& title) {
    auto* b = new QPushButton(title, parent);
    b->setFont(Theme::font(15));
    ViewLayer::apply(b, {2, 0, {}, true});
    return b;
}

// Use this instead of setEnabled alone: the colours are fixed in the style sheet and would not
// change with the state.
void AccountScreens::setButtonEnabled(QPushButton* button, bool enabled) {
    button->setEnabled(enabled);
    button->setStyleSheet(QStringLiteral("QPushButton{color:white;background:%1;border:none;}")
                              .arg(enabled ? QStringLiteral("#5b82c5") : QStringLiteral("#dddddd")));
}

// Changes only the look; the button's own checked state is not touched.
void AccountScreens::setTicked(QPushButton* box, bool ticked) {
    box->setIcon(QPixmap::fromImage(
        Bundle::imageNamed(ticked ? QStringLiteral("login_check1") : QStringLiteral("login_check0"))));
    // The pictures are drawn white, for the sign-in screens' blue.
    box->setIconSize(QSize(16, 16));
    box->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #d8d8d8;background:#5b82c5;}"));
}

// Only builds the link; the caller connects its click.
QPushButton* AccountScreens::agreementLink(QWidget* parent) {
    auto* link = new QPushButton(QStringLiteral("我已阅读并同意《QWMorvek在线注册协议》"), parent);
    link->setObjectName(QStringLiteral("registerProtocol"));
    link->setFlat(true);
    link->setFont(Theme::font(12));
    link->setStyleSheet(QStringLiteral("QPushButton{color:#0073E4;border:none;text-align:left;}"));
    return link;
}

void AccountScreens::setBackground(QWidget* screen) {
    // A child widget does not paint its palette's window colour unless this is on.
    screen->setAutoFillBackground(true);
    QPalette pal = screen->palette();
    pal.setColor(QPalette::Window, Theme::kBackground);
    screen->setPalette(pal);
}

void AccountScreens::followFields(QObject* owner, std::initializer_list<QLineEdit*> fields,
                                  const std::function<void()>& changed) {
    for (QLineEdit* field : fields) {
        // The owner is the connection's context, so changed is no longer called once the owner is
        // destroyed. It also runs when code sets a different text.
        QObject::connect(field, &QLineEdit::textChanged, owner, [changed] { changed(); });
        QObject::connect(field, &QLineEdit::returnPressed, field, &QWidget::clearFocus);
    }
}

// Children added to a screen that is already visible stay hidden until shown. Only direct children
// are handled, including those hidden on purpose.
void AccountScreens::showChildren(QWidget* screen) {
    for (QWidget* child : screen->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->show();
    }
}
