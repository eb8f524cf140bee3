// The notice centre, a notice group and its settings, with notices pushed by
// the local message server into the agent's real store.
#include "AnnouncerForTests.h"
#include "ScreenFixture.h"
#include "UrlCatcher.h"

#include "DBModel/SystemMessageDB.h"
#include "DBModel/SystemMessageGroupDB.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "Utility/LongText.h"
#include "app/AppDelegate.h"
#include "app/MainTabController.h"
#include "cell/SysMsgDetailCell.h"
#include "cell/SystemMessageListCell.h"
#include "platform/store/Store.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/TableView.h"
#include "view/OfflineBanner.h"
#include "viewController/notice/MsgCenterController.h"
#include "viewController/notice/SystemMessageDetailController.h"
#include "viewController/notice/SystemMsgSettingController.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kNoticePin = u"noticebot"_s;

class NoticeScreensTest : public testsupport::ScreenFixture {
protected:
    // Waits until the navigation has finished its push or pop.
    static bool settled() {
        return advanceUntil([] {
            NavigationController* nav = topScreen() ? topScreen()->navigationController() : nullptr;
            return !nav || !nav->isTransitioning();
        });
    }

    void SetUp() override {
        ScreenFixture::SetUp();
        // Each test starts without notices or groups.
        ASSERT_TRUE(agentStore()->write([](store::WriteContext& w) {
            w.removeWhere<SystemMessageDB>({});
            w.removeWhere<SystemMessageGroupDB>({});
        }));
        acksBefore_ = noticeAcks().size();
    }

    void TearDown() override {
        advance(2500);
        if (NavigationController* nav = topScreen() ? topScreen()->navigationController() : nullptr) {
            nav->popToRootViewControllerAnimated(false);
        }
        if (tabs()) {
            click(tabs()->tabButton(MainTabController::kConversationsTab));
        }
        ScreenFixture::TearDown();
    }

    // A notice of that type, pushed by the server as its notice service does.
    static void pushNotice(qint64 type, const QString& title, const QString& summary) {
        static qint64 mid = 700000;
        ++mid;
        platform().messageServer.push(QJsonObject{
            {u"type"_s, u"single_notice"_s},
            {u"ver"_s, u"4.1"_s},
            {u"id"_s, u"n-%1"_s.arg(mid)},
            {u"mid"_s, mid},
            {u"datetime"_s, u"2026-01-05 10:00:00"_s},
            {u"from"_s, QJsonObject{{u"pin"_s, kNoticePin}, {u"app"_s, u"vu.ruvozi"_s}}},
            {u"to"_s,
             QJsonObject{{u"pin"_s, testsupport::WholePlatform::kDemoPin}, {u"app"_s, u"vu.ruvozi"_s}}},
            {u"body"_s, QJsonObject{{u"title"_s, title},
                                    {u"summary"_s, summary},
                                    {u"createdTime"_s, u"2026-01-05 09:30:00"_s},
                                    {u"nType"_s, type}}},
        });
    }

    static qint64 storedNotices() { return agentStore()->main().count<SystemMessageDB>(); }

    static std::optional<SystemMessageGroupDB> group(qint64 type) {
        return agentStore()->main().findFirst(&SystemMessageGroupDB::goupType, type);
    }

    // The read acknowledgements sent for the notices, each as its list of items.
    static QList<QJsonArray> noticeAcks() {
        QList<QJsonArray> acks;
        for (const QJsonObject& message : platform().messageServer.received(u"msg_read_ack"_s)) {
            const QJsonArray items = message[u"body"_s].toArray();
            if (!items.isEmpty() && items[0][u"sender"_s].toString() == kNoticePin) {
                acks.append(items);
            }
        }
        return acks;
    }
    QList<QJsonArray> newAcks() const { return noticeAcks().mid(acksBefore_); }

    static MsgCenterController* openCentre() {
        click(tabs()->tabButton(MainTabController::kNoticesTab));
        return qobject_cast<MsgCenterController*>(topScreen());
    }

    // Taps the group's row in the centre; the group's screen once it shows, or nothing.
    static SystemMessageDetailController* openGroup(MsgCenterController* centre, qint64 type) {
        click(row(centre, type));
        SystemMessageDetailController* detail = nullptr;
        if (!advanceUntil([&] {
                detail = qobject_cast<SystemMessageDetailController*>(topScreen());
                return detail && detail->isVisible();
            })) {
            return nullptr;
        }
        settled();
        return detail;
    }

    static QString noticeBadge() {
        return tabs()->viewControllers()[MainTabController::kNoticesTab]->badgeValue();
    }

    static SystemMessageListCell* row(MsgCenterController* centre, qint64 type) {
        for (SystemMessageListCell* cell : centre->cells()) {
            if (cell->model.goupType == type) {
                return cell;
            }
        }
        return nullptr;
    }

    // Turns the wheel over the group's list until a click at the place of the text would reach it.
    static bool scrolledToText(SystemMessageDetailController* detail, QTextBrowser* text, const QPoint& at) {
        for (int notch = 0; notch < 200; ++notch) {
            if (Person::whyNotReached(text->viewport(), at).isEmpty()) {
                return true;
            }
            Person::wheelOver(detail->tableView->viewport(), detail->tableView->viewport()->rect().center(),
                              -1);
            drain();
        }
        return false;
    }

    // The addresses the desktop was asked to open, as written.
    static QStringList asked(const testsupport::UrlCatcher& desktop) {
        QStringList out;
        for (const QUrl& url : desktop.urls) {
            out << url.toString(QUrl::FullyEncoded);
        }
        return out;
    }

    static void chooseMenuItem(MsgCenterController* centre, int index) {
        click(centre->rightBarItem());
        auto* menu = find<PopupMenu>();
        ASSERT_TRUE(menu);
        click(menu->itemButton(index));
    }

    qsizetype acksBefore_ = 0;
};

TEST_F(NoticeScreensTest, WhileOfflineTheGroupsMakeRoomForTheBanner) {
    MsgCenterController* centre = openCentre();
    ASSERT_TRUE(centre);
    pushNotice(1, u"离线时的公告"_s, u"摘要"_s);
    ASSERT_TRUE(waitUntil([&] { return row(centre, 1) != nullptr; }));
    drain();
    const auto inWindow = [](QWidget* w) { return QRect(w->mapTo(window(), QPoint(0, 0)), w->size()); };
    SystemMessageListCell* first = centre->cells().first();
    const int rowTop = inWindow(first).top();

    AnnouncerForTests::offlineChanged(true);
    drain();
    QLabel* tip = OfflineBanner::tipText();
    ASSERT_TRUE(tip);
    QWidget* banner = tip->parentWidget();
    ASSERT_TRUE(banner->isVisible());
    first = centre->cells().first();
    EXPECT_EQ(inWindow(first).top(), rowTop + 20);
    EXPECT_FALSE(inWindow(banner).intersects(inWindow(first))) << "the banner covers the first group";
    EXPECT_FALSE(screenshot(u"notice-centre-offline.png"_s).isEmpty());

    AnnouncerForTests::offlineChanged(false);
    drain();
    EXPECT_EQ(inWindow(centre->cells().first()).top(), rowTop);
}

TEST_F(NoticeScreensTest, PushedNoticesRaiseCountsAndOpeningAGroupAcknowledgesItsNoticesOnce) {
    MsgCenterController* centre = openCentre();
    ASSERT_TRUE(centre);
    for (int i = 0; i < 3; ++i) {
        pushNotice(1, u"公告%1"_s.arg(i),
                   u"店铺公告正文，客服电话 400-123-4567，详见 https://shop.example/a"_s);
    }
    pushNotice(2, u"订单已发货"_s, u"订单 1001 已发货"_s);
    ASSERT_TRUE(waitUntil([] { return storedNotices() == 4; }));
    ASSERT_TRUE(waitUntil([&] { return row(centre, 1) && row(centre, 2); }));
    // The groups' names, as the notice types' sync gives them.
    ASSERT_TRUE(agentStore()->write([](store::WriteContext& w) {
        for (const auto& [type, name] : {std::pair{1, u"店铺公告"_s}, std::pair{2, u"订单消息"_s}}) {
            w.updateWhere<SystemMessageGroupDB>(
                store::key(&SystemMessageGroupDB::goupType) == qint64(type),
                {store::assign(&SystemMessageGroupDB::msgName, std::optional<QString>(name))});
        }
    }));
    ASSERT_TRUE(
        waitUntil([&] { return row(centre, 1) && row(centre, 1)->labelTitle->text() == u"店铺公告"_s; }));
    EXPECT_EQ(row(centre, 1)->labelUnread->text(), u"3"_s);
    EXPECT_EQ(row(centre, 1)->labelContent->text(), u"公告2"_s);
    EXPECT_TRUE(!row(centre, 1)->labelDate->isHidden());
    EXPECT_EQ(noticeBadge(), u"4"_s);
    const int conversations =
        tabs()->viewControllers()[MainTabController::kConversationsTab]->badgeValue().toInt();
    EXPECT_EQ(app().badgeNumber(), conversations + 4);

    drain();
    EXPECT_FALSE(QImage(screenshot(u"notice-centre.png"_s)).isNull());

    const QString name = row(centre, 1)->labelTitle->text();
    SystemMessageDetailController* detail = openGroup(centre, 1);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->title(), name);
    ASSERT_EQ(detail->cells().size(), 3);
    EXPECT_EQ(detail->cells()[0]->textContent->toPlainText(),
              u"店铺公告正文，客服电话 400-123-4567，详见 https://shop.example/a"_s);
    EXPECT_TRUE(detail->cells()[0]->textContent->toHtml().contains(u"tel:400-123-4567"_s));
    EXPECT_TRUE(detail->cells()[0]->textContent->isReadOnly());
    drain();
    for (SysMsgDetailCell* cell : detail->cells()) {
        // The whole text shows: its view is as tall as the laid-out text, and the row holds the view.
        EXPECT_GE(cell->textContent->height(), int(cell->textContent->document()->size().height()));
        EXPECT_GE(cell->height(), cell->textContent->geometry().bottom());
    }
    EXPECT_FALSE(QImage(screenshot(u"notice-group.png"_s)).isNull());

    ASSERT_TRUE(waitUntil([&] { return newAcks().size() == 1; }));
    const QJsonArray items = newAcks()[0];
    EXPECT_EQ(items.size(), 3);
    for (const QJsonValue& item : items) {
        EXPECT_EQ(item[u"app"_s].toString(), u"vu.ruvozi"_s);
        EXPECT_GT(item[u"mid"_s].toInteger(), 700000);
    }
    EXPECT_EQ(group(1)->unreadNumber, 0);
    EXPECT_EQ(agentStore()->main().count<SystemMessageDB>(store::key(&SystemMessageDB::isRead) == false), 1);
    EXPECT_EQ(noticeBadge(), u"1"_s);

    click(findButton(u"〈 返回"_s));
    ASSERT_TRUE(advanceUntil([&] { return topScreen() == centre; }));
    settled();
    click(row(centre, 1));
    ASSERT_TRUE(advanceUntil([&] { return topScreen() != centre; }));
    settled();
    drain();
    EXPECT_EQ(newAcks().size(), 1); // nothing left to acknowledge

    // Above 99 the tab shows "..."; the app badge counts the notices themselves from the store.
    ASSERT_TRUE(agentStore()->write([](store::WriteContext& w) {
        w.updateWhere<SystemMessageGroupDB>(
            store::key(&SystemMessageGroupDB::goupType) == qint64(1),
            {store::assign(&SystemMessageGroupDB::unreadNumber, std::optional<qint64>(60))});
        w.updateWhere<SystemMessageGroupDB>(
            store::key(&SystemMessageGroupDB::goupType) == qint64(2),
            {store::assign(&SystemMessageGroupDB::unreadNumber, std::optional<qint64>(50))});
    }));
    EXPECT_TRUE(waitUntil([] { return noticeBadge() == u"..."_s; }));
    EXPECT_TRUE(waitUntil([&] { return app().badgeNumber() == conversations + 110; })) << app().badgeNumber();
}

TEST_F(NoticeScreensTest, MarkAllReadClearAllAndTheNotifySwitchSurviveARestart) {
    MsgCenterController* centre = openCentre();
    ASSERT_TRUE(centre);
    pushNotice(1, u"公告"_s, u"正文"_s);
    pushNotice(2, u"订单"_s, u"正文"_s);
    pushNotice(2, u"订单二"_s, u"正文"_s);
    ASSERT_TRUE(waitUntil([] { return storedNotices() == 3; }));
    ASSERT_TRUE(waitUntil([] { return noticeBadge() == u"3"_s; }));

    chooseMenuItem(centre, 0); // "全部标记已读"
    EXPECT_TRUE(waitUntil([] { return noticeBadge().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return newAcks().size() == 2; }));
    EXPECT_EQ(newAcks()[0].size() + newAcks()[1].size(), 3);

    // The notify switch of group 2, from its detail's settings.
    ASSERT_TRUE(waitUntil([&] { return row(centre, 2) != nullptr; }));
    const bool notifyBefore = group(2)->playBeen.value_or(false);
    SystemMessageDetailController* detail = openGroup(centre, 2);
    ASSERT_TRUE(detail);
    click(detail->rightBarItem());
    SystemMsgSettingController* settings = nullptr;
    ASSERT_TRUE(advanceUntil([&] {
        settings = qobject_cast<SystemMsgSettingController*>(topScreen());
        return settings && settings->isVisible();
    }));
    settled();
    EXPECT_EQ(settings->sNotice->isChecked(), notifyBefore);
    // On the box itself: the row is wider than what takes the click.
    click(settings->sNotice, QPoint(10, settings->sNotice->height() / 2));
    EXPECT_EQ(group(2)->playBeen, !notifyBefore);

    // Deleting the group's notices empties its detail, which shows its empty row.
    click(settings->btnClear);
    auto* sheet = find<ActionSheet>();
    ASSERT_TRUE(sheet);
    click(findButton(u"确定"_s));
    ASSERT_TRUE(waitUntil([] { return storedNotices() == 1; }));
    click(findButton(u"〈 返回"_s));
    ASSERT_TRUE(advanceUntil([&] { return topScreen() == detail; }));
    settled();
    EXPECT_TRUE(detail->cells().isEmpty());
    EXPECT_TRUE(detail->emptyLabel()->isVisible());
    EXPECT_EQ(detail->emptyLabel()->text(), u"暂无"_s + detail->title());
    click(findButton(u"〈 返回"_s));
    ASSERT_TRUE(advanceUntil([&] { return topScreen() == centre; }));
    settled();

    // Everything so far was saved: a new sign-in reads the same from the file.
    ASSERT_EQ(signIn(), QString());
    EXPECT_EQ(storedNotices(), 1);
    EXPECT_EQ(group(2)->playBeen, !notifyBefore);
    EXPECT_EQ(agentStore()->main().count<SystemMessageGroupDB>(
                  store::key(&SystemMessageGroupDB::unreadNumber) > qint64(0)),
              0);

    // "取消" keeps everything; "确定" clears, leaving no notice and no count.
    centre = openCentre();
    ASSERT_TRUE(centre);
    chooseMenuItem(centre, 1);
    auto* alert = find<AlertView>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->messageLabel()->text(), u"是否清空所有消息记录!"_s);
    click(alert->button(0));
    EXPECT_EQ(storedNotices(), 1);
    chooseMenuItem(centre, 1);
    alert = find<AlertView>();
    ASSERT_TRUE(alert);
    click(alert->button(1));
    EXPECT_EQ(storedNotices(), 0);
    EXPECT_EQ(agentStore()->main().count<SystemMessageGroupDB>(
                  store::key(&SystemMessageGroupDB::isInitMessage) == false),
              0);
    EXPECT_TRUE(noticeBadge().isEmpty());
}

TEST_F(NoticeScreensTest, ANoticeArrivingWhileItsGroupIsOpenShowsAsReadWhenTheCentreComesBack) {
    MsgCenterController* centre = openCentre();
    ASSERT_TRUE(centre);
    pushNotice(1, u"公告一"_s, u"正文"_s);
    ASSERT_TRUE(waitUntil([&] { return row(centre, 1) != nullptr; }));
    drain();
    SystemMessageDetailController* detail = openGroup(centre, 1);
    ASSERT_TRUE(detail);
    ASSERT_TRUE(waitUntil([&] { return newAcks().size() == 1; }));

    // The open group shows the new notice at its top, and the group counts it meanwhile.
    pushNotice(1, u"公告二"_s, u"打开时到达"_s);
    ASSERT_TRUE(waitUntil(
        [&] { return !detail->cells().isEmpty() && detail->cells()[0]->labelTitle->text() == u"公告二"_s; }));
    ASSERT_TRUE(waitUntil([] { return group(1)->unreadNumber == 1; }));

    click(findButton(u"〈 返回"_s));
    ASSERT_TRUE(advanceUntil([&] { return topScreen() == centre; }));
    settled();
    EXPECT_TRUE(waitUntil([] { return group(1)->unreadNumber == 0; }));
    EXPECT_TRUE(waitUntil([&] { return row(centre, 1) && row(centre, 1)->labelUnread->isHidden(); }));
    EXPECT_TRUE(noticeBadge().isEmpty());
    EXPECT_EQ(newAcks().size(), 1) << "coming back sends nothing";

    // It is acknowledged with the group's next opening.
    click(row(centre, 1));
    ASSERT_TRUE(advanceUntil([&] { return topScreen() != centre; }));
    settled();
    ASSERT_TRUE(waitUntil([&] { return newAcks().size() == 2; }));
    EXPECT_EQ(newAcks()[1].size(), 1);
}

TEST_F(NoticeScreensTest, AGroupOfManyNoticesKeepsCellsOnlyForTheRowsInView) {
    constexpr int kNotices = 75;
    for (int i = 0; i < kNotices; ++i) {
        pushNotice(2, u"订单%1"_s.arg(i), u"订单 %1 已发货，请留意物流。"_s.arg(1000 + i));
    }
    ASSERT_TRUE(waitUntil([] { return storedNotices() == kNotices; }));
    MsgCenterController* centre = openCentre();
    ASSERT_TRUE(centre);
    ASSERT_TRUE(waitUntil([&] { return row(centre, 2) != nullptr; }));
    drain();
    SystemMessageDetailController* detail = openGroup(centre, 2);
    ASSERT_TRUE(detail);
    drain();
    // Each row is as high as its text at the table's width.
    ASSERT_FALSE(detail->cells().isEmpty());
    for (SysMsgDetailCell* cell : detail->cells()) {
        EXPECT_EQ(cell->height(), cell->preferredHeight()) << cell->labelTitle->text().toStdString();
    }
    // The reader scrolls down to the oldest notice; the pages after the first come as he reaches the end.
    QScrollBar* bar = detail->tableView->verticalScrollBar();
    qsizetype mostCells = 0;
    for (int step = 0;
         step < 400 && !(detail->notices().size() == kNotices && bar->value() == bar->maximum()); ++step) {
        const QPointF at(detail->tableView->viewport()->width() / 2.0,
                         detail->tableView->viewport()->height() / 2.0);
        QWheelEvent wheel(at, detail->tableView->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(detail->tableView->viewport(), &wheel);
        drain();
        mostCells = std::max(mostCells, detail->findChildren<SysMsgDetailCell*>().size());
    }
    ASSERT_EQ(detail->notices().size(), size_t(kNotices));
    const QRect oldest = detail->tableView->rectForRowAtIndexPath({0, kNotices - 1});
    EXPECT_EQ(oldest.bottom() + 1 - bar->value(), detail->tableView->viewport()->height())
        << "nothing blank below the oldest notice";
    EXPECT_EQ(detail->cells().last()->labelTitle->text(), u"订单0"_s) << "the oldest notice is the last row";
    // A screenful of rows, the margin above and below, and the cell that measures.
    const int screenful = detail->tableView->viewport()->height() / 60 + 2 * TableView::kCellMargin / 60 + 3;
    EXPECT_LE(mostCells, screenful);
    EXPECT_FALSE(screenshot(u"notice-group-end.png"_s).isEmpty());
}

TEST_F(NoticeScreensTest, AnAddressOrANumberInANoticeOpensThroughTheDesktopAndAHugeNoticeShowsItsStart) {
    MsgCenterController* centre = openCentre();
    ASSERT_TRUE(centre);
    pushNotice(1, u"服务公告"_s, u"客服电话 400-123-4567，详见 https://shop.example/a 谢谢"_s);
    // Some 6 MB of text.
    pushNotice(2, u"长公告"_s, u"开头 https://shop.example/long "_s + QString(2'000'000, u'长'));
    ASSERT_TRUE(waitUntil([] { return storedNotices() == 2; }, 30000));
    ASSERT_TRUE(waitUntil([&] { return row(centre, 1) && row(centre, 2); }));

    SystemMessageDetailController* detail = openGroup(centre, 1);
    ASSERT_TRUE(detail);
    ASSERT_EQ(detail->cells().size(), 1);
    QTextBrowser* text = detail->cells()[0]->textContent;
    testsupport::UrlCatcher desktop;
    for (const QString& scheme : {u"https"_s, u"tel"_s}) {
        QDesktopServices::setUrlHandler(scheme, &desktop, "open");
    }
    for (const QString& part : {u"123-4567"_s, u"shop.example/a"_s, u"谢谢"_s}) {
        const auto at = testsupport::Person::placeOfText(text->viewport(), part);
        ASSERT_TRUE(at) << part.toStdString();
        click(text->viewport(), *at);
    }
    for (const QString& scheme : {u"https"_s, u"tel"_s}) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
    EXPECT_EQ(desktop.urls, QList<QUrl>({QUrl(u"tel:400-123-4567"_s), QUrl(u"https://shop.example/a"_s)}));
    EXPECT_FALSE(screenshot(u"notice-links.png"_s).isEmpty());

    click(findButton(u"〈 返回"_s));
    ASSERT_TRUE(advanceUntil([&] { return topScreen() == centre; }));
    settled();
    detail = openGroup(centre, 2);
    ASSERT_TRUE(detail);
    ASSERT_EQ(detail->cells().size(), 1);
    text = detail->cells()[0]->textContent;
    EXPECT_LE(text->toPlainText().size(), LongText::kShownLength + 20);
    EXPECT_TRUE(text->toPlainText().endsWith(u"（消息过长，仅显示开头部分）"_s));
    EXPECT_TRUE(text->toHtml().contains(u"href=\"https://shop.example/long\""_s));
    EXPECT_FALSE(screenshot(u"notice-huge.png"_s).isEmpty());
}

TEST_F(NoticeScreensTest, InAnOrderMessageOnlyTheTelephoneNumberCanBeTapped) {
    MsgCenterController* centre = openCentre();
    ASSERT_TRUE(centre);
    pushNotice(2, u"订单已发货"_s,
               u"您的订单 20260106003 已发货，合计 ¥1380.00，2026-01-06 12:30 发出，买家 jd_13800138000。"
               u"如有疑问请致电 138 0013 8000"_s);
    ASSERT_TRUE(waitUntil([&] { return row(centre, 2) != nullptr; }));
    SystemMessageDetailController* detail = openGroup(centre, 2);
    ASSERT_TRUE(detail);
    ASSERT_EQ(detail->cells().size(), 1);
    QTextBrowser* text = detail->cells()[0]->textContent;
    testsupport::UrlCatcher desktop;
    for (const QString& scheme : {u"http"_s, u"https"_s, u"tel"_s}) {
        QDesktopServices::setUrlHandler(scheme, &desktop, "open");
    }
    for (const QString& part :
         {u"20260106003"_s, u"1380.00"_s, u"2026-01-06"_s, u"12:30"_s, u"13800138000"_s, u"0013 8000"_s}) {
        const auto at = Person::placeOfText(text->viewport(), part);
        ASSERT_TRUE(at) << part.toStdString();
        click(text->viewport(), *at);
    }
    for (const QString& scheme : {u"http"_s, u"https"_s, u"tel"_s}) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
    EXPECT_EQ(asked(desktop), QStringList({u"tel:138-0013-8000"_s}));
    EXPECT_FALSE(screenshot(u"notice-order-number.png"_s).isEmpty());
}

TEST_F(NoticeScreensTest, ANoticeLinkOpensTheAddressAsWrittenAndALinkCutByTheLimitIsNone) {
    MsgCenterController* centre = openCentre();
    ASSERT_TRUE(centre);
    pushNotice(1, u"链接"_s,
               u"见 http://a.example/%20x 或 http://a.example/y%20 或 http://a.example/z%C2%A0 完"_s);
    // An address that runs past the part of a huge notice that shows.
    const QString cutAddress = u"https://shop.example/long-address"_s;
    const QString huge = QString(LongText::kShownLength - 16, u'长') + u" "_s + cutAddress + u" 结束"_s;
    pushNotice(2, u"长公告"_s, huge);
    ASSERT_TRUE(waitUntil([] { return storedNotices() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return row(centre, 1) && row(centre, 2); }));

    testsupport::UrlCatcher desktop;
    for (const QString& scheme : {u"http"_s, u"https"_s, u"tel"_s}) {
        QDesktopServices::setUrlHandler(scheme, &desktop, "open");
    }
    SystemMessageDetailController* detail = openGroup(centre, 1);
    ASSERT_TRUE(detail);
    ASSERT_EQ(detail->cells().size(), 1);
    QTextBrowser* text = detail->cells()[0]->textContent;
    for (const QString& part : {u"%20x"_s, u"y%20"_s, u"z%C2%A0"_s}) {
        const auto at = Person::placeOfText(text->viewport(), part);
        ASSERT_TRUE(at) << part.toStdString();
        click(text->viewport(), *at);
    }
    EXPECT_EQ(asked(desktop), QStringList({u"http://a.example/%20x"_s, u"http://a.example/y%20"_s,
                                           u"http://a.example/z%C2%A0"_s}));
    EXPECT_FALSE(screenshot(u"notice-escaped-links.png"_s).isEmpty());

    click(findButton(u"〈 返回"_s));
    ASSERT_TRUE(advanceUntil([&] { return topScreen() == centre; }));
    settled();
    desktop.urls.clear();
    detail = openGroup(centre, 2);
    ASSERT_TRUE(detail);
    ASSERT_EQ(detail->cells().size(), 1);
    text = detail->cells()[0]->textContent;
    const QString shownPart = cutAddress.left(15);
    ASSERT_TRUE(text->toPlainText().contains(shownPart + u"…"_s));
    // Shown as the rest of the text, and a tap on it opens nothing.
    EXPECT_FALSE(text->toHtml().contains(u"href=\"https://shop"_s));
    const auto at = Person::placeOfText(text->viewport(), shownPart);
    ASSERT_TRUE(at);
    ASSERT_TRUE(scrolledToText(detail, text, *at));
    click(text->viewport(), *at);
    for (const QString& scheme : {u"http"_s, u"https"_s, u"tel"_s}) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
    EXPECT_EQ(asked(desktop), QStringList());
    EXPECT_FALSE(screenshot(u"notice-cut-link.png"_s).isEmpty());
}

} // namespace
