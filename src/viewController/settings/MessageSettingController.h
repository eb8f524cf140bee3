#pragma once

#include "UI_Extensions/QWBaseTableController.h"

#include <memory>

class QCheckBox;
class LogicManager;
class Session;
class SystemSetting;
class QLabel;

// How the agent is alerted to new messages: the sound and its kind,
// vibration, staying reachable in the background, alerting always, and a
// summary row of the do-not-disturb period that opens its screen. Every value
// lives in SystemSetting; each switch saves at once, and leaving saves again.
class MessageSettingController : public QWBaseTableController {
    Q_OBJECT
public:
    // Opened from the settings tab, which hands over the settings and the facade.
    MessageSettingController(SystemSetting& setting, LogicManager& logic, std::shared_ptr<Session> session);

    // "HH:mm 至 HH:mm" while the period is on, else "关闭".
    static QString dndSummary(bool enabled, quint32 start, quint32 end);

    // Outlets.
    QCheckBox* sVoice;
    QCheckBox* sShake;
    QCheckBox* sKeepOnline;
    QCheckBox* sNewMsgNotice;
    QLabel* dndTimeSettingLabel;

    // Actions.
    void switchVoice(bool on);
    void switchShake(bool on);
    void switchBackOnline(bool on);
    void switchAlwaysNew(bool on);
    void configMsgDndTime();

    int numberOfSectionsInTableView(TableView* tableView) override { return 2; }
    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForHeaderInSection(TableView* tableView, int section) override { return 12; }
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    TableViewCell* makeCell(const QString& identifier, const IndexPath& indexPath);

    // The agent's settings, kept for the whole process.
    SystemSetting& setting_;
    LogicManager& logic_;
    // The session the settings screen was opened in: the do-not-disturb period is sent on its link.
    std::shared_ptr<Session> session_;
    // Marks the chosen sound kind in its row.
    void markSoundKind();

    // The sound kind the switch brings back when it is turned on again: the
    // one the agent chose, so that turning the sound off and on keeps it.
    quint32 soundKind_ = 2;
};
