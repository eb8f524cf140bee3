// A live list of a chat's 20 newest rows following one new message, in a store whose
// message table holds 100 000 rows of that chat against one that holds 1 000, measured
// in the same run. The time runs from the store telling its observers of the save to
// the list reporting its change: what the list costs, not the save.
#include "BenchRun.h"

#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "platform/store/LiveResults.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

using store::key;

namespace {

using Clock = std::chrono::steady_clock;

constexpr qint64 kBaseMs = 1'700'000'000'000;
constexpr int kWindow = 20;
const int kUpdatesPerRound = benchrun::pick(300, 20);
const int kRounds = benchrun::pick(5, 1);
// The rows of the larger chat (the smaller's are 1 000).
const int kLarge = benchrun::pick(100000, 5000);

MessageDB message(const UserDB& partner, qint64 mid) {
    MessageDB m;
    m.msgIdLL = mid;
    m.msgContent = QStringLiteral("message number %1").arg(mid);
    m.msgDate = QDateTime::fromMSecsSinceEpoch(kBaseMs + mid * 1000);
    m.sender = store::refTo(partner);
    m.showOwner = store::refTo(partner);
    m.showMsg = true;
    m.msgReady = true;
    return m;
}

// One store file with one chat of the given length and a live list of its newest rows.
class Chat {
public:
    Chat(const QTemporaryDir& dir, const char* name, int rows) {
        auto opened = store::Store::open(dir.filePath(QString::fromLatin1(name)), UserStore::schema());
        if (!opened.store) {
            throw std::runtime_error("cannot create the store: " + opened.error.toStdString());
        }
        store_ = opened.store;
        const bool filled = store_->write([&](store::WriteContext& w) {
            partner_.pin = QStringLiteral("vu.ruozicustomer");
            partner_.nick = QStringLiteral("customer");
            w.insert(partner_);
            for (next_ = 1; next_ <= rows; ++next_) {
                MessageDB m = message(partner_, next_);
                w.insert(m);
            }
        });
        if (!filled) {
            throw std::runtime_error("cannot fill the store");
        }
        // Added before the list's, so it hears of each save first.
        observer_ = store_->addObserver([this](const store::StoreChanges&) { told_ = Clock::now(); });
        live_ = std::make_unique<store::LiveResults<MessageDB>>(store_, request());
        live_->setOnChange([this](const store::ResultChanges&) { reported_ = Clock::now(); });
    }
    ~Chat() {
        live_.reset();
        store_->removeObserver(observer_);
    }

    // Seconds from the save's report to the list's, per new message.
    double update(int count) {
        double total = 0;
        for (int i = 0; i < count; ++i) {
            MessageDB m = message(partner_, next_++);
            reported_ = {};
            if (!store_->write([&](store::WriteContext& w) { w.insert(m); }) || reported_ < told_) {
                throw std::runtime_error("the live list did not follow the save");
            }
            total += std::chrono::duration<double>(reported_ - told_).count();
        }
        return total / count;
    }

    bool matchesAFullRead() const {
        const auto expected = store_->main().fetch(request());
        if (expected.size() != live_->objects().size()) {
            return false;
        }
        for (size_t i = 0; i < expected.size(); ++i) {
            if (expected[i].id != live_->objects()[i].id) {
                return false;
            }
        }
        return true;
    }

private:
    // The chat screen's list: ready, shown rows of the partner, newest first.
    store::Fetch<MessageDB> request() const {
        return store::Fetch<MessageDB>{key(&MessageDB::showOwner) == store::refTo(partner_) &&
                                           key(&MessageDB::showMsg) == true &&
                                           key(&MessageDB::msgReady) == true,
                                       {store::desc(&MessageDB::msgDate), store::desc(&MessageDB::msgIdLL),
                                        store::desc(&MessageDB::subMsgId)},
                                       kWindow,
                                       std::nullopt};
    }

    std::shared_ptr<store::Store> store_;
    UserDB partner_;
    qint64 next_ = 1;
    int observer_ = 0;
    std::unique_ptr<store::LiveResults<MessageDB>> live_;
    Clock::time_point told_;
    Clock::time_point reported_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    Chat small(dir, "small.s", 1000);
    Chat large(dir, "large.s", kLarge);

    // Alternate the two, best round each, so neither gets the warmer machine.
    small.update(50);
    large.update(50);
    double smallBest = 1e9;
    double largeBest = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        smallBest = std::min(smallBest, small.update(kUpdatesPerRound));
        largeBest = std::min(largeBest, large.update(kUpdatesPerRound));
    }
    if (!small.matchesAFullRead() || !large.matchesAFullRead()) {
        std::printf("a live list differs from a full read\n");
        return 1;
    }
    std::printf("live list of %d rows after one insert: %.1f us at 1 000 rows, %.1f us at 100 000\n", kWindow,
                smallBest * 1e6, largeBest * 1e6);
    // Lower is better: the large table's update over the small one's.
    std::printf("RESULT live_results_100k_vs_1k ratio=%.3f target=2 value=%.1f unit=us\n",
                largeBest / smallBest, largeBest * 1e6);
    return 0;
}
