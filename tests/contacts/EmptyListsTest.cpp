// The blacklist and the colleague list with nobody to show: one row that says
// so, on the lists' grey.
#include "MessageServer.h"
#include "Person.h"
#include "ScreenFixture.h"

#include "DBModel/UserDB.h"
#include "platform/store/Store.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "presenter/contacts/MateList.h"
#include "view/EmptyListCell.h"
#include "viewController/Contacts/BlackViewController.h"
#include "viewController/Contacts/MateListController.h"

#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

class EmptyListsTest : public testsupport::ScreenFixture {
protected:
    // What shows in the table: the empty row's text, and the colour of the
    // table a little above its bottom edge, away from the text.
    static void expectEmptyRowOnGrey(TableView* table, const QString& picture) {
        auto* row = qobject_cast<EmptyListCell*>(table->cellForRowAtIndexPath({0, 0}));
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->tipLabel->isVisible());
        EXPECT_EQ(row->tipLabel->text(), u"暂无相关数据"_s);
        EXPECT_EQ(row->height(), table->viewport()->height()) << "the row fills the table";
        const QImage shot(screenshot(picture));
        ASSERT_FALSE(shot.isNull());
        const QPoint probe = table->viewport()->mapTo(
            window(), QPoint(table->viewport()->width() / 2, table->viewport()->height() - 10));
        const qreal scale = qreal(shot.width()) / window()->width();
        EXPECT_EQ(shot.pixelColor((QPointF(probe) * scale).toPoint()).name().toStdString(), "#e5e5e5");
    }
};

TEST_F(EmptyListsTest, TheEmptyBlacklistAndColleagueListShowTheirRowOnGrey) {
    // Nobody blacklisted, here or on the server: the list says "none" once the server's answer has said
    // so (while it is asked, the row stays blank).
    MessageServer& server = platform().messageServer;
    ASSERT_TRUE(agentStore()->write([](store::WriteContext& w) {
        w.updateWhere<UserDB>(store::key(&UserDB::isBlack) == true,
                              {store::assign(&UserDB::isBlack, std::optional<bool>(false))});
    }));
    // The server's own list comes back when the case is done, whatever it ends in.
    const auto restore = qScopeGuard([&server, listed = server.handler(u"all_black_list"_s)] {
        server.setHandler(u"all_black_list"_s, listed);
    });
    server.answer(u"all_black_list"_s, u"all_black_list"_s, QJsonArray{});
    auto* black = dynamic_cast<BlackViewController*>(Storyboard::instantiate(u"Main"_s, u"BlackVC"_s));
    ASSERT_TRUE(black);
    push(black);
    Person person(window());
    ASSERT_TRUE(waitUntil([&] { return !busyShown() && person.see(u"暂无相关数据"_s, black) != nullptr; }));
    drain();
    ASSERT_TRUE(black->dataArray().isEmpty());
    expectEmptyRowOnGrey(black->tableView, u"contacts-blacklist-empty.png"_s);
    pop(black);

    // A group without members or sub-groups: its empty row is on grey from the
    // first, while the server has not answered yet, and once it has.
    const qsizetype asked = platform().messageServer.received(u"org_new"_s).size();
    platform().messageServer.setOmitReply(u"org_new"_s, true);
    auto* mates =
        qobject_cast<MateListController*>(Storyboard::instantiate(u"Main"_s, u"MateListController"_s));
    ASSERT_TRUE(mates);
    mates->setGroupID(987654);
    push(mates);
    ASSERT_TRUE(waitUntil([&] {
        return platform().messageServer.received(u"org_new"_s).size() > asked &&
               mates->tableView->cellForRowAtIndexPath({0, 0}) != nullptr;
    }));
    drain();
    EXPECT_TRUE(mates->dataArray().isEmpty());
    expectEmptyRowOnGrey(mates->tableView, u"contacts-colleagues-unanswered.png"_s);
    pop(mates);
    platform().messageServer.setOmitReply(u"org_new"_s, false);

    mates = qobject_cast<MateListController*>(Storyboard::instantiate(u"Main"_s, u"MateListController"_s));
    ASSERT_TRUE(mates);
    mates->setGroupID(987654);
    const qsizetype answered = platform().messageServer.received(u"org_new"_s).size();
    // The screen's presenter tells when the group's answer has been taken in.
    QSignalSpy ended(mates->findChild<MateList*>(), &MateList::busyEnded);
    push(mates);
    ASSERT_TRUE(waitUntil([&] { return !ended.isEmpty(); }));
    ASSERT_GT(platform().messageServer.received(u"org_new"_s).size(), answered);
    drain();
    EXPECT_TRUE(mates->dataArray().isEmpty());
    expectEmptyRowOnGrey(mates->tableView, u"contacts-colleagues-empty.png"_s);
    pop(mates);
}

} // namespace
