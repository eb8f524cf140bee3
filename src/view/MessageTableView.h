#pragma once

#include "platform/ui/TableView.h"

#include <functional>

// The chat's table. Its content offset is the scroll position, or, while the
// list is dragged (or wheeled) down past its top, minus how far: the pull the
// chat screen reads to load older messages. A reload that makes the content
// taller moves the offset by as much, so that rows added above the visible ones
// leave what the user reads where it was.
class MessageTableView : public TableView {
    Q_OBJECT
public:
    explicit MessageTableView(QWidget* parent = nullptr);

    // Reloads every row, keeping the rows in view in place when the content grew.
    void reloadKeepingPlace();
    // The height of all rows and headers.
    int contentHeight() const;
    double contentOffsetY() const;

    // Runs with the new content offset after every scroll and pull step.
    void setScrollHandler(std::function<void(double offsetY)> handler) { scrolled_ = std::move(handler); }
    // Runs when the list is tapped (pressed and let go without dragging).
    void setTapHandler(std::function<void()> handler) { tapped_ = std::move(handler); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void setPull(double pull);

    std::function<void(double)> scrolled_;
    std::function<void()> tapped_;
    double pull_ = 0; // points pulled past the top, as a negative offset
    bool dragging_ = false;
    QPoint dragStart_;
    int dragStartValue_ = 0;
};
