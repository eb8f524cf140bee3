#include "platform/ui/TableView.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/log/Log.h"
#include "platform/ui/Window.h"

#include "../testmain/TestSupport.h"
#include "Person.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

using testsupport::Person;

// Rows named by ids, in sections; each row's height follows from its id so that
// a row keeps its height wherever it moves.
class Numbers : public TableViewDataSource, public TableViewDelegate {
public:
    QList<QList<int>> sections;
    QStringList titles;
    int heightCalls = 0;
    int cellCalls = 0;
    // The ids of the rows tapped, in order.
    QList<int> tapped;

    static int heightOf(int id) { return 40 + (id % 4) * 6; }
    static QString textOf(int id) { return QStringLiteral("Row %1").arg(id); }

    int numberOfSectionsInTableView(TableView*) override { return static_cast<int>(sections.size()); }
    int numberOfRowsInSection(TableView*, int section) override {
        return static_cast<int>(sections[section].size());
    }
    TableViewCell* cellForRowAtIndexPath(TableView* tv, const IndexPath& ip) override {
        ++cellCalls;
        TableViewCell* cell = tv->dequeueReusableCellWithIdentifier("cell");
        cell->textLabel()->setText(textOf(sections[ip.section][ip.row]));
        return cell;
    }
    QString titleForHeaderInSection(TableView*, int section) override { return titles.value(section); }
    QList<TableRowAction> editActionsForRowAtIndexPath(TableView*, const IndexPath&) override {
        return {{QStringLiteral("删除"), Qt::red, nullptr}};
    }
    int heightForRowAtIndexPath(TableView*, const IndexPath& ip) override {
        ++heightCalls;
        return heightOf(sections[ip.section][ip.row]);
    }
    void didSelectRowAtIndexPath(TableView*, const IndexPath& ip) override {
        tapped.append(sections[ip.section][ip.row]);
    }
};

// A cell that counts how often the table hands it out again.
class CountingCell : public TableViewCell {
public:
    CountingCell() : TableViewCell("cell") {}
    void prepareForReuse() override { ++reuses; }
    int reuses = 0;
};

class TableViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setInstance(&clock);
        Log::setSink([this](const QString& line) { logLines.append(line); });
        window = std::make_unique<Window>();
        window->show();
        table = new TableView(window.get());
        table->setGeometry(window->rect());
        table->registerCell("cell", [this] {
            auto* cell = new CountingCell;
            made.push_back(cell);
            return cell;
        });
        table->setDataSource(&numbers);
        table->setDelegate(&numbers);
    }
    void TearDown() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Log::setSink({});
        Clock::setInstance(nullptr);
    }

    // One section of rows with ids from..from+count-1.
    void fill(int count, int from = 0) {
        QList<int> ids;
        ids.reserve(count);
        for (int i = 0; i < count; ++i) {
            ids.append(from + i);
        }
        numbers.sections = {ids};
    }
    // A table loads when first shown; a shown one reloads.
    void showTable() {
        if (table->isVisible()) {
            table->reloadData();
        } else {
            table->show();
        }
    }
    int viewHeight() const { return table->viewport()->height(); }
    int offset() const { return table->verticalScrollBar()->value(); }
    // Cells for the rows in view and the margin above and below, with the
    // shortest rows (and one more cut at each end).
    int cellBound() const { return (viewHeight() + 2 * TableView::kCellMargin) / Numbers::heightOf(0) + 2; }
    int shownCells() const {
        int shown = 0;
        for (TableViewCell* cell : table->widget()->findChildren<TableViewCell*>()) {
            shown += cell->isVisible() ? 1 : 0;
        }
        return shown;
    }
    // The id shown by the first visible row and how far its top is below the view's top.
    std::pair<int, int> firstVisible() const {
        const QList<IndexPath> rows = table->indexPathsForVisibleRows();
        if (rows.isEmpty()) {
            return {-1, 0};
        }
        const IndexPath first = rows.first();
        return {numbers.sections[first.section][first.row],
                table->rectForRowAtIndexPath(first).top() - offset()};
    }
    // Every visible cell shows its own row and sits where its row is, and every cell widget that shows
    // on the list is a row's.
    void expectVisibleCellsShowTheirRows() const {
        for (TableViewCell* cell :
             table->widget()->findChildren<TableViewCell*>(Qt::FindDirectChildrenOnly)) {
            EXPECT_TRUE(!cell->isVisible() || table->indexPathForCell(cell).isValid())
                << "a cell of no row shows at y=" << cell->geometry().y();
        }
        for (TableViewCell* cell : table->visibleCells()) {
            const IndexPath ip = table->indexPathForCell(cell);
            ASSERT_TRUE(ip.isValid());
            EXPECT_EQ(cell->textLabel()->text(), Numbers::textOf(numbers.sections[ip.section][ip.row]));
            EXPECT_EQ(cell->geometry(), table->rectForRowAtIndexPath(ip));
            EXPECT_TRUE(cell->isVisible());
        }
    }

    ManualClock clock;
    std::unique_ptr<Window> window;
    TableView* table = nullptr;
    Numbers numbers;
    std::vector<CountingCell*> made;
    QStringList logLines;
};

TEST_F(TableViewTest, FiftyThousandRowsScrollWithAScreenfulOfReusedCells) {
    fill(50000);
    showTable();
    EXPECT_EQ(numbers.heightCalls, 50000) << "one height per row";
    EXPECT_LE(static_cast<int>(made.size()), cellBound());
    EXPECT_LE(shownCells(), cellBound());
    expectVisibleCellsShowTheirRows();
    ASSERT_NE(table->cellForRowAtIndexPath({0, 0}), nullptr);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 40000}), nullptr) << "no cell for a row out of view";

    // Top to bottom one screen at a time: every row shows up with its own text.
    std::vector<bool> seen(50000, false);
    const int step = viewHeight();
    for (int value = 0;; value += step) {
        table->verticalScrollBar()->setValue(value);
        for (TableViewCell* cell : table->visibleCells()) {
            const IndexPath ip = table->indexPathForCell(cell);
            ASSERT_EQ(cell->textLabel()->text(), Numbers::textOf(ip.row)) << "row " << ip.row;
            seen[ip.row] = true;
        }
        ASSERT_LE(shownCells(), cellBound()) << "at offset " << offset();
        if (value >= table->verticalScrollBar()->maximum()) {
            break;
        }
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0);
    EXPECT_EQ(numbers.heightCalls, 50000) << "scrolling asks no height again";
    EXPECT_LE(static_cast<int>(made.size()), cellBound()) << "rows coming in take the cells of rows gone out";
    int reuses = 0;
    for (CountingCell* cell : made) {
        reuses += cell->reuses;
    }
    EXPECT_GT(reuses, 49000);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);
    expectVisibleCellsShowTheirRows();
    EXPECT_EQ(table->indexPathsForVisibleRows().last(), (IndexPath{0, 49999}));
}

TEST_F(TableViewTest, ScrollToRowPutsItAtTheTopOrTheBottomOfTheView) {
    fill(50000);
    showTable();
    table->scrollToRowAtIndexPath({0, 49999}, TableView::ScrollPosition::Bottom);
    const QRect last = table->rectForRowAtIndexPath({0, 49999});
    EXPECT_EQ(last.bottom() + 1, offset() + viewHeight());
    EXPECT_EQ(table->indexPathsForVisibleRows().last(), (IndexPath{0, 49999}));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 49999})->textLabel()->text(), Numbers::textOf(49999));

    table->scrollToRowAtIndexPath({0, 25000}, TableView::ScrollPosition::Top);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 25000}).top(), offset());
    EXPECT_EQ(table->indexPathsForVisibleRows().first(), (IndexPath{0, 25000}));
    expectVisibleCellsShowTheirRows();

    table->scrollToRowAtIndexPath({0, 50000}, TableView::ScrollPosition::Top);
    table->scrollToRowAtIndexPath({3, 0}, TableView::ScrollPosition::Top);
    EXPECT_EQ(table->indexPathsForVisibleRows().first(), (IndexPath{0, 25000})) << "no row, no jump";
}

// With an estimate a load asks only the rows it shows; rows are measured as they come into view, the
// sums follow, and what the user looks at does not jump while rows above it are measured.
TEST_F(TableViewTest, EstimatedRowsAreMeasuredAsTheyComeIntoViewAndTheViewStaysPut) {
    fill(50000);
    table->setEstimatedRowHeight(100); // the rows are 40 to 58 high: far off
    showTable();
    EXPECT_LE(numbers.heightCalls, cellBound()) << "a load asks only the rows in view and the margin";
    const auto expectExactInView = [&] {
        expectVisibleCellsShowTheirRows();
        for (const IndexPath& ip : table->indexPathsForVisibleRows()) {
            EXPECT_EQ(table->rectForRowAtIndexPath(ip).height(), Numbers::heightOf(ip.row))
                << "row " << ip.row;
        }
    };
    expectExactInView();

    // A jump to the end lands exactly, and only the rows it shows are measured.
    table->scrollToRowAtIndexPath({0, 49999}, TableView::ScrollPosition::Bottom);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 49999}).bottom() + 1, offset() + viewHeight());
    EXPECT_EQ(table->indexPathsForVisibleRows().last(), (IndexPath{0, 49999}));
    expectExactInView();
    EXPECT_LE(numbers.heightCalls, 3 * cellBound());

    // Scrolling up in small steps: rows above come in at their own heights, and the rows in view move by
    // the step exactly.
    for (int step = 0; step < 60; ++step) {
        const auto [id, y] = firstVisible();
        table->verticalScrollBar()->setValue(offset() - 25);
        const QRect moved = table->rectForRowAtIndexPath({0, id});
        ASSERT_EQ(moved.top() - offset(), y + 25) << "step " << step;
        expectExactInView();
    }

    // The running sums follow every measured row: the rows lie end to end, the content ends after the last.
    for (int row = 1; row < 50000; ++row) {
        ASSERT_EQ(table->rectForRowAtIndexPath({0, row}).top(),
                  table->rectForRowAtIndexPath({0, row - 1}).bottom() + 1);
    }
    EXPECT_EQ(table->verticalScrollBar()->maximum() + viewHeight(),
              table->rectForRowAtIndexPath({0, 49999}).bottom() + 1);

    table->scrollToRowAtIndexPath({0, 25000}, TableView::ScrollPosition::Top);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 25000}).top(), offset());
    EXPECT_EQ(table->indexPathsForVisibleRows().first(), (IndexPath{0, 25000}));
    expectExactInView();
    EXPECT_LT(numbers.heightCalls, 1000) << "rows never in view are never asked";

    // A reload forgets the measures and keeps the row at the top of the view where it is.
    const auto before = firstVisible();
    const int asked = numbers.heightCalls;
    table->reloadData();
    EXPECT_EQ(firstVisible(), before);
    EXPECT_LE(numbers.heightCalls - asked, cellBound());
    expectExactInView();
}

// Estimates across sections: a header sits on its first row once the rows above it are measured, a turn
// of the wheel moves what the user reads by exactly its step while rows coming in are measured, and older
// rows paged in above come in estimated without moving the view.
TEST_F(TableViewTest, EstimatedRowsInSectionsKeepHeadersOnTheirRowsAndTheWheelStepsExactly) {
    numbers.sections.clear();
    for (int s = 0; s < 200; ++s) {
        QList<int> ids;
        for (int r = 0; r < 50; ++r) {
            ids.append(s * 100 + r);
        }
        numbers.sections.append(ids);
        numbers.titles.append(QStringLiteral("S%1").arg(s));
    }
    table->setEstimatedRowHeight(90); // rows are 40 to 58 high
    showTable();
    const auto expectHeadersOnTheirRows = [&] {
        for (int s = 0; s < table->numberOfSections(); ++s) {
            QWidget* header = table->headerViewForSection(s);
            if (!header) {
                continue;
            }
            EXPECT_EQ(header->geometry(), table->rectForHeaderInSection(s)) << "section " << s;
            EXPECT_EQ(header->geometry().bottom() + 1, table->rectForRowAtIndexPath({s, 0}).top())
                << "section " << s;
            if (s > 0) {
                const int lastAbove = table->numberOfRowsInSection(s - 1) - 1;
                EXPECT_EQ(table->rectForRowAtIndexPath({s - 1, lastAbove}).bottom() + 1,
                          header->geometry().top())
                    << "section " << s;
            }
        }
    };
    table->scrollToRowAtIndexPath({100, 0}, TableView::ScrollPosition::Top);
    EXPECT_EQ(table->indexPathsForVisibleRows().first(), (IndexPath{100, 0}));
    expectHeadersOnTheirRows();
    expectVisibleCellsShowTheirRows();

    // The wheel, down past several sections and back up past the place the jump landed.
    QWidget* viewport = table->viewport();
    const QPoint at = viewport->rect().center();
    const int step = QApplication::wheelScrollLines() * table->verticalScrollBar()->singleStep();
    ASSERT_GT(step, 0);
    for (const auto& [direction, turns] : {std::pair(-1, 80), std::pair(1, 160)}) {
        for (int turn = 0; turn < turns; ++turn) {
            const auto [id, y] = firstVisible();
            const int section = id / 100;
            const int row = numbers.sections[section].indexOf(id);
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120 * direction),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
            ASSERT_EQ(table->rectForRowAtIndexPath({section, row}).top() - offset(), y + direction * step)
                << "turn " << turn << " direction " << direction;
            expectHeadersOnTheirRows();
            expectVisibleCellsShowTheirRows();
            for (const IndexPath& ip : table->indexPathsForVisibleRows()) {
                ASSERT_EQ(table->rectForRowAtIndexPath(ip).height(),
                          Numbers::heightOf(numbers.sections[ip.section][ip.row]));
            }
        }
    }

    // Every header and row, in view or not, lies end to end after the rows measured so far.
    const auto expectEndToEnd = [&] {
        int y = table->rectForHeaderInSection(0).top();
        for (int s = 0; s < table->numberOfSections(); ++s) {
            ASSERT_EQ(table->rectForHeaderInSection(s).top(), y) << "section " << s;
            y += table->rectForHeaderInSection(s).height();
            for (int r = 0; r < table->numberOfRowsInSection(s); ++r) {
                ASSERT_EQ(table->rectForRowAtIndexPath({s, r}).top(), y) << "section " << s << " row " << r;
                y += table->rectForRowAtIndexPath({s, r}).height();
            }
        }
        EXPECT_EQ(table->verticalScrollBar()->maximum() + viewHeight(), y);
    };
    expectEndToEnd();

    // Older rows paged in at the top of the section in view: the view stays, the new rows come in measured.
    table->scrollToRowAtIndexPath({150, 20}, TableView::ScrollPosition::Top);
    table->verticalScrollBar()->setValue(offset() + 11);
    const auto before = firstVisible();
    QList<IndexPath> older;
    for (int i = 0; i < 30; ++i) {
        numbers.sections[150].insert(i, 150 * 100 + 50 + i);
        older.append({150, i});
    }
    const int asked = numbers.heightCalls;
    table->insertRowsAtIndexPaths(older);
    EXPECT_EQ(numbers.heightCalls, asked) << "rows out of view are estimated";
    EXPECT_EQ(firstVisible(), before);
    table->scrollToRowAtIndexPath({150, 0}, TableView::ScrollPosition::Top);
    EXPECT_EQ(table->indexPathsForVisibleRows().first(), (IndexPath{150, 0}));
    EXPECT_EQ(table->cellForRowAtIndexPath({150, 0})->textLabel()->text(), Numbers::textOf(150 * 100 + 50));
    expectHeadersOnTheirRows();
    expectVisibleCellsShowTheirRows();
    table->scrollToBottom();
    expectEndToEnd();
}

TEST_F(TableViewTest, ReloadKeepsTheOffsetAndShowsTheNewContent) {
    fill(50000);
    showTable();
    table->scrollToRowAtIndexPath({0, 30000}, TableView::ScrollPosition::Top);
    const int before = offset();
    const QList<IndexPath> visible = table->indexPathsForVisibleRows();
    const size_t cells = made.size();
    fill(50000, 1000000); // same heights (ids keep their remainder by 4), new texts
    table->reloadData();
    EXPECT_EQ(offset(), before);
    EXPECT_EQ(table->indexPathsForVisibleRows(), visible);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 30000})->textLabel()->text(), Numbers::textOf(1030000));
    expectVisibleCellsShowTheirRows();
    EXPECT_EQ(made.size(), cells) << "a reload takes the cells back for its rows";

    // A list that shrank below the offset ends at its last row.
    fill(100);
    table->reloadData();
    EXPECT_EQ(offset(), table->verticalScrollBar()->maximum());
    EXPECT_EQ(table->indexPathsForVisibleRows().last(), (IndexPath{0, 99}));
    expectVisibleCellsShowTheirRows();
}

TEST_F(TableViewTest, RowsInsertedAboveKeepTheFirstVisibleRowInPlace) {
    // From the very top (a pull that pages in older history) and from the middle.
    for (const int startRow : {0, 20000}) {
        SCOPED_TRACE(startRow);
        fill(50000);
        showTable();
        table->scrollToRowAtIndexPath({0, startRow}, TableView::ScrollPosition::Top);
        table->verticalScrollBar()->setValue(offset() + 17); // the first row partly scrolled out
        const auto [id, top] = firstVisible();
        QList<IndexPath> inserted;
        for (int i = 0; i < 10; ++i) {
            numbers.sections[0].insert(i, -100 - i);
            inserted.append({0, i});
        }
        const int heightsBefore = numbers.heightCalls;
        table->insertRowsAtIndexPaths(inserted);
        EXPECT_EQ(numbers.heightCalls - heightsBefore, 10) << "only the new rows are asked";
        EXPECT_EQ(table->numberOfRowsInSection(0), 50010);
        EXPECT_EQ(firstVisible(), std::pair(id, top));
        expectVisibleCellsShowTheirRows();

        // Scrolling up shows the new rows.
        table->scrollToRowAtIndexPath({0, 0}, TableView::ScrollPosition::Top);
        EXPECT_EQ(table->cellForRowAtIndexPath({0, 9})->textLabel()->text(), Numbers::textOf(-109));
        expectVisibleCellsShowTheirRows();
    }
}

TEST_F(TableViewTest, ARowAppendedAtTheBottomIsShownThere) {
    fill(50000);
    showTable();
    table->scrollToRowAtIndexPath({0, 49999}, TableView::ScrollPosition::Bottom);
    numbers.sections[0].append(77777);
    table->insertRowsAtIndexPaths({{0, 50000}});
    table->scrollToRowAtIndexPath({0, 50000}, TableView::ScrollPosition::Bottom);
    EXPECT_EQ(table->indexPathsForVisibleRows().last(), (IndexPath{0, 50000}));
    EXPECT_EQ(table->visibleCells().last()->textLabel()->text(), Numbers::textOf(77777));
    EXPECT_EQ(offset(), table->verticalScrollBar()->maximum());
    expectVisibleCellsShowTheirRows();
}

// The view made shorter or taller (the window's banner coming or going above the list): a list scrolled to
// its end still shows its end, its last row whole; one at its top stays at its top; one in between keeps
// its offset.
TEST_F(TableViewTest, AResizeKeepsAListAtItsEndAtItsEndAndOneAtItsTopAtItsTop) {
    enum class Place { Top, Middle, End };
    const struct {
        const char* name;
        Place place;
        int change; // of the view's height
        int estimate;
    } cases[] = {
        {"at its end, made shorter", Place::End, -20, 0},
        {"at its end, made taller", Place::End, 20, 0},
        {"at its end with estimated rows, made shorter", Place::End, -20, 100},
        {"at its top, made shorter", Place::Top, -20, 0},
        {"in between, made shorter", Place::Middle, -20, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        table->setGeometry(window->rect());
        table->setEstimatedRowHeight(c.estimate);
        fill(200);
        showTable();
        QScrollBar* bar = table->verticalScrollBar();
        if (c.place == Place::End) {
            table->scrollToBottom();
        } else {
            bar->setValue(c.place == Place::Top ? 0 : bar->maximum() / 2);
        }
        const int before = offset();
        table->resize(table->width(), table->height() + c.change);
        switch (c.place) {
        case Place::End: {
            EXPECT_EQ(offset(), bar->maximum());
            const QRect last = table->rectForRowAtIndexPath({0, 199});
            EXPECT_EQ(last.bottom() + 1, offset() + viewHeight()) << "the last row is not whole at the end";
            EXPECT_EQ(table->indexPathsForVisibleRows().last(), (IndexPath{0, 199}));
            break;
        }
        case Place::Top:
            EXPECT_EQ(offset(), 0);
            break;
        case Place::Middle:
            EXPECT_EQ(offset(), before);
            break;
        }
        expectVisibleCellsShowTheirRows();
    }
}

TEST_F(TableViewTest, InsertedRowsThatDoNotMatchTheDataSourceReloadEverything) {
    fill(100);
    showTable();
    struct Case {
        const char* name;
        int added;
        QList<IndexPath> paths;
    };
    const std::vector<Case> cases = {
        {"one path, two new rows", 2, {{0, 0}}},
        {"two paths, one new row", 1, {{0, 0}, {0, 1}}},
        {"the same path twice", 2, {{0, 3}, {0, 3}}},
        {"a row past the end", 1, {{0, 500}}},
        {"no such section", 1, {{4, 0}}},
        {"no index path", 1, {{}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logLines.clear();
        for (int i = 0; i < c.added; ++i) {
            numbers.sections[0].prepend(-1 - i);
        }
        table->insertRowsAtIndexPaths(c.paths);
        EXPECT_EQ(table->numberOfRowsInSection(0), numbers.sections[0].size());
        EXPECT_TRUE(logLines.join('\n').contains("do not match")) << logLines.join('\n').toStdString();
        expectVisibleCellsShowTheirRows();
    }
}

TEST_F(TableViewTest, ReloadingRowsOrASectionAsksOnlyThem) {
    numbers.sections = {{0, 1, 2, 3, 4}, {5, 6, 7}, {8, 9}};
    numbers.titles = {"A", "B", "C"};
    showTable();
    const int section2Top = table->rectForHeaderInSection(2).top();

    numbers.heightCalls = 0;
    numbers.cellCalls = 0;
    numbers.sections[0][1] = 103; // taller by 12 points, new text
    table->reloadRowsAtIndexPaths({{0, 1}, {7, 7}});
    EXPECT_EQ(numbers.heightCalls, 1);
    EXPECT_EQ(numbers.cellCalls, 1);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->textLabel()->text(), Numbers::textOf(103));
    EXPECT_EQ(table->rectForHeaderInSection(2).top(), section2Top + 12) << "the rows below move down";
    EXPECT_TRUE(logLines.join('\n').contains("no row 7 in section 7"));
    expectVisibleCellsShowTheirRows();

    numbers.heightCalls = 0;
    numbers.cellCalls = 0;
    numbers.sections[1] = {20, 21, 22, 23, 24, 25};
    numbers.titles[1] = "Bee";
    table->reloadSections({1});
    EXPECT_EQ(numbers.heightCalls, 6);
    EXPECT_EQ(numbers.cellCalls, 6);
    EXPECT_EQ(table->numberOfRowsInSection(1), 6);
    EXPECT_EQ(static_cast<QLabel*>(table->headerViewForSection(1))->text().trimmed(), "Bee");
    EXPECT_EQ(table->cellForRowAtIndexPath({2, 1})->textLabel()->text(), Numbers::textOf(9));
    expectVisibleCellsShowTheirRows();

    // A section count that changed under the table cannot be patched: all reloads.
    numbers.sections.append(QList<int>{30});
    numbers.titles.append("D");
    table->reloadSections({0});
    EXPECT_EQ(table->numberOfSections(), 4);
    EXPECT_EQ(table->cellForRowAtIndexPath({3, 0})->textLabel()->text(), Numbers::textOf(30));
}

TEST_F(TableViewTest, HeadersOfManySectionsExistOnlyInView) {
    numbers.sections.clear();
    for (int s = 0; s < 5000; ++s) {
        numbers.sections.append(QList<int>{s * 10, s * 10 + 1, s * 10 + 2});
        numbers.titles.append(QStringLiteral("S%1").arg(s));
    }
    showTable();
    const auto shownHeaders = [&] {
        int shown = 0;
        for (QLabel* label : table->widget()->findChildren<QLabel*>()) {
            shown += label->isVisible() && label->text().startsWith("  S") ? 1 : 0;
        }
        return shown;
    };
    EXPECT_LE(shownHeaders(), 8);
    EXPECT_EQ(table->headerViewForSection(4000), nullptr);
    table->scrollToRowAtIndexPath({4000, 0}, TableView::ScrollPosition::Top);
    QWidget* header = table->headerViewForSection(4000);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(static_cast<QLabel*>(header)->text().trimmed(), "S4000");
    EXPECT_EQ(header->geometry(), table->rectForHeaderInSection(4000));
    EXPECT_EQ(header->geometry().bottom() + 1, table->rectForRowAtIndexPath({4000, 0}).top());
    EXPECT_LE(shownHeaders(), 8);
    EXPECT_LE(table->widget()->findChildren<QLabel*>().size(), 60) << "labels of headers gone out are reused";
    expectVisibleCellsShowTheirRows();
}

TEST_F(TableViewTest, SelectionAndSwipeButtonsFollowTheRowNotTheCell) {
    fill(50000);
    showTable();
    TableViewCell* third = table->cellForRowAtIndexPath({0, 2});
    Person::clickOn(third, QPoint(40, 10));
    EXPECT_TRUE(third->isSelected());
    table->scrollToRowAtIndexPath({0, 10000}, TableView::ScrollPosition::Top);
    for (TableViewCell* cell : table->visibleCells()) {
        EXPECT_FALSE(cell->isSelected()) << "a reused cell does not bring its old row's selection";
    }
    table->scrollToRowAtIndexPath({0, 0}, TableView::ScrollPosition::Top);
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 2})->isSelected());
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 2}));

    // Buttons revealed on a row go away with the row when it scrolls out.
    ASSERT_TRUE(table->showEditActions({0, 1}));
    EXPECT_NE(table->editActionsView(), nullptr);
    table->scrollToRowAtIndexPath({0, 10000}, TableView::ScrollPosition::Top);
    EXPECT_EQ(table->editActionsView(), nullptr);
    EXPECT_FALSE(table->showEditActions({0, 1})) << "no buttons for a row out of view";
}

TEST_F(TableViewTest, LoadMoreAtTheEndOfALongListThenTheNewRowsFollow) {
    fill(50000);
    showTable();
    int loads = 0;
    table->setLoadMoreHandler([&] { ++loads; });
    table->scrollToRowAtIndexPath({0, 49999}, TableView::ScrollPosition::Bottom);
    EXPECT_EQ(loads, 0) << "the load-more row is below the last row";
    table->scrollToBottom();
    EXPECT_EQ(loads, 1);
    QList<IndexPath> added;
    for (int i = 0; i < 20; ++i) {
        numbers.sections[0].append(50000 + i);
        added.append({0, 50000 + i});
    }
    table->insertRowsAtIndexPaths(added);
    table->endLoadingMore();
    table->scrollToBottom();
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(table->indexPathsForVisibleRows().last(), (IndexPath{0, 50019}));
    expectVisibleCellsShowTheirRows();
}

// A phone-sized window is worked with a mouse or a finger: the list follows a drag, pulls to refresh
// past its top and loads more past its end, while a click (a press that hardly moves) stays a click.
TEST_F(TableViewTest, ADragMovesTheListAsAFingerDoesAndAClickStaysAClick) {
    fill(200);
    showTable();
    int refreshes = 0;
    int loads = 0;
    table->setRefreshHandler([&] { ++refreshes; });
    table->setLoadMoreHandler([&] { ++loads; });
    Person person(window.get());

    // Up by 300 points: the list moves 300 points, and no row is tapped.
    person.drag({QPoint(150, 500), QPoint(150, 200)});
    EXPECT_EQ(offset(), 300);
    EXPECT_TRUE(numbers.tapped.isEmpty());
    // Down again by 100.
    person.drag({QPoint(150, 200), QPoint(150, 300)});
    EXPECT_EQ(offset(), 200);
    EXPECT_TRUE(numbers.tapped.isEmpty());

    // A press that moves a few points before it is let go is a click on the row under the press.
    const IndexPath under = table->indexPathsForVisibleRows().at(3);
    const QPoint at = table->rectForRowAtIndexPath(under).center() - QPoint(0, offset());
    person.drag({at, at + QPoint(3, 4)});
    EXPECT_EQ(offset(), 200);
    EXPECT_EQ(numbers.tapped, QList<int>{numbers.sections[0][under.row]});

    // Past the top it refreshes; only the first pull does, the list stays a list to drag.
    person.drag({QPoint(150, 100), QPoint(150, 500)});
    EXPECT_EQ(offset(), 0);
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(table->isRefreshing());
    table->endRefreshing();

    // Dragged up to its end, it loads more.
    table->scrollToRowAtIndexPath({0, 199}, TableView::ScrollPosition::Bottom);
    EXPECT_EQ(loads, 0);
    person.drag({QPoint(150, 600), QPoint(150, 100)});
    EXPECT_EQ(offset(), table->verticalScrollBar()->maximum());
    EXPECT_EQ(loads, 1);
    table->endLoadingMore();

    // A list shorter than its view loads more when pulled up past its end by the threshold, not less.
    fill(3);
    showTable();
    person.drag({QPoint(150, 400), QPoint(150, 400 - TableView::kPullThreshold)});
    EXPECT_EQ(loads, 1);
    person.drag({QPoint(150, 400), QPoint(150, 380 - TableView::kPullThreshold)});
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(offset(), 0);
    EXPECT_TRUE(numbers.tapped.size() == 1) << "no drag was a tap";
}

// The row tapped is the one under the pointer when the button went down. When the rows under it are
// loaded again before the button comes up, the tap is dropped rather than given to whatever row the
// pressed cell then shows.
TEST_F(TableViewTest, TheRowTappedIsTheOneUnderThePressOrNone) {
    fill(20);
    showTable();
    TableViewCell* third = table->cellForRowAtIndexPath({0, 2});
    ASSERT_TRUE(third);
    Person::pressOn(third, QPoint(40, 10));
    // The rows re-sort while the button is down: another row comes where the pressed one was.
    std::reverse(numbers.sections[0].begin(), numbers.sections[0].end());
    table->reloadData();
    Person::releaseOver(third, QPoint(40, 10));
    EXPECT_TRUE(numbers.tapped.isEmpty()) << "row " << numbers.tapped.value(0) << " was tapped";

    // Rows changed in place keep the tap on its row.
    third = table->cellForRowAtIndexPath({0, 2});
    Person::pressOn(third, QPoint(40, 10));
    table->reloadRowsAtIndexPaths({{0, 2}, {0, 3}});
    Person::releaseOver(table->cellForRowAtIndexPath({0, 2}), QPoint(40, 10));
    EXPECT_EQ(numbers.tapped, QList<int>{numbers.sections[0][2]});
}

// A press is dated by the time it was made, as its event tells it, not by when the list gets to it: the
// delegate is told when the row was pressed. A time on a scale that started again (the window system's
// restarted) cannot be a late press's: such a press counts as made when it is handled.
TEST_F(TableViewTest, APressIsDatedByTheTimeItWasMade) {
    fill(20);
    showTable();
    TableViewCell* row = table->cellForRowAtIndexPath({0, 2});
    ASSERT_TRUE(row);
    // The window system has been up a day: its times are a day on from nothing.
    QTest::lastMouseTimestamp = std::max(QTest::lastMouseTimestamp, 24 * 3600 * 1000);
    const struct {
        const char* name;
        QPoint at; // where on the row, a place of its own for each case: the pointer moves there
        std::function<void(QPoint)> press;
        qint64 madeBeforeHandledMs;
    } cases[] = {
        {"handled as it is made", {40, 10}, [&](QPoint at) { Person::clickOn(row, at); }, 0},
        {"handled 0.7 s after it was made",
         {80, 10},
         [&](QPoint at) { Person::clickHandledLate(row, 700, at); },
         700},
        {"stamped on a scale that started again",
         {120, 10},
         [&](QPoint at) {
             QTest::lastMouseTimestamp = 0;
             QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                               row->mapTo(window.get(), at));
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock.advance(2000);
        // The pointer comes over the place, and the app takes it in as it comes.
        Person::moveOver(row, c.at);
        const qint64 overAt = clock.monotonicMs();
        clock.advance(c.madeBeforeHandledMs);
        const qsizetype taps = numbers.tapped.size();
        c.press(c.at);
        ASSERT_EQ(numbers.tapped.size(), taps + 1);
        // Made as the pointer came over the place, whenever it was handled.
        EXPECT_EQ(table->lastPressMs(), overAt);
    }
}

// The pointer leaves the list just as its rows are updated: the window system's pointer is already off the
// list when a cell that was under it is handed back, so Qt tells the list that the pointer left, and a list
// that holds its order under the pointer takes its order anew and reloads, from inside the first update.
// That inner update is done once the first is: every cell that shows is its own row's at that row's place,
// and a tap reaches the row under it.
TEST_F(TableViewTest, AnUpdateAskedWhileTheRowsAreUpdatedLeavesEveryCellOnItsOwnRow) {
    // Room above the list where the pointer goes.
    table->setGeometry(window->rect().adjusted(0, 100, 0, 0));
    Person person(window.get());
    const QPoint offTheList = window->mapToGlobal(QPoint(150, 50));
    // The window system's pointer goes back where it was when the test ends.
    const auto putBack = qScopeGuard([before = QCursor::pos()] { QCursor::setPos(before); });
    // What the list does once the pointer leaves it, asked from inside the update of the case.
    std::function<void()> whenLeft;
    // Ends with this test, before what the handler writes into.
    QObject listening;
    QObject::connect(table, &TableView::pointerOverChanged, &listening, [&](bool over) {
        if (!over && whenLeft) {
            whenLeft();
        }
    });
    const auto sortAndReload = [&] {
        std::ranges::sort(numbers.sections[0]);
        table->reloadData();
    };
    const auto insertAtTop = [&] {
        numbers.sections[0].prepend(-1);
        table->insertRowsAtIndexPaths({{0, 0}});
    };
    const auto changeSecondRow = [&] {
        numbers.sections[0][1] += 1000;
        table->reloadRowsAtIndexPaths({{0, 1}});
    };
    const struct {
        const char* name;
        std::function<void()> update;
        std::function<void()> whenLeft;
    } cases[] = {
        {"a row added at the top, all reloaded; then all reloaded in order",
         [&] {
             numbers.sections[0].prepend(-2);
             table->reloadData();
         },
         sortAndReload},
        {"the row under the pointer reloaded; then all reloaded in order",
         [&] {
             numbers.sections[0][0] += 2000;
             table->reloadRowsAtIndexPaths({{0, 0}});
         },
         sortAndReload},
        {"the section reloaded; then all reloaded in order", [&] { table->reloadSections({0}); },
         sortAndReload},
        {"all reloaded; then a row inserted at the top", [&] { table->reloadData(); }, insertAtTop},
        {"all reloaded; then the second row reloaded", [&] { table->reloadData(); }, changeSecondRow},
        {"all reloaded; then the section reloaded", [&] { table->reloadData(); },
         [&] {
             numbers.sections[0].append(99);
             table->reloadSections({0});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fill(20, 10);
        std::ranges::reverse(numbers.sections[0]);
        showTable();
        whenLeft = nullptr;
        // The pointer rests on the first row, then goes off the list; the app has yet to take in that move.
        Person::moveOver(table->cellForRowAtIndexPath({0, 0}), QPoint(40, 10));
        ASSERT_TRUE(table->isPointerOver());
        QCursor::setPos(offTheList);
        whenLeft = c.whenLeft;
        c.update();
        EXPECT_FALSE(table->isPointerOver());
        whenLeft = nullptr;
        // The app takes the move in.
        QCoreApplication::processEvents();
        expectVisibleCellsShowTheirRows();
        // A tap on the first row reaches it.
        const qsizetype taps = numbers.tapped.size();
        person.tapAt(table->viewport()->mapTo(window.get(), table->rectForRowAtIndexPath({0, 0}).center() -
                                                                QPoint(0, offset())));
        EXPECT_EQ(numbers.tapped.mid(taps), QList<int>{numbers.sections[0][0]});
    }
}

TEST_F(TableViewTest, ALongListWithHeadersRendersItsOwnRows) {
    numbers.sections.clear();
    for (int s = 0; s < 500; ++s) {
        numbers.sections.append(QList<int>());
        for (int r = 0; r < 100; ++r) {
            numbers.sections.last().append(s * 100 + r);
        }
        numbers.titles.append(QStringLiteral("第%1组").arg(s));
    }
    showTable();
    table->scrollToRowAtIndexPath({321, 97}, TableView::ScrollPosition::Top);
    const QImage image = window->grab().toImage();
    const QString path = testsupport::artifactDir() + QStringLiteral("/ui-table-long-list.png");
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    EXPECT_EQ(table->visibleCells().first()->textLabel()->text(), Numbers::textOf(32197));
    QWidget* header = table->headerViewForSection(322);
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->isVisible());
    // The header's grey band is where its section begins on screen.
    const QPoint inHeader = header->mapTo(window.get(), QPoint(header->width() - 30, header->height() / 2));
    EXPECT_EQ(image.pixelColor(inHeader), QColor(0xEB, 0xEB, 0xEB));
}

} // namespace
