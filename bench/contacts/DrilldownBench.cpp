// Main-thread time per incoming message while the 250-member team is open in
// the organisation drill-down, against the same with the contacts tab closed,
// in the same run: each message's save and whatever the open screen does when
// told of it.
#include "BenchRun.h"
#include "IncomingMessages.h"
#include "SignedInStore.h"

#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "Service/ContactListService.h"
#include "platform/store/Store.h"
#include "viewController/Contacts/ContactListViewController.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

constexpr qint64 kTeam = 40;
constexpr int kMembers = 250;
const int kMessages = benchrun::pick(400, 20);
const int kRounds = benchrun::pick(7, 1);

IncomingPartner customer(int i) {
    const QString pin = QStringLiteral("buyer%1").arg(i % 20);
    return {QStringLiteral("waimai") + pin, pin, QStringLiteral("waimai")};
}

// Seconds per incoming message, each followed on the main thread before the next.
double perMessage(store::Store& store, int& next) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kMessages; ++i) {
        storeIncoming(store, 1, customer, next++);
        QCoreApplication::processEvents();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kMessages;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir dir;
    UserStore::setRootDir(dir.path());
    try {
        const std::shared_ptr<store::Store> opened = SignedInStore::open(QStringLiteral("drilldown_agent"));
        store::Store& store = *opened;
        SignedInStore::fillTeam(store, kTeam, QStringLiteral("客服大组"), kMembers);
        int next = 1;
        perMessage(store, next); // warm up
        // The team's screen as the contacts tab opens it.
        const auto openTeam = [] {
            auto screen = std::make_unique<ContactListViewController>(ContactListService::sharedInstance(),
                                                                      CurrentSession::current());
            screen->groupItem.groupId = kTeam;
            screen->groupItem.groupName = QStringLiteral("客服大组");
            screen->resize(375, 667);
            screen->loadViewIfNeeded();
            screen->show();
            QCoreApplication::processEvents();
            return screen;
        };
        auto screen = openTeam();
        qsizetype listed = 0;
        for (const auto& section : screen->dataArray()) {
            listed += section.second.size();
        }
        if (listed < kMembers) {
            throw std::runtime_error("the team is not listed");
        }
        double openBest = 1e9;
        double closedBest = 1e9;
        for (int round = 0; round < kRounds; ++round) {
            screen->show();
            openBest = std::min(openBest, perMessage(store, next));
            screen->hide();
            auto closed = std::move(screen);
            closed.reset();
            closedBest = std::min(closedBest, perMessage(store, next));
            screen = openTeam();
        }
        std::printf("main-thread time per incoming message: %.3f ms with the team open, %.3f ms closed\n",
                    openBest * 1e3, closedBest * 1e3);
        // Higher is better: the closed time over the open one (1 when the open screen costs nothing).
        std::printf("RESULT drilldown_incoming_250 ratio=%.3f target=0.8 value=%.3f unit=ms\n",
                    closedBest / openBest, openBest * 1e3);
        screen.reset();
        CurrentSession::end();
    } catch (const std::exception& e) {
        std::printf("benchmark failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
