// A customer's huge text on the chat screen, offscreen, with the agent signed in
// against the local platform (in-process, on loopback): the longest stretch the
// main thread is kept busy while a 15 MB text arrives into the open chat and
// shows, while the chat is opened again on it, and while the customer then writes
// 20 more lines, against the 100 ms after which a window reads as frozen.
//
// A timer on the main thread ticks every 5 ms; a stretch is the time between two
// ticks. The local platform runs on the same thread: the customer's line is
// built and handed to the server before the watch starts.
#include "BenchRun.h"
#include "BenchWait.h"
#include "CustomerSimulator.h"
#include "LoopbackPlatform.h"
#include "OpenChat.h"
#include "StretchWatch.h"

#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "platform/store/Store.h"
#include "view/MessageTableView.h"
#include "viewController/Chat/ChatViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// The longest wait for what a step waits for.
constexpr int kWaitMs = 60000;

using SteadyClock = std::chrono::steady_clock;

constexpr double kFrozenMs = 100;
const qsizetype kHugeLength = benchrun::pick<qsizetype>(15'000'000, 200'000);
const int kMoreLines = benchrun::pick(20, 3);

// The main thread's stretches are watched with a timer ticking every 5 ms.
constexpr int kTickMs = 5;

using benchchat::openChat;

// The newest row of the chat is the message with that server number and has been painted.
bool newestPainted(ChatViewController& chat, qint64 mid, bool& painted) {
    const auto& rows = chat.rows();
    return !rows.empty() && rows.back().msgIdLL == mid && painted;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    testsupport::TestEnvironment environment;
    testsupport::LoopbackPlatform platform;
    if (const QString error = platform.startAndSignIn(environment.folder()); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString pin = QStringLiteral("buyer_huge");
    const QString appName = QStringLiteral("im.customer");
    const QString key = LogicManager::getAppPin(pin, appName);
    CustomerSimulator customer(platform.server, pin, appName, testsupport::kAgentPin);
    auto text = [&](qint64 mid, const QString& content) {
        customer.write(mid, QStringLiteral("text"), {{"content", content}, {"style", ""}});
    };
    text(1, QStringLiteral("你好"));
    if (!benchrun::waitFor(
            [&] { return CurrentSession::currentStore()->main().findFirst(&UserDB::pin, key).has_value(); },
            kWaitMs)) {
        std::fprintf(stderr, "the customer never reached the store\n");
        return 1;
    }
    const UserDB user = benchchat::userOf(key);
    auto chat = openChat(user);
    benchrun::runFor(500);

    StretchWatch watch(kTickMs);
    bool painted = false;
    qint64 awaited = 0;
    const auto followPaints = [&](ChatViewController& screen) {
        screen.tableView()->setRowPaintHook([&screen, &painted, &awaited](int row) {
            const auto& rows = screen.rows();
            painted =
                painted || (row >= 0 && size_t(row) < rows.size() && rows[size_t(row)].msgIdLL == awaited);
        });
    };
    followPaints(*chat);

    // The huge text arrives into the open chat.
    const QString huge = QStringLiteral("开头 https://help.shop.example/huge ") + QString(kHugeLength, u'x');
    awaited = 2;
    // The local platform shares the main thread here: its building and sending of the line is not the app's.
    text(2, huge);
    watch.start();
    const bool arrived = benchrun::waitFor([&] { return newestPainted(*chat, 2, painted); }, kWaitMs);
    benchrun::runFor(300);
    const double arriving = watch.stop();

    // The chat opens again on it.
    chat->tableView()->setRowPaintHook(nullptr);
    chat.reset();
    benchrun::runFor(300);
    painted = false;
    watch.start();
    chat = openChat(user);
    followPaints(*chat);
    (void)chat->grab();
    painted = true;
    benchrun::runFor(300);
    const double opening = watch.stop();

    // Twenty more lines while it is the chat's big row.
    watch.start();
    for (int i = 0; i < kMoreLines; ++i) {
        painted = false;
        awaited = 3 + i;
        text(awaited, QStringLiteral("还有一句 %1").arg(i));
        benchrun::waitFor([&] { return newestPainted(*chat, awaited, painted); }, kWaitMs);
    }
    const double following = watch.stop();
    chat->tableView()->setRowPaintHook(nullptr);

    std::printf("huge text arriving: longest stretch %.1f ms%s\n", arriving, arrived ? "" : " (never shown)");
    std::printf("chat opening on it: longest stretch %.1f ms\n", opening);
    std::printf("20 lines after it: longest stretch %.1f ms\n", following);
    const double longest = arrived ? std::max({arriving, opening, following}) : 1e9;
    std::printf("RESULT chat_huge_text_longest_stretch ratio=%.3f target=1 value=%.1f unit=ms\n",
                kFrozenMs / longest, longest);
    return 0;
}
