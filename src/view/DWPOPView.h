#pragma once

#include "Service/GroupItem.h"
#include "platform/dispatch/Timer.h"
#include "platform/ui/TableView.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class DWPOPView;
class MenuView;

class DWPOPViewDelegate {
public:
    virtual ~DWPOPViewDelegate() = default;
    // The group the user chose in the menu.
    virtual void DWPOPView(class DWPOPView* view, const GroupItem& item) = 0;
};

// A dimmed overlay with a small list of groups that slides down from the top
// (the directory's breadcrumb menu). showAnimation toggles it; choosing a row
// closes the menu and hands the group to the delegate. The open/closed state
// changes only when a slide (0.3 s on the clock) has completed.
class DWPOPView : public QWidget, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kMenuWidth = 240;
    static constexpr int kMenuHeight = 128;
    static constexpr int kOpenTop = 64;
    static constexpr int kSlideMs = 300;

    explicit DWPOPView(QWidget* parent = nullptr);

    QList<GroupItem> data;

    MenuView* menuView() const { return menuView_; }
    // A QObject that implements DWPOPViewDelegate; any other object is never called.
    void setDelegate(QObject* delegate) { delegate_ = delegate; }
    // True while the menu is folded away and the next toggle opens it.
    bool is_show() const { return isShow_; }

    void fillWithObject(const QList<GroupItem>& items);
    void showAnimation();
    // Lets a tap on the dimmed area toggle the menu.
    void addTapGester();

    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override { return 44; }
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void handleSingleFingerEvent();

    MenuView* menuView_;
    QPointer<QObject> delegate_;
    bool isShow_ = true;
    bool tapToggles_ = false;
    Timer slideTimer_;
};
