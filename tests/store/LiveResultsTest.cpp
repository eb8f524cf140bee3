/*
 * Checks that a live list over the store follows saves exactly as a fresh query would, and that
 * the change reports it sends lead from the old rows to the new ones. The fixture seeds one chat,
 * then offers a set of requests (shapes) and a set of saves (changes) that the tests combine. Each
 * combination is compared with a full read of the same request, and the report is replayed on the
 * old ids by applyReport. Further tests use random saves, saves from a second thread and a window
 * whose query starts to fail. The last test checks the in-memory row comparison on its own.
 */
#include "platform/store/LiveResults.h"
#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "platform/log/Log.h"
#include "testmain/TestSupport.h"

#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>

using store::key;
using store::ObjectId;

namespace {

// Dates in these tests are whole seconds added to this base, so second 10 is stored as kBaseMs +
// 10000.
constexpr qint64 kBaseMs = 1'700'000'000'000;

// Texts whose order differs between UTF-8 bytes, UTF-16 units and case-blind comparison.
const QString kTexts[] = {QStringLiteral("apple"),
                          QStringLiteral("Zebra"),
                          QStringLiteral("éclair"),
                          QStringLiteral("中文"),
                          QStringLiteral("😀 grin"),
                          QStringLiteral("～ tilde"),
                          QString(),
                          QStringLiteral("apple"),
                          QStringLiteral("banana"),
                          QStringLiteral("Äpfel"),
                          QStringLiteral("zz"),
                          QStringLiteral("apples")};

// Every column of a row, to compare a live list with a fresh read value by value.
std::vector<store::Value> valuesOf(const MessageDB& m) {
    // The id is put in first by hand, so two lists with equal columns but different rows still
    // compare as different.
    std::vector<store::Value> values{store::Value(m.id)};
    for (const auto& f : MessageDB::info().fields) {
        values.push_back(f.get(m));
    }
    return values;
}

// Only a null QString becomes nil; an empty but non-null text stays a text, and the two sort
// differently.
std::optional<QString> textOrNil(const QString& text) {
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

// The ids of a fetched list or of a live window.
template <class Rows> std::vector<ObjectId> idsOf(const Rows& rows) {
    std::vector<ObjectId> ids;
    for (const auto& r : rows) {
        ids.push_back(r.id);
    }
    return ids;
}

// Applies a report to the old ids as a list view would: the kept rows keep their
// order, the moved and inserted ones go to their new places.
std::vector<ObjectId> applyReport(const std::vector<ObjectId>& before, const store::ResultChanges& report,
                                  const std::vector<ObjectId>& after) {
    // Deleted positions and the from side of a move count in the old list; inserted positions and
    // the to side count in the new one. Example: from A B C, with 0 deleted and X inserted at 1,
    // the places start as _ X _, then B and C fill the gaps to give B X C. The updated positions
    // are not needed, as they change no order.
    std::vector<std::optional<ObjectId>> rows(after.size());
    // Marks the old rows that do not simply stay: the deleted ones and the moved ones, which have
    // already been put in their new places.
    std::vector<bool> leaves(before.size(), false);
    for (int i : report.deleted) {
        // The checked at() makes a report with a position outside either list throw instead of
        // touching other memory.
        leaves.at(size_t(i)) = true;
    }
    for (const auto& [from, to] : report.moved) {
        leaves.at(size_t(from)) = true;
        rows.at(size_t(to)) = before.at(size_t(from));
    }
    for (int i : report.inserted) {
        rows.at(size_t(i)) = after.at(size_t(i));
    }
    size_t slot = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        if (leaves[i]) {
            continue;
        }
        // Skips the places already taken by moved and inserted rows, so the kept rows fill what is
        // left in their old order.
        while (slot < rows.size() && rows[slot]) {
            ++slot;
        }
        if (slot == rows.size()) {
            return {}; // more rows kept than places left
        }
        rows[slot] = before[i];
    }
    std::vector<ObjectId> ids;
    for (const auto& r : rows) {
        // A place that nothing filled becomes -1, which keeps the length and makes the gap visible
        // when the ids are compared.
        ids.push_back(r.value_or(-1));
    }
    return ids;
}

// Gives each test a fresh store file with two users. The messages come from seed(), which a test
// calls itself, and shapes() may only be called after it.
class LiveResultsTest : public ::testing::Test {
protected:
    void SetUp() override { open(); }

    // Also called in the middle of a test to start over with an empty store. It replaces alice_
    // and bob_ too, so rows read earlier belong to the previous store.
    void open() {
        dir_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir_->isValid());
        auto result = store::Store::open(dir_->filePath("live.s"), UserStore::schema());
        ASSERT_TRUE(result.store) << result.error.toStdString();
        store_ = result.store;
        alice_ = addUser("a");
        bob_ = addUser("b");
    }

    // The insert fills in the id of the local user, so the returned copy can be used for
    // references and in raw SQL.
    UserDB addUser(const QString& pin) {
        UserDB user;
        user.pin = pin;
        user.nick = pin;
        EXPECT_TRUE(store_->write([&](store::WriteContext& w) { w.insert(user); }));
        return user;
    }

    // Builds a row without saving it. A missing second leaves the date nil, and a null text
    // becomes "m" and the number, such as m50; a nil text has to be set by the caller afterwards.
    static MessageDB message(const UserDB& owner, qint64 mid, std::optional<qint64> second, bool shown = true,
                             const QString& text = QString()) {
        MessageDB m;
        m.msgIdLL = mid;
        if (second) {
            m.msgDate = QDateTime::fromMSecsSinceEpoch(kBaseMs + *second * 1000);
        }
        m.msgContent = text.isNull() ? QStringLiteral("m%1").arg(mid) : text;
        m.showOwner = store::refTo(owner);
        m.sender = store::refTo(owner);
        m.showMsg = shown;
        m.msgReady = true;
        return m;
    }

    // Alice's chat: rows 1 to 12 ten seconds apart with the texts of kTexts (nil for the
    // null one), and a hidden row between 11 and 12; two rows of Bob's.
    void seed() {
        ASSERT_TRUE(store_->write([&](store::WriteContext& w) {
            for (qint64 mid = 1; mid <= 12; ++mid) {
                MessageDB m = message(alice_, mid, mid * 10);
                // Row mid takes text mid - 1, so rows 1 and 8 are both "apple" and row 7 has no
                // text.
                m.msgContent = textOrNil(kTexts[mid - 1]);
                w.insert(m);
            }
            MessageDB hidden = message(alice_, 50, 115, false);
            w.insert(hidden);
            // Bob's rows reuse the numbers 1 and 2, and his second one is newer than all of
            // Alice's. A window that lost its owner condition would show it at the top.
            MessageDB other1 = message(bob_, 1, 5);
            MessageDB other2 = message(bob_, 2, 500);
            w.insert(other1);
            w.insert(other2);
        }));
    }

    // Looks only among Alice's rows, because Bob's share some numbers. The caller passes the
    // context: a change hands over its own write context, which matters when the changes run on
    // another thread than the main one. A missing row fails the test and yields an empty message.
    MessageDB row(const store::Context& context, qint64 mid) const {
        auto found = context.first<MessageDB>(key(&MessageDB::showOwner) == store::refTo(alice_) &&
                                              key(&MessageDB::msgIdLL) == mid);
        EXPECT_TRUE(found) << mid;
        return found.value_or(MessageDB());
    }

    // The list as a full read of the same request gives it; without sorts the list goes by id.
    std::vector<MessageDB> fullRead(const store::Fetch<MessageDB>& request) const {
        // A copy is changed, so the request of the live list keeps its empty sorts while the
        // filter, limit and starting row stay the same.
        store::Fetch<MessageDB> read = request;
        if (read.sorts.empty()) {
            read.sorts = {store::Sort{"id", true}};
        }
        return store_->main().fetch(read);
    }

    // The list holds what a full read holds, field by field, and its reports took the
    // old list to the new one.
    void expectFollows(const store::LiveResults<MessageDB>& live, const std::vector<ObjectId>& before,
                       const std::vector<store::ResultChanges>& reports) {
        const std::vector<MessageDB> expected = fullRead(live.request());
        // Stops here when the ids differ, since the loop below uses one index for both lists.
        ASSERT_EQ(idsOf(live.objects()), idsOf(expected));
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(valuesOf(live.objects()[i]), valuesOf(expected[i])) << "row " << i;
        }
        const std::vector<ObjectId> after = idsOf(expected);
        // One save may bring at most one report, however many changes it holds. No report is
        // accepted only when the ids stayed the same, and a report that was sent must not be
        // empty.
        ASSERT_LE(reports.size(), 1u);
        if (reports.empty()) {
            EXPECT_EQ(before, after);
        } else {
            EXPECT_FALSE(reports[0].isEmpty());
            EXPECT_EQ(applyReport(before, reports[0], after), after);
        }
    }

    // A named request. It is a function, so a test builds the request when it creates the list,
    // and the name appears in failure traces.
    struct Shape {
        const char* name;
        std::function<store::Fetch<MessageDB>()> request;
    };

    // A named save. The thread test picks changes by these names, so renaming one means renaming
    // it there as well.
    struct Change {
        const char* name;
        std::function<void(store::WriteContext&)> apply;
    };

    static QDateTime at(qint64 second) { return QDateTime::fromMSecsSinceEpoch(kBaseMs + second * 1000); }

    // Read after seed(): the keyset page starts after a seeded row.
    std::vector<Shape> shapes() {
        // Newest date first, then the higher number. Rows that tie on both are ordered by id.
        const auto newestFirst =
            std::vector<store::Sort>{store::desc(&MessageDB::msgDate), store::desc(&MessageDB::msgIdLL)};
        auto shown = [this] {
            return key(&MessageDB::showOwner) == store::refTo(alice_) && key(&MessageDB::showMsg) == true;
        };
        // Row 10 is the third newest visible row after 12 and 11. It is copied into the request,
        // so the page keeps starting at its original date and number even after a change moves or
        // deletes row 10.
        const MessageDB thirdNewest = row(store_->main(), 10);
        // The first shape is also taken by its index in another test, so it has to stay first.
        return {
            {"the five newest",
             [=] {
                 // After seed() this holds rows 12, 11, 10, 9 and 8; the hidden row at second 115
                 // is left out.
                 return store::Fetch<MessageDB>{shown(), newestFirst, 5, {}};
             }},
            {"a page of four after the third newest",
             [=] {
                 // Holds rows 9, 8, 7 and 6 after seed(): the starting row itself is not part of
                 // the page.
                 return store::Fetch<MessageDB>{shown(), newestFirst, 4, thirdNewest};
             }},
            {"the whole chat",
             [=] {
                 // A limit of 0 means no limit.
                 return store::Fetch<MessageDB>{shown(), newestFirst, 0, {}};
             }},
            {"the five newest by the partner's pin",
             [=] {
                 // The filter reaches through the owner to the user's pin, so this list can change
                 // when a user is saved and no message is.
                 return store::Fetch<MessageDB>{key(&MessageDB::showOwner, &UserDB::pin) ==
                                                        QStringLiteral("a") &&
                                                    key(&MessageDB::showMsg) == true,
                                                newestFirst,
                                                5,
                                                {}};
             }},
            {"six by text",
             [=, this] {
                 // Has no visibility condition and only one sort, so equal texts fall back to the
                 // id. After seed() it holds rows 7, 2, 1, 8, 12 and 9: nil first, then Zebra, the
                 // two apples, apples and banana. The hidden row's m50 comes right after the
                 // window.
                 return store::Fetch<MessageDB>{key(&MessageDB::showOwner) == store::refTo(alice_),
                                                {store::asc(&MessageDB::msgContent)},
                                                6,
                                                {}};
             }},
            {"seven by id, no sorts",
             [=] {
                 return store::Fetch<MessageDB>{shown(), {}, 7, {}};
             }},
        };
    }

    // Each change is written for a freshly seeded store, where rows 1 to 12 lie at seconds 10 to
    // 120. The numbers used for new rows start at 100, apart from the deliberate ties on 0.
    std::vector<Change> changes() {
        // The returned save copies its arguments, because it runs long after this function has
        // returned.
        auto insert = [this](qint64 mid, std::optional<qint64> second, bool shown = true,
                             const QString& text = QString()) {
            return [=, this](store::WriteContext& w) {
                MessageDB m = message(alice_, mid, second, shown, text);
                w.insert(m);
            };
        };
        auto update = [this](qint64 mid, std::function<void(MessageDB&)> edit) {
            return [=, this](store::WriteContext& w) {
                // The row is read when the save runs, not when the list of changes is built, so it
                // carries what earlier saves or steps left in it.
                MessageDB m = row(w, mid);
                edit(m);
                w.update(m);
            };
        };
        auto remove = [this](qint64 mid) {
            return [=, this](store::WriteContext& w) { w.remove(row(w, mid)); };
        };
        return {
            {"insert the newest", insert(100, 1000)},
            {"insert the oldest", insert(101, 1)},
            {"insert between the window's rows", insert(102, 105, true, QStringLiteral("b"))},
            {"insert a hidden row", insert(103, 1000, false)},
            {"insert for another partner",
             [this](store::WriteContext& w) {
                 // Newer than all other rows but in Bob's chat, so no list of Alice's may take it
                 // in.
                 MessageDB m = message(bob_, 104, 1000);
                 w.insert(m);
             }},
            {"insert a row without a date", insert(105, std::nullopt)},
            {"insert two rows tied on date and number",
             [=](store::WriteContext& w) {
                 // Both rows share date, number and text, so only their ids can order them. They
                 // also have the date of row 10, which stays ahead of them by its higher number.
                 insert(0, 100, true, QStringLiteral("apple"))(w);
                 insert(0, 100, true, QStringLiteral("apple"))(w);
             }},
            {"update a row in place", update(11, [](MessageDB& m) { m.readed = true; })},
            {"update moves a row within", update(9, [](MessageDB& m) { m.msgDate = at(1000); })},
            {"update moves a row out", update(12, [](MessageDB& m) { m.msgDate = at(1); })},
            {"update moves a row just beyond the window",
             update(10, [](MessageDB& m) { m.msgDate = at(75); })},
            {"update moves a row in", update(2, [](MessageDB& m) { m.msgDate = at(1000); })},
            {"update hides a row", update(11, [](MessageDB& m) { m.showMsg = false; })},
            {"update shows a hidden row", update(50, [](MessageDB& m) { m.showMsg = true; })},
            {"update changes a text",
             update(3, [](MessageDB& m) { m.msgContent = QStringLiteral("Apple"); })},
            {"update clears a date", update(11, [](MessageDB& m) { m.msgDate = std::nullopt; })},
            {"delete a row inside", remove(11)},
            {"delete the last row of the window", remove(8)},
            {"delete a row outside", remove(1)},
            {"one save with several changes",
             [=](store::WriteContext& w) {
                 // Turns the five newest from 12, 11, 10, 9, 8 into 106, 11, 107, 9, 8: row 106
                 // enters at the top, 107 at second 95 takes the place of the deleted 10, and 12
                 // drops out to second 2.
                 insert(106, 1000)(w);
                 insert(107, 95)(w);
                 remove(10)(w);
                 update(12, [](MessageDB& m) { m.msgDate = at(2); })(w);
                 update(3, [](MessageDB& m) { m.msgContent = QStringLiteral("Zz"); })(w);
             }},
            {"delete every row",
             [this](store::WriteContext& w) {
                 (void)w.removeWhere<MessageDB>(key(&MessageDB::showOwner) == store::refTo(alice_));
             }},
            {"insert more rows than the window holds",
             [=](store::WriteContext& w) {
                 for (qint64 i = 0; i < 100; ++i) {
                     // The remainder is taken before the 50 is added, so the dates fall between
                     // seconds 50 and 249 and jump about: i = 28 gives 246 and i = 29 gives 53.
                     // Some land among the seeded rows, others above them.
                     insert(200 + i, 50 + i * 7 % 200)(w);
                 }
             }},
            {"rename the partner",
             [this](store::WriteContext& w) {
                 // Works on a copy, so alice_ keeps the pin she was created with.
                 UserDB renamed = alice_;
                 // The list that filters on the pin "a" must become empty although no message was
                 // touched, while the lists that filter on the reference keep their rows.
                 w.set(renamed, &UserDB::pin, std::optional<QString>(QStringLiteral("z")));
             }},
            {"rename another user",
             [this](store::WriteContext& w) {
                 // No shape filters or sorts by a nick, so all the windows should keep their rows.
                 UserDB renamed = bob_;
                 w.set(renamed, &UserDB::nick, std::optional<QString>(QStringLiteral("bobby")));
             }},
        };
    }

    // Declared before store_, so when the fixture is destroyed the store is released first and its
    // folder is deleted after it.
    std::unique_ptr<QTemporaryDir> dir_;
    std::shared_ptr<store::Store> store_;
    UserDB alice_;
    UserDB bob_;
};

TEST_F(LiveResultsTest, EveryChangeLeavesTheWindowAsAFullReadWouldWithAReportThatLeadsThere) {
    seed();
    const size_t changeCount = changes().size();
    for (size_t c = 0; c < changeCount; ++c) {
        // Each change starts from its own store, so its result does not depend on the changes
        // tried before it.
        open();
        seed();
        const Change change = changes()[c];
        SCOPED_TRACE(change.name);
        const auto all = shapes();
        // These lists live for one round only and are destroyed before the next open() replaces
        // the store.
        std::vector<std::unique_ptr<store::LiveResults<MessageDB>>> lives;
        std::vector<std::vector<ObjectId>> before;
        // Sized before the callbacks are set, as each of them writes into its own entry by index.
        std::vector<std::vector<store::ResultChanges>> reports(all.size());
        for (size_t i = 0; i < all.size(); ++i) {
            lives.push_back(std::make_unique<store::LiveResults<MessageDB>>(store_, all[i].request()));
            before.push_back(idsOf(lives.back()->objects()));
            // The first contents must already be right, or a later mismatch would be blamed on the
            // change.
            ASSERT_EQ(before.back(), idsOf(fullRead(lives.back()->request()))) << all[i].name;
            lives.back()->setOnChange(
                [&reports, i](const store::ResultChanges& r) { reports[i].push_back(r); });
        }

        // The reports are checked straight after this call, so a save made on the main thread has
        // to deliver them before write returns.
        ASSERT_TRUE(store_->write(change.apply));
        for (size_t i = 0; i < all.size(); ++i) {
            SCOPED_TRACE(all[i].name);
            expectFollows(*lives[i], before[i], reports[i]);
        }
    }
}

TEST_F(LiveResultsTest, AnUpdateThatKeepsARowInPlaceIsReportedAsUpdatedAtItsPlace) {
    seed();
    // Holds rows 12, 11, 10, 9 and 8, so row 11 sits at position 1.
    store::LiveResults<MessageDB> live(store_, shapes()[0].request());
    std::vector<store::ResultChanges> reports;
    live.setOnChange([&](const store::ResultChanges& r) { reports.push_back(r); });
    ASSERT_TRUE(store_->write([&](store::WriteContext& w) {
        MessageDB m = row(w, 11);
        w.set(m, &MessageDB::readed, std::optional<bool>(true));
    }));
    ASSERT_EQ(reports.size(), 1u);
    // Changing a column that is neither filtered nor sorted on must not show up as a delete and an
    // insert, or as a move.
    EXPECT_EQ(reports[0].updated, (std::vector<int>{1}));
    EXPECT_TRUE(reports[0].inserted.empty() && reports[0].deleted.empty() && reports[0].moved.empty());
    EXPECT_EQ(live.objects()[1].readed, std::optional<bool>(true));

    // A save that changes nothing the window shows reports nothing.
    ASSERT_TRUE(store_->write([&](store::WriteContext& w) { w.remove(row(w, 1)); }));
    EXPECT_EQ(reports.size(), 1u);
}

// Random saves with ties, nil dates and texts of every kind, each checked against a
// full read: the order the list keeps in memory must be the one SQLite reads.
TEST_F(LiveResultsTest, ManyRandomSavesKeepEveryShapeOfWindowEqualToAFullRead) {
    seed();
    std::vector<std::unique_ptr<store::LiveResults<MessageDB>>> lives;
    std::vector<std::vector<ObjectId>> before;
    std::vector<std::vector<store::ResultChanges>> reports;
    const auto all = shapes();
    reports.resize(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        lives.push_back(std::make_unique<store::LiveResults<MessageDB>>(store_, all[i].request()));
        lives.back()->setOnChange([&reports, i](const store::ResultChanges& r) { reports[i].push_back(r); });
    }
    // A fixed seed makes the same build repeat the same saves, so a failing save number can be run
    // again.
    std::mt19937 random(20261213);
    // Gives 0 to n - 1; n must be above zero, which is why an empty chat is caught before a row is
    // picked.
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    qint64 nextMid = 1000;
    for (int save = 0; save < 200; ++save) {
        SCOPED_TRACE("save " + std::to_string(save));
        // The lists live through all 200 saves, so the old ids and the collected reports are taken
        // afresh for each save.
        before.clear();
        for (auto& live : lives) {
            before.push_back(idsOf(live->objects()));
        }
        for (auto& r : reports) {
            r.clear();
        }
        ASSERT_TRUE(store_->write([&](store::WriteContext& w) {
            // Read once per save, so a later step can pick a row that an earlier step of the same
            // save has already changed or removed.
            const auto rows = w.fetch<MessageDB>(key(&MessageDB::showOwner) == store::refTo(alice_));
            const int steps = 1 + pick(3);
            for (int step = 0; step < steps; ++step) {
                // 0 inserts, 1 updates and 2 deletes; with no rows left to pick from, only an
                // insert is possible.
                const int what = rows.empty() ? 0 : pick(3);
                // Few distinct dates and numbers, so ties are common.
                const std::optional<qint64> second =
                    pick(8) == 0 ? std::nullopt : std::optional<qint64>(pick(12) * 10);
                if (what == 0) {
                    // About one new row in four gets the number 0, so rows can tie on date and
                    // number at once; the others count up from 1000, clear of the seeded numbers.
                    MessageDB m = message(alice_, pick(4) == 0 ? 0 : nextMid++, second, pick(5) != 0);
                    m.msgContent = textOrNil(kTexts[pick(12)]);
                    w.insert(m);
                } else if (what == 1) {
                    MessageDB m = rows[size_t(pick(int(rows.size())))];
                    switch (pick(3)) {
                    case 0:
                        m.msgDate = second ? std::optional<QDateTime>(
                                                 QDateTime::fromMSecsSinceEpoch(kBaseMs + *second * 1000))
                                           : std::nullopt;
                        break;
                    case 1:
                        // A nil flag counts as hidden and becomes visible.
                        m.showMsg = !m.showMsg.value_or(false);
                        break;
                    default:
                        m.msgContent = textOrNil(kTexts[pick(12)]);
                    }
                    w.update(m);
                } else {
                    w.remove(rows[size_t(pick(int(rows.size())))]);
                }
            }
        }));
        for (size_t i = 0; i < lives.size(); ++i) {
            SCOPED_TRACE(all[i].name);
            expectFollows(*lives[i], before[i], reports[i]);
            // An ASSERT inside expectFollows only leaves that function, so the test has to stop
            // itself; otherwise the remaining saves would add failures that follow from the first.
            if (HasFailure()) {
                return;
            }
        }
    }
}

// Saves from another thread all commit before the main thread hears of the first:
// each report then meets a store already further on, and the list must still end
// where a full read ends.
TEST_F(LiveResultsTest, SavesCommittedBeforeTheirReportsArriveStillEndAsAFullRead) {
    seed();
    const auto all = shapes();
    std::vector<std::unique_ptr<store::LiveResults<MessageDB>>> lives;
    std::vector<std::vector<ObjectId>> shown;
    for (size_t i = 0; i < all.size(); ++i) {
        lives.push_back(std::make_unique<store::LiveResults<MessageDB>>(store_, all[i].request()));
        // Starts as the list at creation and is then moved on only by reports, so it stands for
        // what a list view would be showing.
        shown.push_back(idsOf(lives.back()->objects()));
        // Every report on the way takes the list shown so far to the list as it is.
        lives.back()->setOnChange([&, i](const store::ResultChanges& r) {
            // The list must already hold its new rows when the callback runs, as a view would read
            // them from there.
            const std::vector<ObjectId> now = idsOf(lives[i]->objects());
            // A row brought in twice, once by a report and once by a read that was already ahead
            // of it, would make the set smaller than the list.
            EXPECT_EQ(std::set<ObjectId>(now.begin(), now.end()).size(), now.size()) << all[i].name;
            shown[i] = applyReport(shown[i], r, now);
            EXPECT_EQ(shown[i], now) << all[i].name;
        });
    }
    const auto allChanges = changes();
    // A plain thread, joined: ThreadSanitizer sees that join, which QThread::wait() does inside Qt, out of
    // its sight.
    std::thread writer([&] {
        // In an order where later saves change rows the earlier ones keep, bring in or move.
        for (const char* name :
             {"delete a row inside", "update moves a row just beyond the window",
              "delete the last row of the window", "insert the newest", "update moves a row in",
              "update moves a row within", "insert between the window's rows", "update moves a row out",
              "update shows a hidden row"}) {
            // A name that matches no change fails the test instead of quietly dropping a save from
            // the sequence.
            bool found = false;
            for (const auto& change : allChanges) {
                if (std::string(change.name) == name) {
                    found = true;
                    EXPECT_TRUE(store_->write(change.apply)) << name;
                }
            }
            EXPECT_TRUE(found) << name;
        }
    });
    // The main thread waits here without running its queue, so no report is handled before the
    // last save is in. The first report, for the deleted row 11, therefore meets a store where row
    // 8 is gone as well, though that save alone would have kept it in the window.
    writer.join();
    // The reports of every save are on the main queue by now, ahead of this.
    ASSERT_TRUE(testsupport::runOnMainQueue([] {}));
    for (size_t i = 0; i < lives.size(); ++i) {
        SCOPED_TRACE(all[i].name);
        // The list itself must match the store, and the replayed reports must have arrived at the
        // same rows.
        EXPECT_EQ(idsOf(lives[i]->objects()), idsOf(fullRead(lives[i]->request())));
        EXPECT_EQ(shown[i], idsOf(lives[i]->objects()));
    }
}

TEST_F(LiveResultsTest, AWindowThatCannotBeReadAgainStaysAsItWasAndTheFailureIsLogged) {
    seed();
    {
        // The extra table is made through a separate connection, which is closed again at the end
        // of the block. The store's schema does not know the table.
        SQLite::Database db(dir_->filePath("live.s").toStdString(), SQLite::OPEN_READWRITE);
        db.exec("CREATE TABLE Chosen (id INTEGER PRIMARY KEY)");
        db.exec("INSERT INTO Chosen (id) VALUES (" + std::to_string(alice_.id) + ")");
    }
    // A condition written as plain SQL, so the query depends on a table that can be taken away
    // later.
    const store::Predicate chosen("showOwner IN (SELECT id FROM Chosen)", {});
    store::LiveResults<MessageDB> live(
        store_, store::Fetch<MessageDB>{chosen, {store::desc(&MessageDB::msgDate)}, 5, std::nullopt});
    const std::vector<ObjectId> before = idsOf(live.objects());
    ASSERT_EQ(before.size(), 5u);
    int reports = 0;
    live.setOnChange([&](const store::ResultChanges&) { ++reports; });
    {
        SQLite::Database db(dir_->filePath("live.s").toStdString(), SQLite::OPEN_READWRITE);
        // From here on the window's query fails, while saving messages still works.
        db.exec("DROP TABLE Chosen");
    }
    QStringList lines;
    // Keeps only the lines about live lists, so other logging does not disturb the count below.
    Log::setSink([&](const QString& line) {
        if (line.contains(QStringLiteral("live list"))) {
            lines << line;
        }
    });
    ASSERT_TRUE(store_->write([&](store::WriteContext& w) {
        // Newer than all the seeded rows, so it would enter the window at the top if the query
        // still worked.
        MessageDB m = message(alice_, 100, 1000);
        w.insert(m);
    }));
    // The sink refers to the local list of lines, so it is removed before that goes out of scope.
    Log::setSink({});
    // A failed read leaves the old rows in place, sends no report and does not make the save
    // itself fail.
    EXPECT_EQ(idsOf(live.objects()), before);
    EXPECT_EQ(reports, 0);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("MessageDB"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("no such table"))) << lines[0].toStdString();
}

TEST(StoreOrder, RowsCompareAsSQLiteSortsThem) {
    using store::Value;
    const std::vector<store::Sort> asc{{"c", true}};
    const std::vector<store::Sort> desc{{"c", false}};
    struct Case {
        Value a;
        Value b;
        int ascending; // a against b in ascending order, same id broken by ids 1 and 2
    };
    // Nil sorts before numbers and numbers before text, even a huge number before an empty text.
    // The large integer is one above the double beside it and would round to the same value as a
    // double, so the two have to be compared exactly. Texts compare by their UTF-8 bytes, which
    // puts Z before a and é after z.
    const Case cases[] = {
        {Value(), Value(qint64(-5)), -1},
        {Value(), Value(QString()), -1},
        {Value(qint64(3)), Value(2.5), 1},
        {Value(qint64(9'007'199'254'740'993)), Value(9'007'199'254'740'992.0), 1},
        {Value(1e300), Value(QStringLiteral("")), -1},
        {Value(QStringLiteral("Z")), Value(QStringLiteral("a")), -1},
        {Value(QStringLiteral("a")), Value(QStringLiteral("ab")), -1},
        {Value(QStringLiteral("\U0001F600")), Value(QStringLiteral("\uFF5E")), 1}, // UTF-8, not UTF-16
        {Value(QStringLiteral("é")), Value(QStringLiteral("z")), 1},
        {Value(qint64(4)), Value(qint64(4)), -1}, // tie: id 1 before id 2
        {Value(), Value(), -1},
    };
    for (const auto& c : cases) {
        const int up = store::compareInOrder({c.a}, 1, {c.b}, 2, asc);
        // Descending order turns the ties round as well: with equal values, id 1 comes before id 2
        // going up and after it going down.
        const int down = store::compareInOrder({c.a}, 1, {c.b}, 2, desc);
        // Only the sign of the result matters, not its size.
        EXPECT_EQ(up < 0 ? -1 : 1, c.ascending) << &c - cases;
        EXPECT_EQ(down < 0 ? -1 : 1, -c.ascending) << &c - cases;
    }
    // Zero comes back when the values and the id are both the same, which means one and the same
    // row.
    EXPECT_EQ(store::compareInOrder({Value(qint64(1))}, 7, {Value(qint64(1))}, 7, asc), 0);
}

} // namespace
