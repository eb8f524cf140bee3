/*
 * Kills a child process while it is saving messages and checks what is left on disk. The child
 * prints a message number after that save commits; the test reads the numbers, kills the child
 * once they pass a target, then opens the same store itself. Row counts come through the store,
 * and the integrity and foreign key checks through a plain SQLite connection.
 */
#include "DBModel/MessageDB.h"
#include "DBModel/UserStore.h"
#include "testmain/ChildProgram.h"

#include <QFile>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

TEST(StoreCrash, AWriterKilledInABurstOfSavesLeavesAnIntactStoreWithEveryCommittedSave) {
    for (int round = 0; round < 3; ++round) {
        QTemporaryDir dir;
        const QString path = dir.filePath("160901_x/yq_tradeDesk.s");
        const QString errorFile = dir.filePath("writer-errors.txt");
        // The writer is a program of its own, run as the test's child.
        testsupport::ChildProgram writer(QStringLiteral(QW_CRASH_WRITER), {path}, errorFile);
        ASSERT_TRUE(writer.started());
        QByteArray out;
        qint64 lastCommitted = 0;
        const qint64 target = 300 + round * 400;
        while (lastCommitted < target && writer.running()) {
            out += writer.read(2000);
            const int end = out.lastIndexOf('\n');
            if (end > 0) {
                const int start = out.lastIndexOf('\n', end - 1) + 1;
                lastCommitted = out.mid(start, end - start).toLongLong();
            }
        }
        writer.kill(); // SIGKILL, mid-burst
        QFile errors(errorFile);
        ASSERT_GE(lastCommitted, target)
            << "writer stopped early: "
            << (errors.open(QIODevice::ReadOnly) ? errors.readAll().toStdString() : std::string());

        auto result = store::Store::open(path, UserStore::schema());
        ASSERT_TRUE(result.store) << result.error.toStdString();
        auto& ctx = result.store->main();
        const qint64 stored = ctx.count<MessageDB>();
        // The writer can commit again after the last number read here, so the total may be higher.
        EXPECT_GE(stored, lastCommitted);
        EXPECT_EQ(ctx.count<MessageDB>(store::key(&MessageDB::msgIdLL) <= lastCommitted), lastCommitted);
        result.store.reset();
        SQLite::Database check(path.toStdString());
        EXPECT_EQ(check.execAndGet("PRAGMA integrity_check").getString(), "ok");
        SQLite::Statement dangling(check, "PRAGMA foreign_key_check");
        EXPECT_FALSE(dangling.executeStep()) << "no reference points at a missing row";
    }
}
