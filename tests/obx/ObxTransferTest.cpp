#include "ExternalLib/Obx/Class/RequestHelper.h"
#include "ExternalLib/Obx/Class/ToolKits.h"
#include "ExternalLib/Obx/FileHandleService.h"
#include "ExternalLib/Obx/ObxManager.h"
#include "HttpServices.h"
#include "ObjectStorage.h"
#include "ObxTestSupport.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/SessionScope.h"
#include "platform/net/PeerAddress.h"
#include "protocol/SessionFacts.h"
#include "request/RequestContext.h"
#include "testmain/TestSupport.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using testsupport::waitUntil;

namespace {

// What one block-form transfer reported.
struct Outcome {
    std::optional<bool> success;
    QVariant result;
    int number = -1;
    int calls = 0;
    QList<int> progress;

    bool ended() const { return success.has_value(); }
};

// The block that reports into the outcome. It shares the outcome, so a report that comes after the test
// stopped waiting lands there and not in a stack frame that has gone.
ObxManager::Block reportInto(const std::shared_ptr<Outcome>& outcome) {
    return [outcome](bool ok, const QVariant& value, bool failed, bool isProgress, int n) {
        if (isProgress) {
            outcome->progress.append(n);
            return;
        }
        ++outcome->calls;
        outcome->success = ok && !failed;
        outcome->result = value;
        outcome->number = n;
    };
}

// Records delegate-form reports.
struct Recorder : ObxManagerDelegate {
    QList<std::pair<QString, int>> errors;
    void obxManagerUpLoadError(ObxManagerDelegate*, int code, const QString& tag) override {
        errors.append({QStringLiteral("up:") + tag, code});
    }
    void obxManagerDownLoadError(ObxManagerDelegate*, int code, const QString& tag) override {
        errors.append({QStringLiteral("down:") + tag, code});
    }
};

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        obxtest::useTestDefaults();
        // The storage routes share the one port of the platform's HTTP services.
        ASSERT_TRUE(services.listen());
        storage.install(services.server());
        host = QStringLiteral("127.0.0.1:%1").arg(services.port());
        manager.setObxModel(record(QStringLiteral("AK-test"), QStringLiteral("SK/test+secret=")));
        // The endpoints name the storage, as the local platform's name its own.
        PeerAddress::setNamedHosts({host});
    }
    void TearDown() override {
        // A transfer still running reports to the manager, which goes with the test: it ends first.
        EXPECT_TRUE(
            waitUntil([&] { return std::ranges::all_of(outcomes, [](const auto& o) { return o->ended(); }); },
                      kTransferWaitMs))
            << "a transfer did not end";
        Clock::setInstance(nullptr);
        PeerAddress::setNamedHosts({});
    }

    // A transfer on loopback, of up to the download cap of 32 MB, with time to spare on a busy machine.
    static constexpr int kTransferWaitMs = 60000;

    // The outcome of a transfer this test starts, which the test waits for before it ends.
    std::shared_ptr<Outcome> newOutcome() { return outcomes.emplace_back(std::make_shared<Outcome>()); }

    std::shared_ptr<NSObxModel> record(const QString& accessKey, const QString& secretKey) const {
        auto model = std::make_shared<NSObxModel>();
        model->setObxHostName(host);
        model->setObxAccessKey(accessKey);
        model->setObxSercretkey(secretKey);
        model->setObxTimeout(QStringLiteral("60"));
        return model;
    }

    // What the transfer reported by its end (a copy: a report after a wait that ran out lands elsewhere).
    Outcome upload(const QString& name, const QByteArray& data, const QString& tag) {
        const auto outcome = newOutcome();
        manager.startUpLoad(RequestContext({}), name, 1, data, tag, 0, reportInto(outcome));
        EXPECT_TRUE(waitUntil([&] { return outcome->ended(); }, kTransferWaitMs))
            << "upload " << tag.toStdString();
        return *outcome;
    }

    Outcome download(const QString& url, const QString& tag) {
        const auto outcome = newOutcome();
        manager.startDownLoad(RequestContext({}), url, 1, tag, QSizeF(), 0, reportInto(outcome));
        EXPECT_TRUE(waitUntil([&] { return outcome->ended(); }, kTransferWaitMs))
            << "download " << tag.toStdString();
        return *outcome;
    }

    ObjectStorage storage{QStringLiteral("AK-test"), QStringLiteral("SK/test+secret=")};
    HttpServices services;
    QString host;
    // The clock of the tests that move time themselves (installed by them); it outlives their transfers.
    ManualClock clock;
    ObxManager manager;
    std::vector<std::shared_ptr<Outcome>> outcomes;
};

} // namespace

TEST_F(TransferTest, SignedUploadAndDownloadRoundTrip) {
    const QStringList names = {QStringLiteral("reply.xml"), QStringLiteral("语音 a+b=c.amr"),
                               ToolKits::guid() + QStringLiteral(".wav")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = name.toUtf8().repeated(500);
        const Outcome up = upload(name, bytes, QStringLiteral("up-") + name);
        ASSERT_EQ(up.success, true);
        EXPECT_EQ(up.calls, 1);
        EXPECT_EQ(storage.object(name), bytes);
        const QString link = up.result.toString();
        EXPECT_TRUE(link.contains(QStringLiteral("AccessKey=AK-test&Signature="))) << link.toStdString();

        const Outcome down = download(link, QStringLiteral("down-") + name);
        ASSERT_EQ(down.success, true);
        EXPECT_EQ(down.result.toByteArray(), bytes);
        EXPECT_EQ(down.calls, 1);
        ASSERT_FALSE(down.progress.isEmpty());
        EXPECT_EQ(down.progress.last(), 100);
    }
    EXPECT_EQ(storage.refusedCount(), 0);
}

TEST_F(TransferTest, EncodedSignatureBytesReachTheStorageAsSigned) {
    ASSERT_EQ(upload(QStringLiteral("sig.xml"), "data", QStringLiteral("t")).success, true);
    // Links with "+", "/" and "=" in their signature, found by varying the validity.
    const auto model = manager.obxModel();
    QStringList links;
    for (const QString& mark : {QStringLiteral("%2B"), QStringLiteral("%2F"), QStringLiteral("%3D")}) {
        for (int validity = 100; validity < 5000; ++validity) {
            const QString link = RequestHelper::createOutLink(*model, QStringLiteral("sig.xml"), validity, 1);
            if (link.section(QStringLiteral("&Signature="), 1).contains(mark)) {
                links.append(link);
                break;
            }
        }
    }
    ASSERT_EQ(links.size(), 3);
    for (const QString& link : links) {
        EXPECT_EQ(download(link, QStringLiteral("sig")).result.toByteArray(), QByteArray("data"))
            << link.toStdString();
    }
    EXPECT_EQ(storage.refusedCount(), 0);
}

TEST_F(TransferTest, StorageRefusesWrongSignatures) {
    manager.setObxModel(record(QStringLiteral("AK-test"), QStringLiteral("wrong-secret")));
    Recorder recorder;
    manager.startUpLoad(SessionFacts(), QStringLiteral("a.xml"), 1, "data", &recorder, QStringLiteral("t1"),
                        0);
    ASSERT_TRUE(waitUntil([&] { return !recorder.errors.isEmpty(); }, kTransferWaitMs));
    EXPECT_EQ(recorder.errors.first(), (std::pair<QString, int>(QStringLiteral("up:t1"), 403)));
    EXPECT_FALSE(storage.hasObject(QStringLiteral("a.xml")));

    // The block form reports an upload error without its code.
    const Outcome refused = upload(QStringLiteral("b.xml"), "data", QStringLiteral("t2"));
    EXPECT_EQ(refused.success, false);
    EXPECT_EQ(refused.number, 0);

    // Links: a tampered signature, a foreign key and an expired link are all refused.
    manager.setObxModel(record(QStringLiteral("AK-test"), QStringLiteral("SK/test+secret=")));
    const Outcome up = upload(QStringLiteral("c.xml"), "data", QStringLiteral("t3"));
    ASSERT_EQ(up.success, true);
    const QString link = up.result.toString();
    const QString tampered = link.left(link.size() - 4) + QStringLiteral("AAAA");
    const QString foreignKey =
        QString(link).replace(QStringLiteral("AccessKey=AK-test"), QStringLiteral("AccessKey=AK-x"));
    const auto expiredModel = record(QStringLiteral("AK-test"), QStringLiteral("SK/test+secret="));
    const QString expired = RequestHelper::createOutLink(*expiredModel, QStringLiteral("c.xml"), -10.0, 1);
    for (const QString& bad : {tampered, foreignKey, expired}) {
        const Outcome down = download(bad, QStringLiteral("bad"));
        EXPECT_EQ(down.success, false) << bad.toStdString();
        EXPECT_EQ(down.number, 403);
    }
    EXPECT_EQ(storage.refusedCount(), 5);
}

TEST_F(TransferTest, RequestsRefusedBeforeSendingReportAtOnce) {
    ObxManager fresh;
    const auto noRecord = newOutcome();
    fresh.startUpLoad(RequestContext({}), QStringLiteral("a.xml"), 1, "data", QStringLiteral("t"), 0,
                      reportInto(noRecord));
    EXPECT_EQ(noRecord->success, false); // reported before the start returned
    Recorder recorder;
    fresh.startUpLoad(SessionFacts(), QStringLiteral("a.xml"), 1, "data", &recorder, QStringLiteral("u"), 0);
    fresh.startDownLoad(QStringLiteral("http://x/a"), &recorder, 1, QStringLiteral("d"), QSizeF(), 0);
    manager.startUpLoad(SessionFacts(), QStringLiteral("a.xml"), 1, QByteArray(), &recorder,
                        QStringLiteral("empty"), 0);
    manager.startDownLoad(QString(), &recorder, 1, QStringLiteral("none"), QSizeF(), 0);
    const QList<std::pair<QString, int>> expected = {{QStringLiteral("up:u"), 5},
                                                     {QStringLiteral("down:d"), 5},
                                                     {QStringLiteral("up:empty"), 2},
                                                     {QStringLiteral("down:none"), 3}};
    EXPECT_EQ(recorder.errors, expected);
    // Without a delegate the reports are dropped.
    fresh.startUpLoad(SessionFacts(), QStringLiteral("a.xml"), 1, "data", nullptr, QStringLiteral("n"), 0);
    manager.startDownLoad(QString(), nullptr, 1, QStringLiteral("n"), QSizeF(), 0);

    // With the block form the tag is free again at once.
    const auto empty = newOutcome();
    manager.startUpLoad(RequestContext({}), QStringLiteral("a.xml"), 1, QByteArray(), QStringLiteral("again"),
                        0, reportInto(empty));
    EXPECT_EQ(empty->success, false);
    EXPECT_EQ(empty->number, 0);
    EXPECT_EQ(upload(QStringLiteral("a.xml"), "data", QStringLiteral("again")).success, true);
}

TEST_F(TransferTest, AManagerLetGoOfWhileItsTransfersRunLivesUntilTheyHaveEnded) {
    // As a session's manager when the session ends with an upload and a download still running.
    storage.putPublicObject(QStringLiteral("late.spx"), "LATE");
    auto owned = std::make_shared<ObxManager>();
    owned->setObxModel(record(QStringLiteral("AK-test"), QStringLiteral("SK/test+secret=")));
    const auto up = newOutcome();
    const auto down = newOutcome();
    owned->startUpLoad(RequestContext({}), QStringLiteral("late.xml"), 1, "late", QStringLiteral("up"), 0,
                       reportInto(up));
    owned->startDownLoad(RequestContext({}), QStringLiteral("http://%1/late.spx").arg(host), 1,
                         QStringLiteral("down"), QSizeF(), 0, reportInto(down));
    const std::weak_ptr<ObxManager> manager = owned;
    owned.reset();
    ASSERT_TRUE(waitUntil([&] { return up->ended() && down->ended(); }, kTransferWaitMs));
    EXPECT_EQ(up->success, true);
    EXPECT_EQ(down->result.toByteArray(), QByteArray("LATE"));
    EXPECT_TRUE(waitUntil([&] { return manager.expired(); })) << "the manager outlived its transfers";
}

TEST_F(TransferTest, SecondStartUnderRunningTagGetsTheRunningTransfersResult) {
    // Uploads: the second ask starts nothing and ends with the first's address.
    const auto first = newOutcome();
    const auto second = newOutcome();
    manager.startUpLoad(RequestContext({}), QStringLiteral("one.xml"), 1, "first", QStringLiteral("same"), 0,
                        reportInto(first));
    manager.startUpLoad(RequestContext({}), QStringLiteral("two.xml"), 1, "second", QStringLiteral("same"), 0,
                        reportInto(second));
    EXPECT_FALSE(second->ended());
    ASSERT_TRUE(waitUntil([&] { return first->ended() && second->ended(); }, kTransferWaitMs));
    EXPECT_EQ(first->success, true);
    EXPECT_EQ(second->success, true);
    EXPECT_EQ(second->result, first->result);
    EXPECT_EQ(second->calls, 1);
    EXPECT_FALSE(storage.hasObject(QStringLiteral("two.xml")));

    // Downloads, as when a voice clip still downloading is tapped: both get the bytes, and so does a
    // failure reach both.
    storage.putPublicObject(QStringLiteral("clip.spx"), "CLIP");
    const QString address = QStringLiteral("http://%1/clip.spx").arg(host);
    for (const auto& [url, expected] :
         {std::pair{address, true}, std::pair{address + QStringLiteral("x"), false}}) {
        const auto a = newOutcome();
        const auto b = newOutcome();
        manager.startDownLoad(RequestContext({}), url, 1, QStringLiteral("voice"), QSizeF(), 0,
                              reportInto(a));
        manager.startDownLoad(RequestContext({}), url, 1, QStringLiteral("voice"), QSizeF(), 0,
                              reportInto(b));
        ASSERT_TRUE(waitUntil([&] { return a->ended() && b->ended(); }, kTransferWaitMs));
        EXPECT_EQ(a->success, expected);
        EXPECT_EQ(b->success, expected);
        EXPECT_EQ(a->result, b->result);
        EXPECT_EQ(a->calls + b->calls, 2);
    }
    // The tag is free again once both were told.
    EXPECT_EQ(download(address, QStringLiteral("voice")).result.toByteArray(), QByteArray("CLIP"));
}

TEST_F(TransferTest, KeylessRecordNeverReplacesTheSignInKeys) {
    const auto signIn = manager.obxModel();
    manager.setObxParams(NSObxModel::sharedNSObxModel());
    EXPECT_EQ(manager.obxModel(), signIn);
    EXPECT_EQ(upload(QStringLiteral("after.xml"), "data", QStringLiteral("t")).success, true);

    ObxManager fresh;
    fresh.setObxParams(NSObxModel::sharedNSObxModel());
    EXPECT_EQ(fresh.obxModel(), NSObxModel::sharedNSObxModel());
}

TEST_F(TransferTest, PlainDownloadsOfPublicObjectsAndOtherSchemes) {
    storage.putPublicObject(QStringLiteral("voice.amr"), "VOICE");
    EXPECT_EQ(
        download(QStringLiteral("http://%1/voice.amr").arg(host), QStringLiteral("v")).result.toByteArray(),
        QByteArray("VOICE"));
    storage.putPublicObject(QStringLiteral("x"), "X");
    // Downloads have a size cap.
    storage.putPublicObject(QStringLiteral("huge.bin"),
                            QByteArray(FileHandleService::kMaxDownloadBytes + 1, 'h'));
    const Outcome huge = download(QStringLiteral("http://%1/huge.bin").arg(host), QStringLiteral("huge"));
    EXPECT_EQ(huge.success, false);
    EXPECT_EQ(huge.number, 7);
    // Only http and https are ever loaded.
    for (const QString& address :
         {QStringLiteral("file:///etc/passwd"), QStringLiteral("ftp://%1/x").arg(host)}) {
        const Outcome down = download(address, QStringLiteral("scheme"));
        EXPECT_EQ(down.success, false);
        EXPECT_EQ(down.number, 7);
    }
}

TEST_F(TransferTest, RawDownloadReplies) {
    const struct {
        const char* reply;
        bool success;
        int number;
        QByteArray body;
    } cases[] = {
        // No Content-Length: the body that arrived whole is the file.
        {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nwhole body", true, 0, "whole body"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody", true, 0, "body"},
        // Announces more than it sends.
        {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nshort", false, 7, {}},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false, 404, {}},
        {"HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n", false, 201, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        obxtest::RawHttpServer raw(c.reply);
        PeerAddress::setNamedHosts({host, raw.host()});
        const Outcome down =
            download(QStringLiteral("http://%1/file.amr").arg(raw.host()), QStringLiteral("raw"));
        EXPECT_EQ(down.success, c.success);
        EXPECT_EQ(down.number, c.number);
        EXPECT_EQ(down.result.toByteArray(), c.body);
    }
}

TEST_F(TransferTest, UploadAnsweredWithOtherThan200IsAnError) {
    obxtest::RawHttpServer raw("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n");
    auto model = record(QStringLiteral("AK-test"), QStringLiteral("SK"));
    model->setObxHostName(raw.host());
    manager.setObxModel(model);
    Recorder recorder;
    manager.startUpLoad(SessionFacts(), QStringLiteral("a.xml"), 1, "data", &recorder, QStringLiteral("t"),
                        0);
    ASSERT_TRUE(waitUntil([&] { return !recorder.errors.isEmpty(); }, kTransferWaitMs));
    EXPECT_EQ(recorder.errors.first().second, 201);
}

TEST_F(TransferTest, NeverCompletingTransfersTimeOut) {
    obxtest::RawHttpServer silent{QByteArray()};
    PeerAddress::setNamedHosts({silent.host()});
    auto model = record(QStringLiteral("AK-test"), QStringLiteral("SK"));
    model->setObxHostName(silent.host());
    model->setObxTimeout(QString()); // a record without time-out still gets one
    manager.setObxModel(model);
    Clock::setInstance(&clock);
    const auto up = newOutcome();
    const auto down = newOutcome();
    manager.startUpLoad(RequestContext({}), QStringLiteral("a.xml"), 1, "data", QStringLiteral("up"), 0,
                        reportInto(up));
    manager.startDownLoad(RequestContext({}), QStringLiteral("http://%1/a.xml").arg(silent.host()), 1,
                          QStringLiteral("down"), QSizeF(), 0, reportInto(down));
    EXPECT_TRUE(waitUntil([&] { return silent.accepted() == 2; }));
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_FALSE(up->ended());
    EXPECT_FALSE(down->ended());
    clock.advance(59000);
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_FALSE(up->ended());
    clock.advance(1000);
    EXPECT_TRUE(waitUntil([&] { return up->ended() && down->ended(); }));
    EXPECT_EQ(up->success, false);
    EXPECT_EQ(down->success, false);
    EXPECT_EQ(down->number, 7);
}

// A session that ends cancels the transfers made for it: the manager goes at once, without waiting for their
// time-out, and their blocks are never told, not even when that time-out has passed. A picture that has not
// begun yet (it begins a second after it was asked) never begins.
TEST_F(TransferTest, TheTransfersOfASessionThatEndsAreCancelled) {
    obxtest::RawHttpServer silent{QByteArray()};
    PeerAddress::setNamedHosts({silent.host()});
    Clock::setInstance(&clock);
    auto owned = std::make_shared<ObxManager>();
    auto model = record(QStringLiteral("AK-test"), QStringLiteral("SK"));
    model->setObxHostName(silent.host());
    owned->setObxModel(model);
    const auto scope = std::make_shared<SessionScope>(QStringLiteral("agent"));
    const RequestContext context(std::make_shared<SessionFacts>(), scope);
    // Never told: not the fixture's, which waits for its transfers to end.
    const auto up = std::make_shared<Outcome>();
    const auto down = std::make_shared<Outcome>();
    const auto picture = std::make_shared<Outcome>();
    owned->startUpLoad(context, QStringLiteral("a.xml"), 1, "data", QStringLiteral("up"), 0, reportInto(up));
    owned->startDownLoad(context, QStringLiteral("http://%1/a.spx").arg(silent.host()), 1,
                         QStringLiteral("down"), QSizeF(), 0, reportInto(down));
    owned->startDownLoad(context, QStringLiteral("http://%1/ee/tql/a.jpg").arg(silent.host()), 0,
                         QStringLiteral("picture"), QSizeF(), 0, reportInto(picture));
    ASSERT_TRUE(waitUntil([&] { return silent.accepted() == 2; }));
    const std::weak_ptr<ObxManager> manager = owned;
    owned.reset();

    scope->finish();
    EXPECT_TRUE(waitUntil([&] { return manager.expired(); })) << "the manager waits for its transfers to end";
    clock.advance(61000);
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_FALSE(up->ended());
    EXPECT_FALSE(down->ended());
    EXPECT_FALSE(picture->ended());
    EXPECT_EQ(silent.accepted(), 2) << "the picture began after its session ended";
}

// A transfer made for a session is tied to that session's end while it runs and no longer: once it ended,
// however it ended, the session holds nothing for it. One started after its session ended never reaches the
// storage and is never told.
TEST_F(TransferTest, ATransferLeavesNothingWithItsSessionOnceItEnded) {
    // A session's, as the app holds it.
    const auto owned = std::make_shared<ObxManager>();
    owned->setObxModel(record(QStringLiteral("AK-test"), QStringLiteral("SK/test+secret=")));
    const auto scope = std::make_shared<SessionScope>(QStringLiteral("agent"));
    const RequestContext context(std::make_shared<SessionFacts>(), scope);
    const struct {
        const char* what;
        std::function<void(ObxManager::Block)> start;
        bool succeeds;
    } cases[] = {
        {"an upload the storage keeps",
         [&](ObxManager::Block block) {
             owned->startUpLoad(context, QStringLiteral("kept.xml"), 1, "data", QStringLiteral("kept"), 0,
                                std::move(block));
         },
         true},
        {"an upload refused before it is sent",
         [&](ObxManager::Block block) {
             owned->startUpLoad(context, QStringLiteral("empty.xml"), 1, QByteArray(),
                                QStringLiteral("empty"), 0, std::move(block));
         },
         false},
        {"a download refused on the main thread",
         [&](ObxManager::Block block) {
             owned->startDownLoad(context, QStringLiteral("ftp://%1/a.amr").arg(host), 1,
                                  QStringLiteral("ftp"), QSizeF(), 0, std::move(block));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto outcome = newOutcome();
        c.start(reportInto(outcome));
        ASSERT_TRUE(waitUntil([&] { return outcome->ended(); }, kTransferWaitMs));
        EXPECT_EQ(outcome->success, c.succeeds);
        EXPECT_EQ(scope->waiting(), 0u) << "the session holds the stop of a transfer that ended";
    }
    EXPECT_TRUE(storage.hasObject(QStringLiteral("kept.xml")));

    scope->finish();
    // Never told: not the fixture's, which waits for its transfers to end.
    const auto late = std::make_shared<Outcome>();
    owned->startUpLoad(context, QStringLiteral("late.xml"), 1, "late", QStringLiteral("late"), 0,
                       reportInto(late));
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_FALSE(late->ended());
    EXPECT_FALSE(storage.hasObject(QStringLiteral("late.xml")));
}
