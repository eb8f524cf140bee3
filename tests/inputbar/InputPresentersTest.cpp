// The input bar's presenters without a window: the customer remark against the
// local customer service on loopback, and the recent faces in the agent's store
// as a real SQLite file, on the manual clock.
#include "HttpServices.h"
#include "LoopbackPlatform.h"

#include "DBModel/LastFace.h"
#include "DBModel/UserDB.h"
#include "Facade/CurrentSession.h"
#include "LogicManager/Session.h"
#include "Utility/FaceHelper.h"
#include "platform/store/Store.h"
#include "presenter/chat/CustomerRemark.h"
#include "presenter/chat/RecentFaces.h"
#include "testmain/RequestFacts.h"
#include "testmain/TestSupport.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::waitUntil;

namespace {

const QString kAgent = u"remark_agent"_s;
const QString kCustomerPath = u"/httpApi/customer/api"_s;

// Installed once: the facade and the clock keep it for the rest of the process.
testsupport::TestEnvironment& env() {
    static auto* environment =
        new testsupport::TestEnvironment(Reachability::kViaWiFi, testsupport::TestEnvironment::Time::Manual);
    return *environment;
}

class InputPresentersTest : public ::testing::Test {
protected:
    void SetUp() override {
        env();
        ASSERT_TRUE(agent.store);
        ASSERT_TRUE(services.listen());
        facts.setAllServers(services.baseUrl());
        facts.set([](SessionFacts& f) { f.pin = kAgent; });
    }

    static UserDB customer(const QString& rawPin) {
        UserDB user;
        user.rawPin = rawPin;
        user.appID = u"waimai"_s;
        return user;
    }
    // The remark load hands over, once it came.
    static QString loaded(CustomerRemark& remark, const UserDB& who) {
        QSignalSpy ready(&remark, &CustomerRemark::remarkReady);
        QSignalSpy ended(&remark, &Presenter::busyEnded);
        remark.load(who);
        EXPECT_TRUE(waitUntil([&] { return ready.count() == 1; }));
        EXPECT_EQ(ended.count(), 1);
        return ready.isEmpty() ? u"<none>"_s : ready.first().first().toString();
    }
    // The toast a save ends with.
    static QString saved(CustomerRemark& remark, const UserDB& who, const QString& text) {
        QSignalSpy busy(&remark, &Presenter::busy);
        QSignalSpy ended(&remark, &Presenter::busyEnded);
        QSignalSpy toasts(&remark, &Presenter::toast);
        remark.save(who, text);
        EXPECT_EQ(busy.count(), 1);
        EXPECT_TRUE(waitUntil([&] { return toasts.count() == 1; }));
        EXPECT_EQ(ended.count(), 1);
        return toasts.isEmpty() ? u"<none>"_s : toasts.first().first().toString();
    }

    testsupport::AgentStore agent{kAgent};
    HttpServices services;
    // The facts of the agent's session, which its presenters hand their requests.
    testsupport::RequestFacts facts{CurrentSession::current()->facts()};
};

TEST_F(InputPresentersTest, TheRemarkIsReadAndSavedForItsCustomer) {
    CustomerRemark remark(CurrentSession::current());
    const UserDB li = customer(u"remark_li"_s);
    EXPECT_EQ(loaded(remark, li), QString());
    const QString text = u"爱买红色\n周末收货 & 不要打电话"_s;
    EXPECT_EQ(saved(remark, li, text), u"备注成功"_s);
    const QUrlQuery sent = services.received(kCustomerPath).last().query;
    EXPECT_EQ(sent.queryItemValue(u"action"_s), u"1"_s);
    EXPECT_EQ(sent.queryItemValue(u"customer"_s), u"remark_li"_s);
    EXPECT_EQ(sent.queryItemValue(u"customerApp"_s), u"waimai"_s);
    EXPECT_EQ(sent.queryItemValue(u"waiter"_s), kAgent);
    EXPECT_EQ(sent.queryItemValue(u"data"_s, QUrl::FullyDecoded), text);

    // Read back from the service; each customer has his own.
    EXPECT_EQ(loaded(remark, li), text);
    EXPECT_EQ(loaded(remark, customer(u"remark_wang"_s)), QString());
}

TEST_F(InputPresentersTest, AFailedSaveIsToldAndWhatWasTypedIsOfferedAgainUntilSavedOrDropped) {
    const struct {
        const char* name;
        std::function<void(HttpServices&)> fault;
    } cases[] = {
        {"a reply whose code is not 1",
         [](HttpServices& s) { s.setReply(kCustomerPath, R"({"code":0,"msg":"busy"})"); }},
        {"an HTTP error", [](HttpServices& s) { s.setFault(HttpServices::Fault::HttpError, 500); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CustomerRemark remark(CurrentSession::current());
        const UserDB li = customer(u"typed_li"_s);
        ASSERT_EQ(saved(remark, li, u"旧备注"_s), u"备注成功"_s);
        c.fault(services);
        EXPECT_EQ(saved(remark, li, u"新备注，没存上"_s), u"备注失败"_s);
        services.clearFault();
        services.clearReplies();

        // The next edit offers the text typed, not what the service still holds; not to another customer.
        EXPECT_EQ(loaded(remark, li), u"新备注，没存上"_s);
        const UserDB wang = customer(u"typed_wang"_s);
        EXPECT_EQ(loaded(remark, wang), QString());
        // Nor only in the chat it was typed in: the chat opened again has a presenter of its own.
        {
            CustomerRemark reopened(CurrentSession::current());
            EXPECT_EQ(loaded(reopened, li), u"新备注，没存上"_s);
        }
        // Closed without saving: it is dropped, and only the text of the customer closed.
        remark.discardUnsaved(wang);
        EXPECT_EQ(loaded(remark, li), u"新备注，没存上"_s);
        remark.discardUnsaved(li);
        EXPECT_EQ(loaded(remark, li), u"旧备注"_s);

        // Saved at last: the service's text is offered again.
        c.fault(services);
        ASSERT_EQ(saved(remark, li, u"再写一遍"_s), u"备注失败"_s);
        services.clearFault();
        services.clearReplies();
        ASSERT_EQ(saved(remark, li, u"终于存上"_s), u"备注成功"_s);
        EXPECT_EQ(loaded(remark, li), u"终于存上"_s);
    }

    // A remark that cannot be read opens the editor empty.
    CustomerRemark remark(CurrentSession::current());
    services.setFault(HttpServices::Fault::HttpError, 500);
    EXPECT_EQ(loaded(remark, customer(u"typed_li"_s)), QString());
    services.clearFault();
}

TEST_F(InputPresentersTest, ASaveAnsweredAfterTheBarWentIsStillToldAndThenThePresenterGoes) {
    services.holdReplies(kCustomerPath);
    QPointer<CustomerRemark> remark = new CustomerRemark(CurrentSession::current());
    QSignalSpy toasts(remark.data(), &Presenter::toast);
    remark->save(customer(u"late_li"_s), u"离开前写的"_s);
    ASSERT_TRUE(waitUntil([&] { return services.heldReplies().count() == 1; }));
    remark->releaseWhenDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(remark) << "a save on its way keeps it";
    services.heldReplies().releaseAll();
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !remark;
    }));
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts.first().first().toString(), u"备注成功"_s);

    // With nothing on its way it goes on the next turn.
    remark = new CustomerRemark(CurrentSession::current());
    remark->releaseWhenDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(remark);
}

TEST_F(InputPresentersTest, UsedFacesAreStoredOnceEachAndReadBackNewestFirstTwentyAtMost) {
    const FaceHelper& helper = FaceHelper::sharedFaceHelper();
    RecentFaces faces(CurrentSession::current(), helper);
    EXPECT_TRUE(faces.recent().empty());
    const auto use = [&](int index) {
        env().clock.advance(1000);
        return faces.use(helper.getSendFacename(index), index);
    };
    const auto indexes = [](const std::vector<RecentFace>& rows) {
        QList<qint64> out;
        for (const RecentFace& row : rows) {
            out << row.index;
        }
        return out;
    };
    ASSERT_TRUE(use(6));
    ASSERT_TRUE(use(23));
    ASSERT_TRUE(use(6)); // again: one row, moved to the front
    EXPECT_EQ(faces.recent(), (std::vector<RecentFace>{{helper.normalImageNames().at(6), 6},
                                                       {helper.normalImageNames().at(23), 23}}));
    EXPECT_EQ(agent.store->main().count<LastFace>(), 2);

    // Nineteen more: the oldest (23) leaves the twenty shown, its row stays.
    for (int index = 40; index < 59; ++index) {
        ASSERT_TRUE(use(index));
    }
    const std::vector<RecentFace> shown = faces.recent();
    ASSERT_EQ(shown.size(), size_t(RecentFaces::kRecentShown));
    EXPECT_EQ(shown.front().index, 58);
    EXPECT_EQ(shown.back().index, 6);
    EXPECT_FALSE(indexes(shown).contains(23));
    EXPECT_EQ(agent.store->main().count<LastFace>(), 21);

    // Another keyboard of the session reads the same; a code that is no face records nothing.
    RecentFaces next(CurrentSession::current(), helper);
    EXPECT_EQ(next.recent(), shown);
    EXPECT_FALSE(next.use(u"#E-nosuchface"_s, 3));
    EXPECT_EQ(agent.store->main().count<LastFace>(), 21);
    // Without a session nothing is read or recorded.
    RecentFaces none(nullptr, helper);
    EXPECT_TRUE(none.recent().empty());
    EXPECT_FALSE(none.use(helper.getSendFacename(1), 1));
}

} // namespace
