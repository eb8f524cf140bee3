#pragma once

#include "UI_Extensions/QWBaseTableController.h"
#include "presenter/Presenter.h"

#include <QDateTime>
#include <QPointer>

#include <memory>

#include "platform/ui/PickerSheet.h"

class QCheckBox;
class Session;
class MsgDndTimeSetting;
class QLabel;

// The do-not-disturb period: on or off, its start and its end, as local
// wall-clock times. Every disappearance saves the period and sends it to the
// message server as the system setting "msg_setting", changed or not.
class MsgDndTimeSettingViewController : public QWBaseTableController {
    Q_OBJECT
public:
    static constexpr int kSwitchRow = 0;
    static constexpr int kStartRow = 1;
    static constexpr int kEndRow = 2;

    // Opened from the message settings, which hand over their session: the period is its settings'.
    explicit MsgDndTimeSettingViewController(std::shared_ptr<Session> session);
    ~MsgDndTimeSettingViewController() override;
    // The local date and time on that day at minutes since local midnight (what the picker starts at).
    static QDateTime pickerValue(quint32 minutes, const QDate& day);
    // Minutes since local midnight of a picked time, read in the local zone.
    static quint32 minutesOf(const QDateTime& picked);

    // Outlets.
    QCheckBox* enableSwitch;
    QLabel* startTimeLabel;
    QLabel* endTimeLabel;
    // The time picker while it is open.
    PickerSheet* picker() const { return picker_; }

    void switchDndTime(bool on);

    int numberOfRowsInSection(TableView* tableView, int section) override { return 3; }
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForHeaderInSection(TableView* tableView, int section) override { return 12; }
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    TableViewCell* makeCell(const QString& identifier, const IndexPath& indexPath);

    void showTimes();

    // The period; it outlives the screen until the server answered the save made on leaving.
    HeldPresenter<MsgDndTimeSetting> period_;
    QPointer<PickerSheet> picker_;
};
