// The agent's day away from the chat, worked the way a person does it at the
// window: colleagues and teams, notices, the work centre and its shop screens,
// the automatic replies, every setting, and signing out and in again.
#include "WalkFixture.h"

#include "DemoData.h"
#include "Facade/LogicManager.h"
#include "LogicManager/SystemSetting.h"
#include "platform/ui/TableViewCell.h"
#include "viewController/Chat/ChatViewController.h"
#include "viewController/lxGesturelock/LXGestureLockView.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <algorithm>

namespace walk {
namespace {

using namespace Qt::StringLiterals;

class DayWalkTest : public WalkFixture {
protected:
    // What shows the text, once the screen shows it (replies from the platform come in real time,
    // transitions on the clock); nullptr when it never does.
    QWidget* shows(const QString& text, int ms = 15000) {
        QWidget* found = nullptr;
        waitUntil(
            [&] {
                advance(20);
                found = person().see(text);
                return found && person().unreachable({found}).isEmpty();
            },
            ms);
        return found;
    }
    // The navigation bar shows the title.
    ::testing::AssertionResult titled(const QString& title) {
        if (shows(title, 5000)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "no screen titled \"" << title.toStdString() << "\" shows";
    }
    // The first visible switch below what shows the text (a section header over its rows).
    QCheckBox* switchBelow(const QString& text) {
        QWidget* header = person().see(text);
        if (!header) {
            return nullptr;
        }
        const int top = header->mapTo(window(), QPoint(0, header->height())).y();
        QCheckBox* below = nullptr;
        for (QCheckBox* box : window()->findChildren<QCheckBox*>()) {
            const int y = box->mapTo(window(), QPoint()).y();
            if (box->isVisible() && y >= top && (!below || y < below->mapTo(window(), QPoint()).y())) {
                below = box;
            }
        }
        return below;
    }
    // The work-centre tab, with its teaching pictures tapped away where they show (on the first visit).
    ::testing::AssertionResult openWorkCentre() {
        if (auto result = tapTab(u"工作台"_s); !result) {
            return result;
        }
        // The upper picture first; each tap takes one away. Each overlay covers the whole screen it
        // explains; its words are a strip in it, beside what they name.
        QStringList faults;
        for (const QString& teaching : {u"teachWorkCenter2"_s, u"teachWorkCenter1"_s}) {
            if (QWidget* shown = person().seePicture(teaching)) {
                picture(u"day_"_s + teaching);
                QWidget* overlay = shown;
                while (overlay->parentWidget() && !overlay->inherits("TeachController")) {
                    overlay = overlay->parentWidget();
                }
                const QRect place(overlay->mapTo(window(), QPoint()), overlay->size());
                const QRect screen(topScreen()->mapTo(window(), QPoint()), topScreen()->size());
                if (place != screen) {
                    faults << u"%1 lies at %2,%3 %4x%5 over the screen at %6,%7 %8x%9"_s.arg(teaching)
                                  .arg(place.x())
                                  .arg(place.y())
                                  .arg(place.width())
                                  .arg(place.height())
                                  .arg(screen.x())
                                  .arg(screen.y())
                                  .arg(screen.width())
                                  .arg(screen.height());
                }
                person().tapAt(person().placeOf(shown));
                drain();
                settle(2000);
                if (person().seePicture(teaching)) {
                    faults << teaching + u" stays after a tap"_s;
                }
            }
        }
        if (!faults.isEmpty()) {
            return ::testing::AssertionFailure() << faults.join(u'\n').toStdString();
        }
        return ::testing::AssertionSuccess();
    }
    // The messages of the type the platform got from the agent.
    QList<QJsonObject> platformGotAll(const QString& type) const {
        return platform().messageServer.received(type);
    }
    // Draws the pattern over the gesture pad that shows, through the nodes of these numbers.
    ::testing::AssertionResult drawPattern(const QList<int>& nodes) {
        LXGestureLockView* pad = nullptr;
        for (LXGestureLockView* shown : window()->findChildren<LXGestureLockView*>()) {
            if (shown->isVisible()) {
                pad = shown;
            }
        }
        if (!pad) {
            return ::testing::AssertionFailure() << "no gesture pad shows";
        }
        QList<QPoint> points;
        for (int node : nodes) {
            points << person().placeOf(pad->buttons().value(node));
        }
        person().drag(points);
        drain();
        settle(700); // the pad's error look lasts half a second
        return ::testing::AssertionSuccess();
    }
};

TEST_F(DayWalkTest, SearchingAndDrillingIntoTheColleagues) {
    ASSERT_TRUE(tapTab(u"联系人"_s));
    QWidget* afterSales = shows(u"售后组"_s);
    ASSERT_TRUE(afterSales) << "the contacts tab shows no teams";
    QWidget* field = person().see(u"搜索"_s);
    EXPECT_TRUE(canUse({afterSales, shows(u"客服大组"_s), field}, u"day_contacts"_s));

    // A colleague found by the server: typing alone finds nothing, the search key asks.
    ASSERT_TRUE(tapAndSettle(field, u"the search field"_s));
    person().type(u"客服0"_s);
    drain();
    EXPECT_TRUE(shows(u"暂无相关数据"_s, 3000)) << "the results show before the search key";
    person().press(Qt::Key_Return);
    QWidget* found = shows(u"客服001"_s);
    ASSERT_TRUE(found) << "the search for 客服0 shows no colleague";
    EXPECT_TRUE(canUse({found, person().see(u"取消"_s)}, u"day_contacts_search"_s));
    // The found colleague's chat, and back to the results.
    ASSERT_TRUE(tapAndSettle(found, u"客服001"_s));
    ASSERT_TRUE(advanceUntil([&] { return shownChat() != nullptr; })) << "no chat opened for 客服001";
    EXPECT_TRUE(titled(u"客服001"_s));
    picture(u"day_contacts_search_chat"_s);
    ASSERT_TRUE(goBack());
    EXPECT_TRUE(shows(u"客服001"_s)) << "the results did not stay";
    ASSERT_TRUE(tapAndSettle(u"取消"_s));
    EXPECT_EQ(person().see(u"客服001"_s), nullptr);

    // A team, a team inside it, the breadcrumb back up, the online members, back.
    ASSERT_TRUE(tapAndSettle(u"售后组"_s));
    ASSERT_TRUE(titled(u"售后组"_s));
    QWidget* night = shows(u"夜班"_s);
    QWidget* wang = shows(u"售后小王"_s);
    ASSERT_TRUE(night && wang) << "the team shows neither its sub-team nor its members";
    EXPECT_TRUE(
        canUse({night, wang, person().see(u"全部"_s), person().see(u"在线"_s)}, u"day_contacts_team"_s));
    ASSERT_TRUE(tapAndSettle(night, u"夜班"_s));
    EXPECT_TRUE(titled(u"夜班"_s));
    QWidget* xiaoye = shows(u"小夜"_s);
    EXPECT_TRUE(canUse({xiaoye}, u"day_contacts_night"_s));
    // The title drops down the teams above; choosing one opens it in place.
    ASSERT_TRUE(tapAndSettle(u"夜班"_s));
    QWidget* up = shows(u"售后组"_s, 3000);
    ASSERT_TRUE(up) << "the title shows no teams above";
    EXPECT_TRUE(canUse({up}, u"day_contacts_breadcrumb"_s));
    ASSERT_TRUE(tapAndSettle(up, u"售后组"_s));
    EXPECT_TRUE(shows(u"售后小王"_s)) << "the team above did not open in place";
    EXPECT_EQ(person().see(u"小夜"_s), nullptr);
    // Only the online members: the demo team's members are all offline.
    ASSERT_TRUE(tapAndSettle(u"在线"_s));
    EXPECT_EQ(person().see(u"售后小王"_s), nullptr) << "an offline member shows among the online ones";
    EXPECT_TRUE(person().see(u"夜班"_s)) << "the sub-team went with the members";
    ASSERT_TRUE(tapAndSettle(u"全部"_s));
    // A member's chat.
    ASSERT_TRUE(tapAndSettle(u"售后小王"_s));
    ASSERT_TRUE(advanceUntil([&] { return shownChat() != nullptr; })) << "no chat opened for 售后小王";
    picture(u"day_contacts_member_chat"_s);
    ASSERT_TRUE(goBack());
    ASSERT_TRUE(goBack());
    QWidget* large = shows(u"客服大组"_s);
    ASSERT_TRUE(large) << "back did not return to the contacts tab";

    // The large team: its members come a page at a time, down to the last one.
    ASSERT_TRUE(tapAndSettle(large, u"客服大组"_s));
    ASSERT_TRUE(titled(u"客服大组"_s));
    ASSERT_TRUE(shows(u"客服001"_s)) << "the large team shows no members";
    const QPoint middle(window()->width() / 2, window()->height() / 2);
    QWidget* last = nullptr;
    for (int turn = 0; turn < 150 && !last; ++turn) {
        wheel(middle, -5);
        settle(50);
        last = person().see(u"客服250"_s);
    }
    ASSERT_TRUE(last) << "the large team's last member never shows";
    EXPECT_TRUE(canUse({last}, u"day_contacts_large_team"_s));
    ASSERT_TRUE(goBack());
}

TEST_F(DayWalkTest, ReadingANotice) {
    for (const QJsonObject& notice : DemoData::notices()) {
        platform().messageServer.push(notice);
    }
    ASSERT_TRUE(tapTab(u"通知"_s));
    QWidget* shopNotices = shows(u"店铺公告"_s);
    ASSERT_TRUE(shopNotices) << "the notice centre shows no shop notices";
    // Each group shows its own picture, not the placeholder of one that never came.
    EXPECT_TRUE(waitUntil([&] {
        advance(20);
        return person().seePicture(u"qw_goods2"_s) == nullptr;
    })) << "a notice group shows no picture";
    EXPECT_TRUE(canUse({shopNotices, shows(u"订单消息"_s), shows(u"统一通知"_s)}, u"day_notices"_s));
    const qsizetype acks = platformGotAll(u"msg_read_ack"_s).size();

    ASSERT_TRUE(tapAndSettle(shopNotices, u"店铺公告"_s));
    QWidget* title = shows(u"平台发货规则调整"_s);
    ASSERT_TRUE(title) << "the group shows not its notice";
    QWidget* text = person().seeContaining(u"预售订单须在付款后15天内发货"_s);
    EXPECT_TRUE(canUse({title, text, person().see(u"设置"_s)}, u"day_notice_read"_s));
    // The platform learns the notices were read.
    EXPECT_TRUE(waitUntil([&] { return platformGotAll(u"msg_read_ack"_s).size() > acks; }))
        << "no read acknowledgement reached the platform";
    // The group's settings: its notify switch stays as set.
    ASSERT_TRUE(tapAndSettle(u"设置"_s));
    QCheckBox* notify = switchBeside(u"新消息提醒"_s);
    ASSERT_TRUE(notify);
    const bool wasOn = notify->isChecked();
    ASSERT_TRUE(tapAndSettle(notify, u"新消息提醒"_s));
    EXPECT_NE(notify->isChecked(), wasOn);
    EXPECT_TRUE(canUse({notify, person().see(u"删除消息记录"_s)}, u"day_notice_settings"_s));
    ASSERT_TRUE(goBack());
    ASSERT_TRUE(tapAndSettle(u"设置"_s));
    notify = switchBeside(u"新消息提醒"_s);
    ASSERT_TRUE(notify);
    EXPECT_NE(notify->isChecked(), wasOn) << "the notify switch did not stay";
    ASSERT_TRUE(tapAndSettle(notify, u"新消息提醒"_s));
    ASSERT_TRUE(goBack());
    ASSERT_TRUE(goBack());
    EXPECT_TRUE(shows(u"订单消息"_s));
}

TEST_F(DayWalkTest, TheWorkCentreOpensEveryShopScreen) {
    ASSERT_TRUE(openWorkCentre());
    QWidget* shop = shows(u"商铺:悦享生活旗舰店"_s);
    EXPECT_TRUE(shop) << "the work centre shows no shop name";
    // The figures of the data plugins, fetched from their addresses.
    QList<QWidget*> seen{shop};
    for (const auto& [name, value] : {std::pair{u"今日咨询"_s, u"42"_s}, std::pair{u"今日订单"_s, u"11"_s},
                                      std::pair{u"今日成交额"_s, u"5231.60"_s}}) {
        QWidget* figure = shows(value);
        EXPECT_TRUE(figure) << name.toStdString() << " shows no figure";
        seen << person().see(name) << figure;
    }
    EXPECT_TRUE(canUse(seen, u"day_work_centre"_s));

    // Each tile of a shop screen opens it, and something of the shop shows there.
    struct Tile {
        QString name;
        QString title;
        QString content;
    };
    for (const Tile& tile : {Tile{u"订单管理"_s, u"订单管理"_s, u"20260105001"_s},
                             Tile{u"经营概况"_s, u"运营概况"_s, u"275.35"_s},
                             Tile{u"客户管理"_s, u"客户管理"_s, u"buyer_zhao"_s},
                             Tile{u"客服管理"_s, u"客服管理"_s, u"demo_leader"_s},
                             Tile{u"客服详情"_s, u"客服统计"_s, u"咨询量"_s}}) {
        SCOPED_TRACE(tile.name.toStdString());
        QWidget* label = scrolledTo(tile.name);
        ASSERT_TRUE(label) << "no tile shows " << tile.name.toStdString();
        EXPECT_TRUE(canUse({label}, u"day_tile_"_s + tile.name));
        ASSERT_TRUE(tapAndSettle(label, tile.name));
        EXPECT_TRUE(titled(tile.title));
        EXPECT_TRUE(shows(tile.content)) << tile.content.toStdString();
        settle(1000);
        EXPECT_TRUE(canUse({person().see(u"〈 返回"_s)}, u"day_shop_"_s + tile.title));
        if (tile.title == u"订单管理"_s) {
            // One order's detail, and back to the list.
            ASSERT_TRUE(tapAndSettle(tile.content));
            EXPECT_TRUE(titled(u"订单详情"_s));
            EXPECT_TRUE(shows(u"buyer_li"_s));
            EXPECT_TRUE(canUse({person().see(u"〈 返回"_s)}, u"day_shop_order_detail"_s));
            ASSERT_TRUE(goBack());
        }
        ASSERT_TRUE(goBack());
        ASSERT_TRUE(shows(u"添加插件"_s)) << "back did not return to the work centre";
    }
    // The shop's web plugin opens its page in the app.
    ASSERT_TRUE(tapAndSettle(scrolledTo(u"店铺公告"_s), u"店铺公告"_s));
    EXPECT_TRUE(titled(u"店铺公告"_s));
    ASSERT_TRUE(waitUntil([&] {
        advance(50);
        return shownHudTexts().isEmpty();
    }));
    settle(1000);
    QWidget* close = person().seePicture(u"navigation_close"_s);
    EXPECT_TRUE(canUse({person().seePicture(u"navigation_back"_s), close}, u"day_web_plugin"_s));
    ASSERT_TRUE(tapAndSettle(close, u"the page's close button"_s));
    // The add item opens the plugin manager.
    ASSERT_TRUE(tapAndSettle(scrolledTo(u"添加插件"_s), u"添加插件"_s));
    EXPECT_TRUE(titled(u"工作台插件"_s));
    picture(u"day_plugin_manager"_s);
    ASSERT_TRUE(goBack());
}

TEST_F(DayWalkTest, TheChatPluginOpensItsPageAboutTheCustomer) {
    ASSERT_TRUE(customerWrites(u"我在看这个杯子"_s));
    ASSERT_TRUE(openChatShowing(u"我在看这个杯子"_s));
    ASSERT_TRUE(tapAndSettle(person().seePicture(u"pluginTalk"_s), u"the chat's plugin button"_s));
    QWidget* item = shows(u"顾客在看"_s, 3000);
    ASSERT_TRUE(item) << "the plugin menu does not offer the chat plugin";
    EXPECT_TRUE(canUse({item}, u"day_chat_plugin_menu"_s));
    ASSERT_TRUE(tapAndSettle(item, u"顾客在看"_s));
    EXPECT_TRUE(titled(u"顾客在看"_s));
    ASSERT_TRUE(waitUntil([&] {
        advance(50);
        return shownHudTexts().isEmpty();
    }));
    settle(1000);
    QWidget* back = person().seePicture(u"navigation_back"_s);
    EXPECT_TRUE(canUse({back, person().seePicture(u"navigation_close"_s)}, u"day_chat_plugin_page"_s));
    ASSERT_TRUE(tapAndSettle(back, u"the page's back button"_s));
    EXPECT_TRUE(advanceUntil([&] { return shownChat() != nullptr; })) << "back did not return to the chat";
}

TEST_F(DayWalkTest, ADataPluginSwitchedOnShowsItsFigure) {
    ASSERT_TRUE(openSetting(u"数据插件"_s));
    QWidget* satisfied = shows(u"满意度"_s);
    ASSERT_TRUE(satisfied) << "the data plugins are not listed";
    QCheckBox* on = switchBeside(u"满意度"_s);
    ASSERT_TRUE(on);
    ASSERT_FALSE(on->isChecked());
    EXPECT_TRUE(canUse({satisfied, on, person().see(u"今日咨询"_s)}, u"day_data_plugins"_s));
    ASSERT_TRUE(tapAndSettle(on, u"满意度"_s));
    EXPECT_TRUE(on->isChecked());
    ASSERT_TRUE(goBack());
    ASSERT_TRUE(openWorkCentre());
    EXPECT_TRUE(shows(u"99%"_s)) << "the work centre shows not the plugin switched on";
    picture(u"day_data_plugin_on"_s);
    // Off again: the figure goes.
    ASSERT_TRUE(openSetting(u"数据插件"_s));
    ASSERT_TRUE(shows(u"满意度"_s));
    on = switchBeside(u"满意度"_s);
    ASSERT_TRUE(on);
    EXPECT_TRUE(on->isChecked()) << "the switch did not stay on";
    ASSERT_TRUE(on);
    ASSERT_TRUE(tapAndSettle(on, u"满意度"_s));
    EXPECT_FALSE(on->isChecked());
    ASSERT_TRUE(goBack());
    ASSERT_TRUE(openWorkCentre());
    EXPECT_TRUE(shows(u"42"_s));
    EXPECT_EQ(person().see(u"满意度"_s), nullptr);
}

TEST_F(DayWalkTest, SettingAndSavingTheAwayReply) {
    ASSERT_TRUE(openSetting(u"自动回复"_s));
    QCheckBox* away = switchBelow(u"离开时自动回复"_s);
    ASSERT_TRUE(away) << "no switch under the away reply";
    if (away->isChecked()) {
        ASSERT_TRUE(tapAndSettle(away, u"the away switch"_s));
    }
    ASSERT_FALSE(away->isChecked());
    // Turning on a reply without text asks for it.
    ASSERT_TRUE(tapAndSettle(away, u"the away switch"_s));
    QWidget* confirm = shows(u"确认"_s, 3000);
    ASSERT_TRUE(confirm) << "no dialog asks for the reply";
    // The dialog's text box takes the typing once tapped.
    QPlainTextEdit* box = nullptr;
    for (QPlainTextEdit* shown : window()->findChildren<QPlainTextEdit*>()) {
        if (shown->isVisible() && person().unreachable({shown}).isEmpty()) {
            box = shown;
        }
    }
    ASSERT_TRUE(box) << "the dialog shows no text box";
    ASSERT_TRUE(tapAndSettle(box, u"the reply's text box"_s));
    const QString reply = u"我暂时离开，稍后回复您"_s;
    person().type(reply);
    EXPECT_TRUE(canUse({confirm, person().see(reply)}, u"day_away_reply_dialog"_s));
    ASSERT_TRUE(tapAndSettle(confirm, u"确认"_s));
    EXPECT_TRUE(away->isChecked()) << "the away switch did not stay on";
    QWidget* text = shows(reply);
    QWidget* save = person().see(u"保存"_s);
    EXPECT_TRUE(canUse({away, text, save}, u"day_away_reply_set"_s));

    ASSERT_TRUE(tapAndSettle(save, u"保存"_s));
    EXPECT_TRUE(advanceUntil([&] { return shownHudTexts().contains(u"设置成功"_s); }, 20000, 100))
        << shownHudTexts().toStdString();
    // What the platform keeps: the away reply on, with its text.
    const QString document = QString::fromUtf8(
        platform().storage.object(u"QW_SHOP_AUTOREPLY_%1.xml"_s.arg(testsupport::WholePlatform::kDemoPin)));
    EXPECT_TRUE(document.contains(u"<leaveReplyMsg enable=\"true\" content=\"%1\""_s.arg(reply)))
        << document.toStdString();

    // Open again: as set.
    ASSERT_TRUE(goBack());
    ASSERT_TRUE(tapAndSettle(scrolledTo(u"自动回复"_s), u"自动回复"_s));
    away = switchBelow(u"离开时自动回复"_s);
    ASSERT_TRUE(away);
    EXPECT_TRUE(away->isChecked()) << "the away switch is off when the screen opens again";
    EXPECT_TRUE(shows(reply));
    picture(u"day_away_reply_again"_s);
}

TEST_F(DayWalkTest, EachMessageSettingStaysAsSet) {
    ASSERT_TRUE(openSetting(u"消息设置"_s));
    const QStringList rows{u"振动"_s, u"后台在线"_s, u"电脑在线时也提醒新消息"_s};
    QList<bool> before;
    QList<QWidget*> controls;
    for (const QString& row : rows) {
        QCheckBox* box = switchBeside(row);
        ASSERT_TRUE(box) << row.toStdString();
        before << box->isChecked();
        controls << person().see(row) << box;
    }
    EXPECT_TRUE(canUse(controls, u"day_message_settings"_s));
    const qsizetype apns = platformGotAll(u"set_push_apns"_s).size();
    for (const QString& row : rows) {
        ASSERT_TRUE(tapAndSettle(switchBeside(row), row));
    }
    // The background switch is told to the platform at once.
    ASSERT_TRUE(waitUntil([&] { return platformGotAll(u"set_push_apns"_s).size() > apns; }));
    EXPECT_EQ(platformGotAll(u"set_push_apns"_s).last()[u"body"_s][u"push_apns"_s].toBool(), !before[1]);
    // The sound's tone.
    QCheckBox* sound = switchBeside(u"新消息声音"_s);
    ASSERT_TRUE(sound);
    if (!sound->isChecked()) {
        ASSERT_TRUE(tapAndSettle(sound, u"新消息声音"_s));
    }
    ASSERT_TRUE(tapAndSettle(u"提示音一"_s));

    // Opened again, everything is as set.
    ASSERT_TRUE(goBack());
    ASSERT_TRUE(tapAndSettle(scrolledTo(u"消息设置"_s), u"消息设置"_s));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QCheckBox* box = switchBeside(rows[i]);
        ASSERT_TRUE(box);
        EXPECT_NE(box->isChecked(), before[i]) << rows[i].toStdString() << " did not stay";
    }
    auto* tone = qobject_cast<TableViewCell*>(person().see(u"提示音一"_s)->parentWidget());
    ASSERT_TRUE(tone);
    EXPECT_EQ(tone->accessoryType(), TableViewCell::Accessory::Checkmark);
    EXPECT_TRUE(switchBeside(u"新消息声音"_s)->isChecked());
    picture(u"day_message_settings_again"_s);
    // Back as they were, for the rest of the day.
    for (const QString& row : rows) {
        ASSERT_TRUE(tapAndSettle(switchBeside(row), row));
    }
}

TEST_F(DayWalkTest, TheQuietHoursAreKeptAndSent) {
    ASSERT_TRUE(openSetting(u"消息设置"_s));
    ASSERT_TRUE(tapAndSettle(scrolledTo(u"消息免打扰时段"_s), u"消息免打扰时段"_s));
    QCheckBox* quiet = switchBeside(u"开启免打扰"_s);
    ASSERT_TRUE(quiet);
    const bool wasOn = quiet->isChecked();
    EXPECT_TRUE(
        canUse({quiet, person().see(u"开始时间"_s), person().see(u"结束时间"_s)}, u"day_quiet_hours"_s));
    const qsizetype sent = platformGotAll(u"set_sys_setting"_s).size();
    ASSERT_TRUE(tapAndSettle(quiet, u"开启免打扰"_s));
    ASSERT_TRUE(goBack());
    // Leaving sends the period to the platform.
    ASSERT_TRUE(waitUntil([&] { return platformGotAll(u"set_sys_setting"_s).size() > sent; }));
    const QJsonObject setting = platformGotAll(u"set_sys_setting"_s).last()[u"body"_s][0].toObject();
    EXPECT_EQ(setting[u"name"_s].toString(), u"msg_setting"_s);
    const QJsonObject period =
        QJsonDocument::fromJson(setting[u"val"_s].toString().toUtf8())[u"dndTime"_s].toObject();
    EXPECT_EQ(period[u"enable"_s].toBool(), !wasOn) << setting[u"val"_s].toString().toStdString();
    // The summary row says so, and so does the screen opened again.
    EXPECT_EQ(person().see(u"关闭"_s) != nullptr, wasOn);
    picture(u"day_quiet_hours_summary"_s);
    ASSERT_TRUE(tapAndSettle(scrolledTo(u"消息免打扰时段"_s), u"消息免打扰时段"_s));
    quiet = switchBeside(u"开启免打扰"_s);
    ASSERT_TRUE(quiet);
    EXPECT_NE(quiet->isChecked(), wasOn);
    ASSERT_TRUE(tapAndSettle(quiet, u"开启免打扰"_s));
    ASSERT_TRUE(goBack());
}

TEST_F(DayWalkTest, TheChatHistorySwitchStaysAsSet) {
    ASSERT_TRUE(openSetting(u"聊天设置"_s));
    QCheckBox* remote = switchBeside(u"登录后拉取漫游消息"_s);
    ASSERT_TRUE(remote);
    const bool wasOn = remote->isChecked();
    EXPECT_TRUE(canUse({remote, person().see(u"清空聊天列表"_s), person().see(u"清空所有聊天记录"_s),
                        person().see(u"清空本地缓存"_s)},
                       u"day_chat_settings"_s));
    ASSERT_TRUE(tapAndSettle(remote, u"登录后拉取漫游消息"_s));
    ASSERT_TRUE(goBack());
    ASSERT_TRUE(tapAndSettle(scrolledTo(u"聊天设置"_s), u"聊天设置"_s));
    remote = switchBeside(u"登录后拉取漫游消息"_s);
    ASSERT_TRUE(remote);
    EXPECT_NE(remote->isChecked(), wasOn) << "the switch did not stay";
    EXPECT_EQ(LogicManager::sharedLogicManager().settings().getRemoteMsg(), !wasOn);
    ASSERT_TRUE(tapAndSettle(remote, u"登录后拉取漫游消息"_s));
    // Clearing the picture cache asks first, then says it is done.
    ASSERT_TRUE(tapAndSettle(u"清空本地缓存"_s));
    ASSERT_TRUE(tapAndSettle(u"清空本地缓存"_s)); // the sheet's confirmation
    EXPECT_TRUE(advanceUntil([&] { return shownHudTexts().contains(u"清空本地缓存成功"_s); }))
        << shownHudTexts().toStdString();
    picture(u"day_chat_settings_cleared"_s);
}

TEST_F(DayWalkTest, AGesturePatternIsSetAndTheSignInAfterSignOutAsksForANewOne) {
    // The lock is switched on in the security settings with a pattern drawn twice.
    ASSERT_TRUE(openSetting(u"安全设置"_s));
    QCheckBox* lock = switchBeside(u"手势密码"_s);
    ASSERT_TRUE(lock);
    ASSERT_FALSE(lock->isChecked());
    EXPECT_TRUE(canUse({lock}, u"day_security"_s));
    ASSERT_TRUE(tapAndSettle(lock, u"手势密码"_s));
    ASSERT_TRUE(shows(u"请设置密码图案，至少连接4个点"_s, 3000)) << "the set-up screen did not show";
    picture(u"day_gesture_setup"_s);
    ASSERT_TRUE(drawPattern({0, 1, 2, 5, 8}));
    EXPECT_TRUE(shows(u"请再次绘制手势密码"_s, 3000));
    ASSERT_TRUE(drawPattern({0, 1, 2, 5, 8}));
    EXPECT_TRUE(advanceUntil([&] { return shownHudTexts().contains(u"设置密码成功"_s); }))
        << shownHudTexts().toStdString();
    settle(1000);
    lock = switchBeside(u"手势密码"_s);
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock->isChecked());
    EXPECT_TRUE(canUse({lock, shows(u"重置手势密码"_s)}, u"day_security_locked"_s));

    // Signing out and in by hand: the sign-in empties the account's pattern, so the set-up asks again.
    ASSERT_TRUE(goBack());
    ASSERT_TRUE(tapAndSettle(scrolledTo(u"退出登录"_s), u"退出登录"_s));
    ASSERT_TRUE(tapAndSettle(u"退出"_s)); // the sheet's confirmation
    QWidget* password = shows(u"密码"_s);
    ASSERT_TRUE(password) << "the sign-in screen did not show";
    EXPECT_TRUE(shows(testsupport::WholePlatform::kDemoPin)) << "the account is not remembered";
    ASSERT_TRUE(tapAndSettle(password, u"密码"_s));
    person().press(Qt::Key_A, Qt::ControlModifier);
    person().type(platform().demoPassword());
    EXPECT_TRUE(canUse({person().see(u"登录"_s)}, u"day_sign_in"_s));
    ASSERT_TRUE(tapAndSettle(u"登录"_s));
    ASSERT_TRUE(waitUntil(
        [&] {
            advance(20);
            return person().see(u"请设置密码图案，至少连接4个点"_s) != nullptr || tabs() != nullptr;
        },
        30000))
        << "the sign-in did not finish: " << shownHudTexts().toStdString();
    QWidget* skip = person().see(u"跳过"_s);
    ASSERT_TRUE(skip) << "the gesture set-up did not ask after the sign-in";
    EXPECT_TRUE(canUse({skip, person().see(u"设置手势密码"_s)}, u"day_gesture_after_sign_in"_s));
    ASSERT_TRUE(tapAndSettle(skip, u"跳过"_s));
    ASSERT_TRUE(advanceUntil([] { return tabs() != nullptr; })) << "the tab bar did not show";
    ASSERT_TRUE(openSetting(u"安全设置"_s));
    lock = switchBeside(u"手势密码"_s);
    ASSERT_TRUE(lock);
    EXPECT_FALSE(lock->isChecked()) << "the declined lock shows as on";
    picture(u"day_security_after_sign_in"_s);
}

} // namespace
} // namespace walk
