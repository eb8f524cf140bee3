#pragma once

#include "UI_Extensions/QWBaseTableController.h"

#include <memory>

class ChatDataCleaner;
class QCheckBox;
class Session;
class SystemSetting;

// The local chat data: whether the session list and history come from the
// server after sign-in, and three rows (section 1) that clear the list, all
// chat records or the picture cache, each after a confirmation sheet.
class TalkSettingController : public QWBaseTableController {
    Q_OBJECT
public:
    enum ClearRow { ClearList = 0, ClearRecords = 1, ClearCache = 2 };

    // Opened from the settings tab, which hands over its sign-in (null before any), the settings and the
    // facade.
    TalkSettingController(std::shared_ptr<Session> session, SystemSetting& setting);

    QCheckBox* sRemoteMsg;

    void switchRemoteMsg(bool on);
    // Deletes every chat record; the toast tells how it went.
    void clearAllMsg();

    int numberOfSectionsInTableView(TableView* tableView) override { return 2; }
    int numberOfRowsInSection(TableView* tableView, int section) override { return section == 0 ? 1 : 3; }
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForHeaderInSection(TableView* tableView, int section) override { return 12; }
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    TableViewCell* makeCell(const QString& identifier, const IndexPath& indexPath);

    // The clearings of the sign-in the screen was opened in (null before any).
    ChatDataCleaner* cleaner_;
    // The agent's settings, kept for the whole process.
    SystemSetting& setting_;
};
