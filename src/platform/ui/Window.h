#pragma once

#include <QWidget>

class ViewController;

// The app's one phone-sized window. It shows a root screen, the screens
// presented modally over it and the overlays (alerts, sheets, toasts, busy
// indicator) above everything, each as a direct child filling the window.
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

    // The app's main window: the newest window still alive (nullptr before the first).
    static Window* mainWindow();
    // The window that shows the view, else the main window.
    static Window* of(const QWidget* view);
    // The main window's size, readable from any thread (work off the main thread
    // sizes pictures by it); the phone size before the first window.
    static QSize mainSize();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ViewController* root_ = nullptr;
};
