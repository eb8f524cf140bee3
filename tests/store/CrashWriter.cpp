// Saves messages into a store as fast as it can and prints the number of each
// save once it is committed, until it is killed.
#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"

#include <QCoreApplication>

#include <cstdio>

// Runs until it is killed or fails: it returns 2 without a path argument, and 1 when the store
// cannot be opened or a save is refused.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        return 2;
    }
    auto result = store::Store::open(QString::fromLocal8Bit(argv[1]), UserStore::schema());
    if (!result.store) {
        return 1;
    }
    for (qint64 i = 1;; ++i) {
        const bool saved = result.store->write([&](store::WriteContext& w) {
            // Pins repeat every 50 saves, so save 51 finds the user that save 1 created and the
            // burst mixes new rows with updates.
            UserDB user = w.findOrCreate(&UserDB::pin, QStringLiteral("vu.ruozicustomer%1").arg(i % 50));
            MessageDB m;
            m.msgIdLL = i;
            m.msgContent = QString(200, QLatin1Char('x'));
            m.msgDate = QDateTime::currentDateTime();
            m.showOwner = store::refTo(user);
            m.sender = store::refTo(user);
            w.insert(m);
            LastMessageDB session = w.findOrCreate(&LastMessageDB::relationUser, store::refTo(user));
            session.msgDate = m.msgDate;
            session.unReadCount = session.unReadCount.value_or(0) + 1;
            w.update(session);
            w.set(user, &UserDB::lastMessage, store::refTo(m));
        });
        if (!saved) {
            return 1;
        }
        // Printed only after write has returned true, and flushed because output to a pipe is
        // buffered: the reader would otherwise learn of a commit late or, after a kill, not at
        // all.
        std::printf("%lld\n", i);
        std::fflush(stdout);
    }
}
