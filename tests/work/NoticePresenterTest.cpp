// The notice presenters without a window: the centre's rows and their unread sum, opening a group
// (read, acknowledged once to the server, counted again when the centre is back), a group's notices
// a page at a time, and a group's settings. A real sign-in against the message server on loopback;
// a real SQLite store.
#include "SignedInTest.h"

#include "DBModel/SystemMessageDB.h"
#include "DBModel/SystemMessageGroupDB.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "platform/store/Store.h"
#include "presenter/notice/NoticeGroupList.h"
#include "presenter/notice/NoticeGroupSettings.h"
#include "presenter/notice/NoticeList.h"
#include "testmain/TestSupport.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::drainQueues;
using testsupport::waitUntil;

namespace {

class NoticePresenterTest : public testsupport::SignedInTest {
protected:
    void signIn(const QString& pin) {
        SignedInTest::signIn(pin);
        store = session ? session->store() : nullptr;
    }
    // A group of `notices` notices, `unread` of them unread, the newest its last.
    store::ObjectId storeGroup(const QString& name, qint64 sortId, int notices, int unread) {
        store::ObjectId id = 0;
        EXPECT_TRUE(store->write([&](store::WriteContext& w) {
            SystemMessageGroupDB group;
            group.goupType = sortId;
            group.msgName = name;
            group.sortId = sortId;
            group.unreadNumber = unread;
            group.playBeen = false;
            group.isInitMessage = false;
            w.insert(group);
            for (int i = 0; i < notices; ++i) {
                SystemMessageDB notice;
                notice.msgIdLL = sortId * 1000 + i;
                notice.pin = u"notice"_s;
                notice.title = u"%1 第%2条"_s.arg(name).arg(i);
                notice.content = u"内容%1"_s.arg(i);
                notice.date = QDateTime(QDate(2026, 3, 1), QTime(9, 0)).addSecs(i * 60);
                notice.isRead = i < notices - unread;
                notice.owerGroup = store::Ref<SystemMessageGroupDB>(group.id);
                w.insert(notice);
                group.lastMsg = store::Ref<SystemMessageDB>(notice.id);
            }
            w.update(group);
            id = group.id;
        }));
        return id;
    }
    qint64 unreadIn(store::ObjectId group) const {
        return store->main().get<SystemMessageGroupDB>(group)->unreadNumber.value_or(-1);
    }
    int acknowledged() const {
        int mids = 0;
        for (const QJsonObject& ack : platform.server.received(u"msg_read_ack"_s)) {
            for (const QJsonValue& item : ack.value(u"body"_s).toArray()) {
                mids += item[u"sender"_s].toString() == u"notice"_s ? 1 : 0;
            }
        }
        return mids;
    }

    // Makes the store refuse every change of a group, or takes the refusal back.
    void refuseGroupChanges(bool refuse) const {
        EXPECT_EQ(testsupport::execOnStoreFile(
                      store->filePath(), refuse
                                             ? "CREATE TRIGGER refuse BEFORE UPDATE ON SystemMessageGroupDB "
                                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"
                                             : "DROP TRIGGER refuse"),
                  QString());
    }

    std::shared_ptr<store::Store> store;
};

TEST_F(NoticePresenterTest, TheCentreOpensAGroupReadAcknowledgedAndCountedAgainWhenBack) {
    signIn(u"noticeagent"_s);
    const store::ObjectId orders = storeGroup(u"订单"_s, 2, 3, 2);
    const store::ObjectId system = storeGroup(u"系统"_s, 1, 1, 1);

    NoticeGroupList centre(session);
    QSignalSpy changed(&centre, &NoticeGroupList::changed);
    centre.watchStore();
    ASSERT_EQ(centre.rows().size(), 2u);
    EXPECT_EQ(centre.rows()[0].group.id, system) << "in the order of sortId";
    EXPECT_EQ(centre.rows()[1].lastTitle, u"订单 第2条"_s);
    EXPECT_EQ(centre.rows()[1].lastContent, u"内容2"_s);
    EXPECT_EQ(centre.unreadSum(), 3);

    // Opening answers the group as stored now; its notices are read and acknowledged once.
    const std::optional<SystemMessageGroupDB> opened = centre.openGroup(1);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->id, orders);
    EXPECT_EQ(unreadIn(orders), 0);
    ASSERT_TRUE(waitUntil([&] { return centre.unreadSum() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return acknowledged() == 2; }));

    // A notice comes while the group is open; back in the centre its count goes, the notice stays unread.
    ASSERT_TRUE(store->write([&](store::WriteContext& w) {
        auto group = *w.get<SystemMessageGroupDB>(orders);
        group.unreadNumber = 1;
        w.update(group);
    }));
    centre.cameBack();
    EXPECT_EQ(unreadIn(orders), 0);
    centre.cameBack();
    EXPECT_EQ(unreadIn(orders), 0);

    // Rows that are not there open nothing.
    EXPECT_FALSE(centre.openGroup(2));
    EXPECT_FALSE(centre.openGroup(-1));

    centre.markAllRead();
    ASSERT_TRUE(waitUntil([&] { return centre.unreadSum() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return acknowledged() == 3; }));
    centre.clearAll();
    ASSERT_TRUE(waitUntil([&] { return centre.rows().empty(); }));
    EXPECT_EQ(store->main().count<SystemMessageDB>(), 0);
    ASSERT_TRUE(drainQueues());
    EXPECT_EQ(acknowledged(), 3) << "nothing was left to acknowledge";
    EXPECT_GT(changed.count(), 0);
}

TEST_F(NoticePresenterTest, AMarkingOrClearingTheStoreRefusedChangesNothingAndIsTold) {
    signIn(u"refusedagent"_s);
    const store::ObjectId orders = storeGroup(u"订单"_s, 2, 3, 2);
    NoticeGroupList centre(session);
    centre.watchStore();
    QSignalSpy toasts(&centre, &Presenter::toast);
    const struct {
        const char* name;
        void (NoticeGroupList::*action)();
        QString told;
    } cases[] = {
        {"mark all read", &NoticeGroupList::markAllRead, u"全部标记已读失败，请稍后重试"_s},
        {"clear all", &NoticeGroupList::clearAll, u"清空所有消息失败，请稍后重试"_s},
    };
    refuseGroupChanges(true);
    for (const auto& c : cases) {
        toasts.clear();
        (centre.*c.action)();
        ASSERT_EQ(toasts.size(), 1) << c.name;
        EXPECT_EQ(toasts.first().first().toString(), c.told) << c.name;
        EXPECT_EQ(unreadIn(orders), 2) << c.name;
        EXPECT_EQ(store->main().count<SystemMessageDB>(), 3) << c.name;
        EXPECT_EQ(centre.unreadSum(), 2) << c.name;
    }
    ASSERT_TRUE(drainQueues());
    EXPECT_EQ(acknowledged(), 0) << "nothing was read";
    // Once the store takes it, the same action says nothing.
    refuseGroupChanges(false);
    toasts.clear();
    centre.markAllRead();
    EXPECT_EQ(unreadIn(orders), 0);
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(NoticePresenterTest, AGroupsNoticesComeAPageAtATimeAndItsSettingsAreStored) {
    signIn(u"pageagent"_s);
    const store::ObjectId group = storeGroup(u"活动"_s, 3, NoticeList::kPage * 2 + 5, 0);

    NoticeList notices(store, group);
    notices.start();
    ASSERT_EQ(notices.notices().size(), size_t(NoticeList::kPage));
    EXPECT_EQ(notices.notices().front().title, u"活动 第64条"_s) << "newest first";
    for (const size_t shown : {size_t(NoticeList::kPage * 2), size_t(NoticeList::kPage * 2 + 5)}) {
        notices.loadMore();
        ASSERT_TRUE(waitUntil([&] { return notices.notices().size() == shown; }));
    }
    notices.loadMore();
    ASSERT_TRUE(drainQueues());
    EXPECT_EQ(notices.notices().size(), size_t(NoticeList::kPage * 2 + 5)) << "a short page is the end";

    NoticeGroupSettings settings(store, group);
    ASSERT_TRUE(settings.head());
    EXPECT_EQ(settings.head()->name, u"活动"_s);
    EXPECT_FALSE(settings.notifies());
    settings.setNotify(true);
    EXPECT_TRUE(settings.notifies());
    settings.deleteNotices();
    ASSERT_TRUE(waitUntil([&] { return notices.notices().empty(); }));
    EXPECT_TRUE(store->main().get<SystemMessageGroupDB>(group)) << "the group stays";

    // Without a store nothing is stored and the switch shows off again.
    NoticeGroupSettings orphan(nullptr, group);
    QSignalSpy shown(&orphan, &NoticeGroupSettings::notifyChanged);
    EXPECT_FALSE(orphan.head());
    orphan.setNotify(true);
    ASSERT_EQ(shown.count(), 1);
    EXPECT_FALSE(shown.first().first().toBool());
}

} // namespace
