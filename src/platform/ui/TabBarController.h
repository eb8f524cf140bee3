#pragma once

#include "platform/ui/ViewController.h"

#include <QList>

class QAbstractButton;
class TabBarButton;

// Screens side by side, one shown at a time, chosen from the tab bar at the
// bottom. Each tab shows its screen's tab title, images and badge.
class TabBarController : public ViewController {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 49;

    explicit TabBarController(QWidget* parent = nullptr);

    // Takes ownership; the first tab is selected.
    void setViewControllers(const QList<ViewController*>& controllers);
    QList<ViewController*> viewControllers() const { return tabs_; }

    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index);
    ViewController* selectedViewController() const;

    QWidget* tabBar() const { return bar_; }
    QAbstractButton* tabButton(int index) const;
    void setTintColor(const QColor& color);

    // The banner lies where the chosen tab has it.
    std::optional<int> bannerLine() const override;
    void bannerRoomChanged() override;

signals:
    void didSelectViewController(ViewController* controller);

protected:
    // Asked before a tap on a tab changes the selection.
    virtual bool shouldSelectViewController(ViewController* controller) { return true; }
    ViewController* appearanceChild() const override { return selectedViewController(); }
    void resizeEvent(QResizeEvent* event) override;

private:
    void tabTapped(int index);
    void select(int index);
    void refreshButtons();
    void layoutContent();

    QList<ViewController*> tabs_;
    QList<TabBarButton*> buttons_;
    QWidget* bar_;
    int selected_ = -1;
    QColor tint_;
};
