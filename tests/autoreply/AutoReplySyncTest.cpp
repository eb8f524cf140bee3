// The automatic-reply document travelling through the object storage: a real
// sign-in against the local message server, HTTP services and object storage
// on loopback, with the agent's store a real SQLite file.
#include "LoopbackPlatform.h"
#include "ObjectStorage.h"
#include "ReplyRow.h"

#include "DBModel/ReplyFirstDB.h"
#include "DBModel/ReplyHuangDB.h"
#include "DBModel/ReplyLeaveDB.h"
#include "DBModel/UserStore.h"
#include "ExternalLib/Obx/ObxManager.h"
#include "Facade/ChatLogic.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/AutoReplyXmlWriter.h"
#include "LogicManager/Session.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "protocol/SessionFacts.h"
#include "request/RequestContext.h"
#include "testmain/TestSupport.h"

#include <QMutex>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::waitUntil;

namespace {

template <class E> std::optional<Reply> reply(const store::Context& context) {
    const auto row = context.first<E>();
    return row ? std::optional<Reply>(Reply{row->enable, row->msg}) : std::nullopt;
}

const QString kPassword = u"secret-2"_s;

QByteArray document(const QString& first, bool firstOn, const QString& leave, bool leaveOn) {
    return (u"<autoreply>     <firstReplyMsg enable=\"%1\" content=\"%2\" />                    "
            u"<leaveReplyMsg enable=\"%3\" content=\"%4\" /></autoreply>"_s)
        .arg(firstOn ? u"true"_s : u"false"_s, AutoReplyXmlWriter::escapeAttribute(first),
             leaveOn ? u"true"_s : u"false"_s, AutoReplyXmlWriter::escapeAttribute(leave))
        .toUtf8();
}

class AutoReplySyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The facade and its timers outlive the tests, so their stand-ins live for the process.
        static auto* environment = new testsupport::TestEnvironment(
            Reachability::kViaWiFi, testsupport::TestEnvironment::Time::Manual);
        ASSERT_EQ(platform.start(environment->folder()), QString());
        // An agent of each test's own, so that each starts from a store without replies.
        platform.server.addAccount(pin, kPassword);
        platform.server.addAccount(capitalPin, kPassword);
        storage.install(platform.services.server());
        // The storage's host and keys come with the sign-in, as the real server hands them out.
        platform.server.setAuthResultExtras({
            {u"obxHost"_s, u"127.0.0.1:%1"_s.arg(platform.services.port())},
            {u"obxAccessKey"_s, storage.accessKey()},
            {u"obxSecretKey"_s, storage.secretKey()},
        });
        ASSERT_EQ(testsupport::pointClientAt(platform.endpointsFile), QString());
        Log::setSink([this](const QString& line) {
            QMutexLocker lock(&logMutex);
            logLines.append(line);
        });
    }

    void TearDown() override {
        logic().logout();
        EXPECT_TRUE(testsupport::drainQueues());
        Log::setSink(nullptr);
    }

    static LogicManager& logic() { return LogicManager::sharedLogicManager(); }

    bool logged(const QString& text) {
        QMutexLocker lock(&logMutex);
        for (const QString& line : logLines) {
            if (line.contains(text)) {
                return true;
            }
        }
        return false;
    }

    // Uploads the store's replies; answers what the completion said, or nothing when it did not come.
    std::optional<bool> upload() {
        std::optional<bool> result;
        ChatLogic::shared()->uploadReplyMsg([&](bool uploaded) { result = uploaded; });
        waitUntil([&] { return result.has_value(); }, 10000);
        return result;
    }

    template <class E> static void put(store::Store& store, bool enable, const QString& msg) {
        ASSERT_TRUE(store.write([&](store::WriteContext& w) {
            E row = w.firstOrCreate<E>();
            row.enable = enable;
            row.msg = msg;
            w.update(row);
        }));
    }

    QString documentName() const { return ChatLogic::replyDocumentName(pin); }

    static inline int agents = 0;
    const QString pin = u"replier%1"_s.arg(++agents);
    const QString capitalPin = u"Replier%1X"_s.arg(agents);
    testsupport::LoopbackPlatform platform;
    ObjectStorage storage{u"AK-replies"_s, u"SK-replies"_s};
    QMutex logMutex;
    QStringList logLines;
};

TEST_F(AutoReplySyncTest, SignInAppliesTheStoredDocument) {
    storage.putPublicObject(documentName(), document(u"欢迎光临 & 您好"_s, true, u"稍后回复"_s, false));
    ASSERT_EQ(testsupport::signIn(pin, kPassword), QString());
    auto store = CurrentSession::currentStore();
    ASSERT_TRUE(store);
    ASSERT_TRUE(waitUntil([&] { return reply<ReplyFirstDB>(store->main()).has_value(); }, 10000));
    EXPECT_EQ(reply<ReplyFirstDB>(store->main()), (Reply{true, u"欢迎光临 & 您好"_s}));
    EXPECT_EQ(reply<ReplyLeaveDB>(store->main()), (Reply{false, u"稍后回复"_s}));
    // The document has no hung-up reply: its row is not made up.
    EXPECT_FALSE(reply<ReplyHuangDB>(store->main()));
    EXPECT_EQ(storage.refusedCount(), 0);
}

TEST_F(AutoReplySyncTest, MissingDocumentLeavesTheRowsAndIsLogged) {
    ASSERT_EQ(testsupport::signIn(pin, kPassword), QString());
    auto store = CurrentSession::currentStore();
    ASSERT_TRUE(store);
    put<ReplyFirstDB>(*store, true, u"kept"_s);
    ASSERT_TRUE(waitUntil([&] { return logged(u"下载自动回复失败"_s); }, 10000));
    EXPECT_EQ(reply<ReplyFirstDB>(store->main()), (Reply{true, u"kept"_s}));
}

TEST_F(AutoReplySyncTest, DownloadEndingAfterLogoutChangesNothing) {
    storage.putPublicObject(documentName(), document(u"first"_s, true, u"away"_s, true));
    ASSERT_EQ(testsupport::signIn(pin, kPassword), QString());
    auto store = CurrentSession::currentStore();
    ASSERT_TRUE(store);
    ASSERT_TRUE(waitUntil([&] { return reply<ReplyFirstDB>(store->main()).has_value(); }, 10000));
    const QString path = store->filePath();
    store.reset();

    storage.putPublicObject(documentName(), document(u"changed"_s, false, u"changed"_s, false));
    ChatLogic::shared()->receiveReplyMsg();
    logic().logout();
    // The download is cancelled with the session, or, had it ended first, its answer dropped.
    ASSERT_TRUE(waitUntil([&] { return logged(u"传输随会话结束取消"_s) || logged(u"丢弃"_s); }, 10000));

    auto reopened = store::Store::open(path, UserStore::schema());
    ASSERT_TRUE(reopened.store) << reopened.error.toStdString();
    EXPECT_EQ(reply<ReplyFirstDB>(reopened.store->main()), (Reply{true, u"first"_s}));
    EXPECT_EQ(reply<ReplyLeaveDB>(reopened.store->main()), (Reply{true, u"away"_s}));
}

TEST_F(AutoReplySyncTest, PinWithCapitalsReadsBackWhatItSaved) {
    ASSERT_EQ(testsupport::signIn(capitalPin, kPassword), QString());
    auto store = CurrentSession::currentStore();
    ASSERT_TRUE(store);
    put<ReplyFirstDB>(*store, true, u"line one\nline \"two\""_s);
    put<ReplyLeaveDB>(*store, false, u"<away>"_s);
    put<ReplyHuangDB>(*store, true, u"\tmute"_s);
    EXPECT_EQ(upload(), std::optional<bool>(true));
    EXPECT_TRUE(storage.hasObject(u"QW_SHOP_AUTOREPLY_%1.xml"_s.arg(capitalPin.toLower())));
    EXPECT_FALSE(storage.hasObject(u"QW_SHOP_AUTOREPLY_%1.xml"_s.arg(capitalPin)));

    // Changed here but not saved: the next sign-in brings back the saved replies.
    put<ReplyFirstDB>(*store, false, u"unsaved"_s);
    put<ReplyHuangDB>(*store, false, QString());
    store.reset();
    logic().logout();
    ASSERT_TRUE(testsupport::drainQueues());
    ASSERT_EQ(testsupport::signIn(capitalPin, kPassword), QString());
    store = CurrentSession::currentStore();
    ASSERT_TRUE(store);
    ASSERT_TRUE(waitUntil([&] { return reply<ReplyFirstDB>(store->main())->msg != u"unsaved"_s; }, 10000));
    EXPECT_EQ(reply<ReplyFirstDB>(store->main()), (Reply{true, u"line one\nline \"two\""_s}));
    EXPECT_EQ(reply<ReplyLeaveDB>(store->main()), (Reply{false, u"<away>"_s}));
    EXPECT_EQ(reply<ReplyHuangDB>(store->main()), (Reply{true, u"\tmute"_s}));
}

TEST_F(AutoReplySyncTest, RefusedUploadAnswersFalseAndKeepsTheRows) {
    ASSERT_EQ(testsupport::signIn(pin, kPassword), QString());
    auto store = CurrentSession::currentStore();
    ASSERT_TRUE(store);
    put<ReplyFirstDB>(*store, true, u"mine"_s);
    ObxManager& obx = CurrentSession::current()->storage();
    const auto signedIn = obx.obxModel();
    ASSERT_TRUE(signedIn);
    auto wrongKey = std::make_shared<NSObxModel>(*signedIn);
    wrongKey->setObxSercretkey(u"not-the-key"_s);
    obx.setObxParams(wrongKey);
    EXPECT_EQ(upload(), std::optional<bool>(false));
    obx.setObxParams(signedIn);
    EXPECT_GT(storage.refusedCount(), 0);
    EXPECT_FALSE(storage.hasObject(documentName()));
    EXPECT_EQ(reply<ReplyFirstDB>(store->main()), (Reply{true, u"mine"_s}));
    // With the right keys again, the same rows go up.
    EXPECT_EQ(upload(), std::optional<bool>(true));
    EXPECT_TRUE(storage.object(documentName()).contains("content=\"mine\""));
}

// Replies the store cannot read are not uploaded as switched off and empty: the upload fails and the
// stored document stays as it was.
TEST_F(AutoReplySyncTest, RepliesThatCannotBeReadAreNotUploaded) {
    ASSERT_EQ(testsupport::signIn(pin, kPassword), QString());
    auto store = CurrentSession::currentStore();
    ASSERT_TRUE(store);
    put<ReplyFirstDB>(*store, true, u"mine"_s);
    put<ReplyLeaveDB>(*store, true, u"away"_s);
    ASSERT_EQ(upload(), std::optional<bool>(true));
    const QByteArray uploaded = storage.object(documentName());
    ASSERT_TRUE(uploaded.contains("content=\"away\"")) << uploaded.toStdString();

    const auto rename = [&](const char* from, const char* to) {
        SQLite::Database db(store->filePath().toStdString(), SQLite::OPEN_READWRITE);
        db.setBusyTimeout(10000);
        db.exec(std::string("ALTER TABLE ") + from + " RENAME TO " + to);
    };
    rename("ReplyLeaveDB", "ReplyLeaveGone");
    EXPECT_EQ(upload(), std::optional<bool>(false));
    EXPECT_EQ(storage.object(documentName()), uploaded);
    EXPECT_TRUE(logged(u"上传自动回复失败"_s));
    rename("ReplyLeaveGone", "ReplyLeaveDB");
    EXPECT_EQ(reply<ReplyLeaveDB>(store->main()), (Reply{true, u"away"_s}));
}

TEST(AutoReplyUploadTest, RecordWithoutKeysFailsAsNoCredentials) {
    ObxManager own;
    own.setObxParams(std::make_shared<NSObxModel>());
    bool failed = false;
    int calls = 0;
    own.startUpLoad(RequestContext({}), u"QW_SHOP_AUTOREPLY_x.xml"_s, 1, "<autoreply/>", u"tag-1"_s, 0,
                    [&](bool, const QVariant&, bool f, bool, int) {
                        failed = f;
                        ++calls;
                    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(failed);
}

} // namespace
