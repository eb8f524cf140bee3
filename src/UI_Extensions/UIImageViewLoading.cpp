#include "UI_Extensions/UIImageViewLoading.h"

#include "platform/ui/Bundle.h"
#include "platform/ui/ImageView.h"

#include <QUrl>

namespace UIImageViewLoading {

void setImageWithString(ImageView* view, const QString& address) {
    setImageWithString(view, address, QStringLiteral("qw_goods2"));
}

void setHeadImgWithStr(ImageView* view, const QString& address) {
    setImageWithString(view, address, QStringLiteral("user_Online150"));
}

void setOtherHeadImgWithStr(ImageView* view, const QString& address) {
    setImageWithString(view, address, QStringLiteral("user_online115"));
}

void setImageWithString(ImageView* view, const QString& address, const QString& placeHolder) {
    // Parsed as given, without escaping: a text that is no address gives none.
    const QUrl url(address, QUrl::StrictMode);
    view->setImageWithURL(url.isValid() && !url.isRelative() ? url : QUrl(), Bundle::imageNamed(placeHolder));
}

} // namespace UIImageViewLoading
