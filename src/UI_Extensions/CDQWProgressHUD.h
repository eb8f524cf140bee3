#pragma once

#include <QString>

class QWidget;

// The app's one facade for the busy indicator and short toasts, shown on the
// main window. Busy indicators carry tag 467 and stay until hideHUD, which
// removes them all at once, or until the screen in front when they showed
// goes (a person can always leave a screen: the spinner lets its way back
// through); toasts carry no tag and go by themselves after 2.0 s on the clock.
class CDQWProgressHUD {
public:
    static constexpr int kHUDTag = 467;
    static constexpr int kToastMs = 2000;
    static constexpr int kShortTextLength = 10;

    // Spinner. Callable from any thread (waits for the main thread).
    static void showHUD();
    // Spinner with the text under it; nothing for an empty text. Main thread.
    static void showHUDWithText(const QString& text);
    // Text alone, staying until hideHUD. Main thread.
    static void showHUDByText(const QString& text);
    // Removes every busy indicator of the main window. Callable from any thread.
    static void hideHUD();
    // The toast: queued on the main thread; nothing for an empty text. Any thread.
    static void showAutoDissmissHUDByText(const QString& text);
    // The same toast; the alert kind is not used.
    static void showCustomerViewWithText(const QString& text, int alertType);
    // An alert titled "提示" with the text and a "确定" button; nothing for an empty text.
    static void showSysAlert(const QString& text);

    // Where a toast puts its text: a short one (up to 10 UTF-16 units) in the
    // main label, a longer one in the wrapping details label.
    static bool toastTextInMainLabel(const QString& text) { return text.size() <= kShortTextLength; }
};
