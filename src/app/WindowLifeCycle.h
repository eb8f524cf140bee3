#pragma once

#include <QLatin1StringView>
#include <QObject>

#include <functional>

class QWidget;

// The life cycle of a desktop application, read from its main window: Qt's desktop platforms never
// report the application hidden or suspended, so the window being minimised or hidden is the
// background, and the window shown again the foreground.
class WindowLifeCycle : public QObject {
public:
    // Its name among the window's children.
    static constexpr QLatin1StringView kObjectName{"WindowLifeCycle"};

    // Follows the window from now on; each change calls the matching function once.
    WindowLifeCycle(QWidget* window, std::function<void()> background, std::function<void()> foreground);

    bool inBackground() const { return background_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();

    QWidget* window_;
    std::function<void()> toBackground_;
    std::function<void()> toForeground_;
    bool shown_ = false; // a window never shown yet is not in the background
    bool background_ = false;
};
