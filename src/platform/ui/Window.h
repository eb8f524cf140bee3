#pragma once

#include <QPointer>
#include <QWidget>

class ViewController;

// The app's one phone-sized window. It shows a root screen, the screens
// presented modally over it and the overlays (alerts, sheets, toasts) above
// everything, each as a direct child filling the window.
class Window : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 375;
    static constexpr int kHeight = 667;

    explicit Window(QWidget* parent = nullptr);
    ~Window() override;

    // Takes ownership; the earlier root screen disappears and is deleted.
    void setRootViewController(ViewController* controller);
    ViewController* rootViewController() const { return root_; }

    // Reparents the view into the window, filling it, on top of everything.
    void addFullSizeChild(QWidget* view);

    // A strip across the window (the app's offline banner) that, while it shows, lies under the bar of the
    // root's screen in front, every screen of the root laid out below it, so that it covers none of them.
    // It lies over the root, under the screens presented over it and the overlays. Takes ownership; its
    // owner shows and hides it, and gives it its height.
    void setBanner(QWidget* banner);
    QWidget* banner() const { return banner_; }
    // The room the banner takes above a screen of the window: its height while it shows over the root
    // that holds the screen, else 0.
    static int bannerRoom(const QWidget* screen);
    // Puts the banner where the root's screen in front has it; the containers call it after a layout.
    void placeBanner();

    // The app's main window: the newest window still alive (nullptr before the first).
    static Window* mainWindow();
    // The window that shows the view, else the main window.
    static Window* of(const QWidget* view);
    // The main window's size, readable from any thread (work off the main thread
    // sizes pictures by it); the phone size before the first window.
    static QSize mainSize();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Lays the root out again, and the screens within it, for the banner's room.
    void layoutScreens();

    ViewController* root_ = nullptr;
    QPointer<QWidget> banner_;
};
