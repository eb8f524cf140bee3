/*
 * Edits a daily quiet period through a presenter that holds the on/off flag, the start and the
 * end. The three value widgets are created once in the constructor and moved into their cells when
 * the table asks for them. showTimes copies the presenter's state to the widgets; the switch
 * handler and the time picker write changes back to the presenter. Those changes stay local until
 * viewWillDisappear saves and sends them together.
 */
#include "viewController/settings/MsgDndTimeSettingViewController.h"

#include "LogicManager/SystemSetting.h"
#include "Utility/QwShopUtility.h"
#include "platform/ui/PickerSheet.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Theme.h"
#include "presenter/settings/MsgDndTimeSetting.h"
#include "view/PresenterNotices.h"
#include "viewController/settings/StaticTable.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>

MsgDndTimeSettingViewController::MsgDndTimeSettingViewController(std::shared_ptr<Session> session)
    : period_(new MsgDndTimeSetting(std::move(session))) {
    setTitle(QStringLiteral("消息免打扰时段"));
    setHidesBottomBarWhenPushed(true);
    enableSwitch = new Switch(this);
    enableSwitch->setObjectName(QStringLiteral("enableSwitch"));
    // Hidden until makeCell moves it into its row; otherwise it could appear loose on the screen.
    enableSwitch->hide();
    startTimeLabel = new QLabel(this);
    startTimeLabel->setObjectName(QStringLiteral("startTimeLabel"));
    endTimeLabel = new QLabel(this);
    endTimeLabel->setObjectName(QStringLiteral("endTimeLabel"));
    for (QLabel* label : {startTimeLabel, endTimeLabel}) {
        label->setFont(Theme::font(14));
        label->hide();
    }
    // clicked is emitted for user action but not for setChecked, so showTimes can set the switch
    // without writing back to the period.
    connect(enableSwitch, &QCheckBox::clicked, this, &MsgDndTimeSettingViewController::switchDndTime);
    showPresenterNotices(*period_, this);
}

MsgDndTimeSettingViewController::~MsgDndTimeSettingViewController() = default;

QDateTime MsgDndTimeSettingViewController::pickerValue(quint32 minutes, const QDate& day) {
    // 1350 minutes becomes 22:30. The remainder by 24 keeps the hour valid: 1440 wraps to 00:00
    // instead of giving an invalid QTime.
    return QDateTime(day, QTime(static_cast<int>(minutes / 60) % 24, static_cast<int>(minutes % 60)));
}

quint32 MsgDndTimeSettingViewController::minutesOf(const QDateTime& picked) {
    return static_cast<quint32>(QwShopUtility::hourAndMinituesDatetoMinitues(picked));
}

void MsgDndTimeSettingViewController::viewDidLoad() {
    tableView()->setBackgroundColor(Theme::kBackground);
    tableView()->reloadData();
    showTimes();
}

void MsgDndTimeSettingViewController::viewWillAppear(bool animated) {
    QWBaseTableController::viewWillAppear(animated);
    // Refreshes on each appearance, so the widgets match the presenter again after another screen
    // covered this one.
    showTimes();
}

void MsgDndTimeSettingViewController::showTimes() {
    enableSwitch->setChecked(period_->enabled());
    startTimeLabel->setText(SystemSetting::msgDndTimeToNSString(period_->start()));
    endTimeLabel->setText(SystemSetting::msgDndTimeToNSString(period_->end()));
}

TableViewCell* MsgDndTimeSettingViewController::cellForRowAtIndexPath(TableView* table,
                                                                      const IndexPath& indexPath) {
    return StaticTable::cell(table, indexPath,
                             [&](const QString& identifier) { return makeCell(identifier, indexPath); });
}

TableViewCell* MsgDndTimeSettingViewController::makeCell(const QString& identifier,
                                                         const IndexPath& indexPath) {
    const QString texts[] = {QStringLiteral("开启免打扰"), QStringLiteral("开始时间"),
                             QStringLiteral("结束时间")};
    auto* cell = StaticTable::textCell(identifier, texts[indexPath.row], indexPath.row != kSwitchRow);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(15, 0, indexPath.row == kSwitchRow ? 15 : 30, 0);
    layout->addStretch();
    QWidget* value = indexPath.row == kSwitchRow  ? static_cast<QWidget*>(enableSwitch)
                     : indexPath.row == kStartRow ? static_cast<QWidget*>(startTimeLabel)
                                                  : static_cast<QWidget*>(endTimeLabel);
    if (indexPath.row == kSwitchRow) {
        cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    }
    // Changing a widget's parent hides it in Qt, so show() has to come after setParent.
    value->setParent(cell);
    value->show();
    layout->addWidget(value);
    return cell;
}

void MsgDndTimeSettingViewController::switchDndTime(bool on) {
    period_->setEnabled(on);
}

void MsgDndTimeSettingViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    // The switch row is operated by its own control, so a tap on it opens no picker.
    if (indexPath.row != kStartRow && indexPath.row != kEndRow) {
        return;
    }
    const bool start = indexPath.row == kStartRow;
    const quint32 shown = start ? period_->start() : period_->end();
    // The picker's callbacks can run after this screen has gone, so they hold a guarded pointer
    // and check it first.
    QPointer<MsgDndTimeSettingViewController> self(this);
    picker_ = PickerSheet::date(
        QStringLiteral("请选择时间"), pickerValue(shown, QDate::currentDate()), true,
        [self, start, table, indexPath](const QDateTime& picked) {
            if (!self) {
                return;
            }
            // The label and the stored minutes both come from this one local time, so they cannot
            // disagree: 07:05 shows as "07:05" and is stored as 7 * 60 + 5 = 425.
            const QDateTime local = picked.toLocalTime();
            const quint32 minutes = minutesOf(local);
            (start ? self->startTimeLabel : self->endTimeLabel)
                ->setText(local.toString(QStringLiteral("HH:mm")));
            if (start) {
                self->period_->setStart(minutes);
            } else {
                self->period_->setEnd(minutes);
            }
            table->deselectRowAtIndexPath(indexPath);
        },
        [self, table, indexPath] {
            // Cancelling writes nothing to the period and only clears the row's highlight. The
            // table is a plain pointer, so it is touched only behind this check.
            if (self) {
                table->deselectRowAtIndexPath(indexPath);
            }
        });
    // Only the time of day is chosen here.
    picker_->dateEdit()->setDisplayFormat(QStringLiteral("HH:mm"));
    picker_->show(this);
}

void MsgDndTimeSettingViewController::viewWillDisappear(bool animated) {
    QWBaseTableController::viewWillDisappear(animated);
    // Setters only change the presenter, so this call is what carries the switch and both times
    // out, in one save.
    period_->saveAndSend();
}
