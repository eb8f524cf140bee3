#pragma once

#include <QString>

class ImageView;

// Pictures by address for image views, each kind with its fixed placeholder.
// A text that is no valid address leaves the placeholder in place.
namespace UIImageViewLoading {

// Goods, order and notice pictures: placeholder "qw_goods2".
void setImageWithString(ImageView* view, const QString& address);
// The agent's own avatar: placeholder "user_Online150".
void setHeadImgWithStr(ImageView* view, const QString& address);
// A partner's avatar: placeholder "user_online115".
void setOtherHeadImgWithStr(ImageView* view, const QString& address);
// Any picture with the named bundle placeholder.
void setImageWithString(ImageView* view, const QString& address, const QString& placeHolder);

} // namespace UIImageViewLoading
