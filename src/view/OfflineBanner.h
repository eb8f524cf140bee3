#pragma once

#include <QString>

class QLabel;

// The yellow strip across the main window that says the session is not
// connected: "同步中..." while it signs in again, "检测到网络断开..." when the
// network is gone. It is hidden when the session announces that the link is
// back. The window places it (Window::setBanner): under the bar of the screen
// in front, with that screen laid out below it, so the screens themselves do
// nothing for it. Main thread only.
namespace OfflineBanner {

// The banner's tag among the window's children.
constexpr int kOfflineViewTag = 90908;
// The banner's height: the room every screen gives up while it shows.
constexpr int kHeight = 20;

// From now on the banner shows while the session announces the link off and
// hides otherwise; the first "off" adds it to the main window. The app calls
// this once as it starts.
void followOfflineNotification();
// Adds the banner to the main window once (shown while the network is not
// reachable).
void addOfflineTipView();
void HideOffLineTip(bool hidden);
void setTipText(const QString& text);
// The banner's text label; nullptr before it is added.
QLabel* tipText();

} // namespace OfflineBanner
