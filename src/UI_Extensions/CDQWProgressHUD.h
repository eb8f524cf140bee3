#pragma once

#include <QPointer>
#include <QString>

class ProgressHUD;
class QWidget;

// The app's one facade for the busy indicator and short toasts.
//
// A busy indicator belongs to the screen that waits: it lies over that screen's content alone, below the
// bar of the navigation that holds it (so the way back stays in reach) and under whatever is presented
// over the screen, and goes with the screen. Whoever waits holds it as a Busy and ends it when the wait
// ends: no one else's end can take it away. Busy indicators carry tag 467. Toasts carry no tag, lie over
// the whole window, let presses through and go by themselves after 2.0 s on the clock.
class CDQWProgressHUD {
public:
    static constexpr int kHUDTag = 467;
    static constexpr int kToastMs = 2000;
    static constexpr int kShortTextLength = 10;

    // One busy indicator, held by whoever waits. It shows until hideHUD, until the holder lets it go, or
    // until its screen goes. Main thread.
    class Busy {
    public:
        Busy() = default;
        Busy(Busy&& other) noexcept;
        Busy& operator=(Busy&& other) noexcept;
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;
        ~Busy();

        // Ends this indicator; nothing when it has ended or its screen went.
        void hideHUD();
        bool isShown() const;

    private:
        friend class CDQWProgressHUD;
        explicit Busy(ProgressHUD* hud);

        QPointer<ProgressHUD> hud_;
    };

    // The screen of `view`: the view when it is a screen, else the screen that holds it, else the view
    // itself. A busy indicator shows over it.
    static QWidget* screenOf(QWidget* view);

    // Spinner over the screen of `view`. Main thread.
    [[nodiscard]] static Busy showHUD(QWidget* view);
    // Spinner with the text under it; nothing for an empty text. Main thread.
    [[nodiscard]] static Busy showHUDWithText(QWidget* view, const QString& text);
    // Text alone, which lets presses through, until it is ended. Main thread.
    [[nodiscard]] static Busy showHUDByText(QWidget* view, const QString& text);
    // The toast: queued on the main thread; nothing for an empty text. Any thread.
    static void showAutoDissmissHUDByText(const QString& text);
    // The same toast; the alert kind is not used.
    static void showCustomerViewWithText(const QString& text, int alertType);
    // An alert titled "提示" with the text and a "确定" button; nothing for an empty text.
    static void showSysAlert(const QString& text);

    // Where a toast puts its text: a short one (up to 10 UTF-16 units) in the main label, a longer one in
    // the wrapping details label.
    static bool toastTextInMainLabel(const QString& text) { return text.size() <= kShortTextLength; }

private:
    static Busy showOver(QWidget* view, bool spinner, const QString& label, const QString& details);
};
