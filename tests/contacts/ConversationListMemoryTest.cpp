// Three bursts of 20 000 incoming messages with the conversation list on
// screen: the rows are filled again all day, and what they hold must not grow
// with it.
#include "IncomingMessages.h"

#include "DBModel/UserStore.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "platform/store/Store.h"
#include "viewController/ChatList/ChatListViewController.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

constexpr int kBurst = 20000;
constexpr int kPartners = 12;
// Each save is followed on screen before the next batch is stored.
constexpr int kBatch = 100;

// Resident memory of the process, in bytes.
qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

TEST(ConversationListMemoryTest, ThreeBurstsOfMessagesLeaveTheListAsLargeAsTheFirst) {
    QTemporaryDir dir;
    UserStore::setRootDir(dir.path());
    const auto opened =
        CurrentSession::begin(LogicManager::sharedLogicManager())->openStore(QStringLiteral("memory_agent"));
    ASSERT_TRUE(opened.store) << opened.error.toStdString();
    store::Store& store = *opened.store;

    ChatListViewController list;
    list.resize(375, 667);
    list.loadViewIfNeeded();
    list.show();
    // A partner writes a run of messages, then the next one: rows move and are filled again.
    const auto partnerOf = [](int i) {
        const QString pin = QStringLiteral("burst%1").arg((i / 50) % kPartners);
        return IncomingPartner{QStringLiteral("waimai") + pin, pin, QStringLiteral("waimai")};
    };
    std::vector<qint64> resident;
    std::vector<qsizetype> documents;
    int next = 1;
    for (int burst = 0; burst < 3; ++burst) {
        for (int done = 0; done < kBurst; done += kBatch) {
            storeIncoming(store, kBatch, partnerOf, next);
            next += kBatch;
            QCoreApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        ASSERT_EQ(list.fetchedObjects().size(), size_t(kPartners));
        resident.push_back(residentBytes());
        documents.push_back(list.findChildren<QTextDocument*>().size());
    }
    // The rows hold one summary document each, however often they were filled.
    EXPECT_EQ(documents[2], documents[0]);
    EXPECT_LE(resident[2] - resident[0], 15 * 1024 * 1024)
        << "after the first burst " << resident[0] << " bytes, after the third " << resident[2];
    CurrentSession::end();
}

} // namespace
