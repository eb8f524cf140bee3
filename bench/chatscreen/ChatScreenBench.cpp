// The chat screen on long conversations against short ones, in one run, offscreen:
//  - opening the chat (the ten newest rows laid out and painted) on 100 000 stored
//    messages against 1 000;
//  - paging ten older rows in with 50 000 stored rows below the window against 100;
//  - the reload after one incoming message with 100 000 stored against 1 000;
//  - the process's peak resident memory with the 100 000-message chat open.
// Each time is the best of five; a ratio is the short case's time over the long one's.
#include "IncomingMessages.h"

#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "platform/store/Store.h"
#include "viewController/Chat/ChatViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

const QString kPin = QStringLiteral("bench_agent");
const QString kApp = QStringLiteral("im.customer");

IncomingPartner partner(const QString& pin) {
    return {pin, pin, kApp};
}

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool waitFor(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

UserDB userOf(const QString& key) {
    return *UserStore::current()->main().findFirst(&UserDB::pin, key);
}

// Opens the chat with the user: loaded, laid out and painted once.
std::unique_ptr<ChatViewController> openChat(const UserDB& user) {
    auto chat = std::make_unique<ChatViewController>();
    chat->setUserModel(user);
    chat->resize(375, 667);
    chat->loadViewIfNeeded();
    chat->show();
    chat->scollTableviewToBottom(false);
    (void)chat->grab();
    return chat;
}

double bestOf(int runs, const std::function<double()>& run) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        best = std::min(best, run());
    }
    return best;
}

double peakResidentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

void result(const char* name, double ratio) {
    std::printf("RESULT %s ratio=%.3f target=0.5\n", name, ratio);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir root;
    UserStore::setRootDir(root.path());
    if (!UserStore::open(kPin).store) {
        std::fprintf(stderr, "the store could not be opened\n");
        return 1;
    }
    store::Store& store = *UserStore::current();
    const IncomingPartner small = partner(QStringLiteral("buyer_small"));
    const IncomingPartner big = partner(QStringLiteral("buyer_big"));
    const IncomingPartner shallow = partner(QStringLiteral("buyer_shallow"));
    const IncomingPartner deep = partner(QStringLiteral("buyer_deep"));
    fillHistory(store, small, 1000);
    fillHistory(store, big, 100000);
    fillHistory(store, shallow, 110);
    fillHistory(store, deep, 50010);

    // Opening.
    const double openSmall = bestOf(5, [&] { return seconds([&] { openChat(userOf(small.key)); }); });
    const double openBig = bestOf(5, [&] { return seconds([&] { openChat(userOf(big.key)); }); });

    // Paging ten older rows into a window of ten.
    auto page = [&](const IncomingPartner& p) {
        return bestOf(5, [&] {
            auto chat = openChat(userOf(p.key));
            return seconds([&] {
                chat->showMsgInLimit(10);
                waitFor([&] { return chat->rows().size() == 20; });
                (void)chat->grab();
            });
        });
    };
    const double pageShallow = page(shallow);
    const double pageDeep = page(deep);

    // One incoming message into the open chat.
    int next = 2'000'000;
    auto reload = [&](const IncomingPartner& p) {
        return bestOf(5, [&] {
            auto chat = openChat(userOf(p.key));
            const size_t before = chat->rows().size();
            return seconds([&] {
                storeIncoming(
                    store, 1, [&](int) { return p; }, next++);
                waitFor([&] { return chat->rows().size() == before + 1; });
                (void)chat->grab();
            });
        });
    };
    const double reloadSmall = reload(small);
    const double reloadBig = reload(big);

    auto open = openChat(userOf(big.key));
    const double memory = peakResidentMb();

    std::printf("open: %.2f ms on 1 000, %.2f ms on 100 000\n", openSmall * 1000, openBig * 1000);
    std::printf("page: %.2f ms at 100 below, %.2f ms at 50 000 below\n", pageShallow * 1000, pageDeep * 1000);
    std::printf("reload: %.2f ms on 1 000, %.2f ms on 100 000\n", reloadSmall * 1000, reloadBig * 1000);
    result("chat_open_100k_vs_1k", openSmall / openBig);
    result("chat_page_depth_50k_vs_100", pageShallow / pageDeep);
    result("chat_reload_100k_vs_1k", reloadSmall / reloadBig);
    std::printf("RESULT chat_memory_100k value=%.1f unit=MB\n", memory);
    open.reset();
    UserStore::close();
    return 0;
}
