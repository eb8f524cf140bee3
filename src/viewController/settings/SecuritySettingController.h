#pragma once

#include "UI_Extensions/QWBaseTableController.h"

#include "platform/ui/AlertView.h"
class QCheckBox;

// The gesture lock's settings: a switch turns it on (drawing a pattern twice
// on the set-up screen) or off (drawing the stored pattern), and a second
// row, shown while a lock is set, draws a new pattern after the login
// password has been typed correctly.
class SecuritySettingController : public QWBaseTableController {
    Q_OBJECT
public:
    static constexpr int kSwitchRow = 0;
    static constexpr int kResetRow = 1;

    SecuritySettingController();
    static void registerScreen();

    QCheckBox* setPwdSwitch;
    bool isResetRowShown() const { return resetShown_; }
    // The password alert while it is open.
    AlertView* passwordAlert() const { return passwordAlert_; }

    void doSwitchBtnClicked(bool on);
    // The password alert's answer: index 1 is "确定".
    void alertViewClickedButtonAtIndex(int index, const QString& typed);

    int numberOfRowsInSection(TableView* tableView, int section) override { return resetShown_ ? 2 : 1; }
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForHeaderInSection(TableView* tableView, int section) override { return 12; }
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    // The switch and the reset row for a lock that is on or off.
    void showLock(bool on);
    TableViewCell* makeCell(const QString& identifier, const IndexPath& indexPath);

    bool resetShown_ = false;
    QPointer<AlertView> passwordAlert_;
};
