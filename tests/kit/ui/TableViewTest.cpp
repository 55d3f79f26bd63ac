/*
 * Tests TableView: lazy loading of visible rows, a reuse queue per identifier, section header and
 * table header/footer layout, and selection through UIDriver taps. They also cover reloads,
 * batched inserts and deletes, and the fallback for updates that disagree with the data source.
 * Test data sources either count their callbacks or keep their rows in editable arrays. All
 * geometry comes from fixed heights: 60-point rows, 44 for rows starting with "+", and 22-point
 * section header views. Releasing the test's only pointer to a source leaves the table empty, so
 * the table does not keep its source alive.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "UiTest.h"
#include "kit/foundation/Log.h"
#include "kit/ui/TableView.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/Window.h"

namespace {

using kit::IndexPath;
using kit::TableView;
using kit::TableViewCell;

// Counts prepareForReuse calls, which lets a test tell a dequeued cell from a new one.
class CountingCell : public TableViewCell {
public:
    using TableViewCell::TableViewCell;
    int reuses = 0;
    void prepareForReuse() override { ++reuses; }
};

// Rows of 60 points, a header in section 1, selection recorded.
class Source : public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    // One element per section holding its row count. The default is one section of ten rows, and
    // tests replace the vector to change the shape.
    std::vector<long> rows{10};
    // Counts callbacks by name: "sections", "rows" and "cell".
    std::map<std::string, int> calls;
    std::vector<std::string> events;
    int cellsMade = 0;

    long numberOfSectionsInTableView(TableView&) override {
        ++calls["sections"];
        return static_cast<long>(rows.size());
    }
    long numberOfRowsInSection(TableView&, long s) override {
        ++calls["rows"];
        return rows[static_cast<std::size_t>(s)];
    }
    // Dequeues first and builds a CountingCell only when the "Row" queue is empty, so cellsMade
    // counts new cells only. The "section:row" text shows which path a cell displays.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& p) override {
        ++calls["cell"];
        auto cell = t.dequeueReusableCell("Row");
        if (!cell) {
            cell = std::make_shared<CountingCell>(kit::TableViewCellStyle::Default, "Row");
            ++cellsMade;
        }
        cell->textLabel()->setText(std::to_string(p.section) + ":" + std::to_string(p.row));
        return cell;
    }
    std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath&) override {
        return 60.0;
    }
    // Only section 1 has a header view. Its 10x10 frame is resized by the table to the full width
    // and 22 points.
    std::shared_ptr<kit::View> viewForHeaderInSection(TableView&, long s) override {
        return s == 1 ? kit::View::create(kit::Rect(0, 0, 10, 10)) : nullptr;
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& p) override {
        events.push_back("select " + std::to_string(p.row));
    }
    void didDeselectRowAtIndexPath(TableView&, const IndexPath& p) override {
        events.push_back("deselect " + std::to_string(p.row));
    }
    // Scroll events share the list with selection events, so their order can be checked together.
    void scrollViewDidScroll(kit::ScrollView&) override { events.push_back("scroll"); }
};

class TableViewTest : public uitest::UiTest {
protected:
    // The source is both data source and delegate. No layout runs here, so each test starts with
    // no cell requested.
    void SetUp() override {
        UiTest::SetUp();
        source = std::make_shared<Source>();
        table = TableView::create(kit::Rect(0, 0, 375, 300));
        table->setDataSource(source);
        table->setDelegate(source);
    }
    std::string text(const IndexPath& p) {
        auto cell = table->cellForRowAtIndexPath(p);
        return cell ? cell->textLabel()->text().value_or("") : "<none>";
    }
    std::shared_ptr<Source> source;
    std::shared_ptr<TableView> table;
};

TEST_F(TableViewTest, LoadsOnlyVisibleRowsOnFirstLayout) {
    EXPECT_EQ(source->calls["cell"], 0);
    // Cells are requested on the first layout, not when the data source is set.
    table->layoutIfNeeded();
    // 300 points of 60-point rows: rows 0..4.
    EXPECT_EQ(source->calls["cell"], 5);
    // 10 rows of 60 points give a content height of 600, and row 2 starts at 2 × 60 = 120.
    EXPECT_EQ(table->contentSize(), (kit::Size{375, 600}));
    EXPECT_EQ(text({0, 4}), "0:4");
    EXPECT_EQ(text({0, 5}), "<none>");
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2})->frame(), kit::Rect(0, 120, 375, 60));
}

TEST_F(TableViewTest, ScrolledAwayCellsAreReused) {
    table->layoutIfNeeded();
    EXPECT_EQ(source->cellsMade, 5);
    // An offset of 300 shows rows 5 to 9. The five cells of rows 0 to 4 leave view, enter the
    // queue and are dequeued again, so no new cell is made and the queue ends empty.
    table->setContentOffset(kit::Point{0, 300});  // rows 5..9
    EXPECT_EQ(source->cellsMade, 5);              // all from the queue
    EXPECT_EQ(text({0, 5}), "0:5");
    EXPECT_EQ(text({0, 9}), "0:9");
    EXPECT_EQ(text({0, 0}), "<none>");
    EXPECT_EQ(table->reuseQueueSize("Row"), 0u);
    auto cell = std::static_pointer_cast<CountingCell>(table->cellForRowAtIndexPath({0, 5}));
    // Each reused cell had prepareForReuse called exactly once.
    EXPECT_EQ(cell->reuses, 1);
    // Changing the offset reports one scroll to the delegate; reuse sends no selection events.
    EXPECT_EQ(source->events, (std::vector<std::string>{"scroll"}));
}

TEST_F(TableViewTest, ReloadAsksAgainAndKeepsCellsForReuse) {
    table->layoutIfNeeded();
    source->rows = {2, 3};
    table->reloadData();
    // Section 1 has a 22-point header view after section 0's two rows.
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(1), 3);
    // Section 0's two rows end at 120. Section 1's 22-point header follows, so row 1:0 starts at
    // 142.
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}), kit::Rect(0, 142, 375, 60));
    ASSERT_TRUE(table->headerViewForSection(1));
    EXPECT_EQ(table->headerViewForSection(1)->frame(), kit::Rect(0, 120, 375, 22));
    EXPECT_EQ(table->headerViewForSection(0), nullptr);
    EXPECT_EQ(text({1, 2}), "1:2");
    // Two plus three rows need five cells, which the reload takes from the five it already had:
    // none is made and the queue ends empty.
    EXPECT_EQ(source->cellsMade, 5);
    EXPECT_EQ(table->reuseQueueSize("Row"), 0u);
    // Fewer rows than cells: the extra cells wait in the queue.
    source->rows = {1};
    table->reloadData();
    EXPECT_EQ(table->visibleCells().size(), 1u);
    EXPECT_EQ(table->reuseQueueSize("Row"), 4u);
}

TEST_F(TableViewTest, TableHeaderAndFooterViewsFrameTheRows) {
    auto header = kit::View::create(kit::Rect(0, 0, 10, 50));
    auto footer = kit::View::create(kit::Rect(0, 0, 10, 240));
    table->setTableHeaderView(header);
    table->setTableFooterView(footer);
    source->rows = {2};
    table->layoutIfNeeded();
    // Header and footer are stretched to the table's width but keep their heights. Rows start
    // under the 50-point header, two rows end at 50 + 120 = 170 where the footer starts, and the
    // content height is 170 + 240 = 410.
    EXPECT_EQ(header->frame(), kit::Rect(0, 0, 375, 50));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).y(), 50);
    EXPECT_EQ(footer->frame(), kit::Rect(0, 170, 375, 240));
    EXPECT_EQ(table->contentSize().height, 410);
}

TEST_F(TableViewTest, TapsSelectRowsThroughTheDriver) {
    auto window = kit::Window::create();
    window->addSubview(table);
    window->makeKeyAndVisible();
    kit::UIDriver driver;
    // y 70 lies in row 1 (60 to 120) and y 130 in row 2.
    EXPECT_TRUE(driver.tap(kit::Point{100, 70}));  // row 1
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 1})->isSelected());
    // Selecting another row deselects the old one first, so the delegate hears deselect 1 before
    // select 2.
    EXPECT_TRUE(driver.tap(kit::Point{100, 130}));  // row 2
    EXPECT_EQ(source->events, (std::vector<std::string>{"select 1", "deselect 1", "select 2"}));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->isSelected());
    // Deselecting in code tells nobody; a reload clears the selection.
    table->deselectRowAtIndexPath({0, 2}, true);
    EXPECT_FALSE(table->indexPathForSelectedRow());
    EXPECT_EQ(source->events.size(), 3u);
    table->selectRowAtIndexPath(IndexPath{0, 3}, false);
    // The reload clears the selection made in code, and no visible cell stays selected.
    table->reloadData();
    EXPECT_FALSE(table->indexPathForSelectedRow());
    for (auto& cell : table->visibleCells()) EXPECT_FALSE(cell->isSelected());
    table->setAllowsSelection(false);
    // With selection disabled a tap is not handled and sends no event.
    EXPECT_FALSE(driver.tap(kit::Point{100, 10}));
    EXPECT_EQ(source->events.size(), 3u);
}

TEST_F(TableViewTest, ReleasedDataSourceLeavesAnEmptyTable) {
    table->layoutIfNeeded();
    // The test drops its only pointer to the source. The reload then finds no source and gives
    // zero sections and no cells.
    source.reset();
    table->reloadData();
    EXPECT_EQ(table->numberOfSections(), 0);
    EXPECT_TRUE(table->visibleCells().empty());
}

}  // namespace

namespace {

// A data source that reloads the table from inside a cell request, as
// screens do when their data arrives while the table loads.
class ReloadingSource : public kit::TableViewDataSource {
public:
    long rows = 3;
    int cells = 0;
    long numberOfRowsInSection(TableView&, long) override { return rows; }
    // The first cell request shrinks the data to one row and reloads from inside the outer load.
    // The test expects the nested reload to run after it, ending with one row and one cell.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath&) override {
        ++cells;
        if (rows == 3) {
            rows = 1;
            t.reloadData();
        }
        return TableViewCell::create(kit::TableViewCellStyle::Default, std::string("c"));
    }
};

TEST(TableViewReload, ReloadFromInsideACellRequestRunsAfterwards) {
    auto source = std::make_shared<ReloadingSource>();
    auto table = TableView::create(kit::Rect(0, 0, 320, 400));
    table->setDataSource(source);
    table->reloadData();
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    EXPECT_EQ(table->visibleCells().size(), 1u);
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 0}));
}

}  // namespace

namespace {

// A data source whose rows are texts the test edits, as screens keep their
// rows in arrays and tell the table what changed.
class RowsSource : public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    // Section 0 holds rows a to h and section 1 holds x. At 60 points a row, the 300-point table
    // shows a to e after layout.
    std::vector<std::vector<std::string>> sections{{"a", "b", "c", "d", "e", "f", "g", "h"}, {"x"}};
    int cellsMade = 0;
    std::vector<std::string> asked;

    long numberOfSectionsInTableView(TableView&) override {
        return static_cast<long>(sections.size());
    }
    long numberOfRowsInSection(TableView&, long s) override {
        return static_cast<long>(sections[static_cast<std::size_t>(s)].size());
    }
    // asked records each row text the table requests, so a test can see which rows an update
    // loaded. at() throws on a path past the data.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& p) override {
        const std::string& row =
            sections[static_cast<std::size_t>(p.section)].at(static_cast<std::size_t>(p.row));
        asked.push_back(row);
        auto cell = t.dequeueReusableCell("Row");
        if (!cell) {
            cell = TableViewCell::create(kit::TableViewCellStyle::Default, std::string("Row"));
            ++cellsMade;
        }
        cell->textLabel()->setText(row);
        return cell;
    }
    std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath& p) override {
        // Inserted rows ("+...") are shorter, as an action row is.
        const auto& row = sections[static_cast<std::size_t>(p.section)][static_cast<std::size_t>(p.row)];
        // Rows whose text starts with "+" are 44 points high; all others are 60.
        return row.starts_with("+") ? 44.0 : 60.0;
    }
};

class TableViewUpdatesTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        source = std::make_shared<RowsSource>();
        table = TableView::create(kit::Rect(0, 0, 375, 300));
        table->setDataSource(source);
        table->setDelegate(source);
        // asked is cleared after the first layout so tests see only the requests made by updates.
        table->layoutIfNeeded();  // rows a..e visible
        source->asked.clear();
    }
    std::string text(const IndexPath& p) {
        auto cell = table->cellForRowAtIndexPath(p);
        return cell ? cell->textLabel()->text().value_or("") : "<none>";
    }
    // Maps each visible path, in the order indexPathsForVisibleRows gives, to the text its cell
    // shows.
    std::vector<std::string> visibleTexts() {
        std::vector<std::string> out;
        for (const auto& p : table->indexPathsForVisibleRows()) out.push_back(text(p));
        return out;
    }
    std::shared_ptr<RowsSource> source;
    std::shared_ptr<TableView> table;
};

TEST_F(TableViewUpdatesTest, InsertAndDeleteTouchOnlyTheirRow) {
    auto cellB = table->cellForRowAtIndexPath({0, 1});
    auto cellC = table->cellForRowAtIndexPath({0, 2});
    // reloadCount lets the test prove that the update did not fall back to a full reload.
    std::size_t reloads = table->reloadCount();
    // An action row opens under b.
    source->sections[0].insert(source->sections[0].begin() + 2, "+b");
    table->beginUpdates();
    table->insertRowsAtIndexPaths({{0, 2}}, false);
    table->endUpdates();
    EXPECT_EQ(table->reloadCount(), reloads);
    // Only the inserted row is requested; the existing cells just shift.
    EXPECT_EQ(source->asked, (std::vector<std::string>{"+b"}));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1}), cellB);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 3}), cellC);  // c moved down, same cell
    // c is now row 3, at 60 + 60 + 44 = 164.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 3})->frame(), kit::Rect(0, 164, 375, 60));
    // e (row 5 now at y 284) is still in view; nothing else was asked.
    EXPECT_EQ(visibleTexts(), (std::vector<std::string>{"a", "b", "+b", "c", "d", "e"}));
    // Eight original rows, the 44-point inserted one and section 1's x give 8 × 60 + 44 + 60 =
    // 584.
    EXPECT_EQ(table->contentSize().height, 8 * 60 + 44 + 60);

    // It closes again: its cell goes to the queue, c moves back.
    source->asked.clear();
    source->sections[0].erase(source->sections[0].begin() + 2);
    table->beginUpdates();
    table->deleteRowsAtIndexPaths({{0, 2}}, false);
    // Nothing is requested. c goes back to row 2 at y 120, and the +b cell enters the queue.
    // cellsMade is 6: the first five plus the one made for +b.
    table->endUpdates();
    EXPECT_EQ(table->reloadCount(), reloads);
    EXPECT_TRUE(source->asked.empty());
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2}), cellC);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2})->frame(), kit::Rect(0, 120, 375, 60));
    EXPECT_EQ(visibleTexts(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(table->reuseQueueSize("Row"), 1u);
    EXPECT_EQ(source->cellsMade, 6);
}

TEST_F(TableViewUpdatesTest, DeleteAndInsertInOneUpdateMoveTheSelection) {
    // Row 4 holds e.
    table->selectRowAtIndexPath(IndexPath{0, 4}, false);  // e
    // Close the row under a (none here: delete b) and open one under d, as
    // moving an action row from one customer to another does.
    source->sections[0] = {"a", "c", "d", "+d", "e", "f", "g", "h"};
    table->beginUpdates();
    // Deletes use the paths from before the update and inserts the paths after it. The row count
    // stays at eight and e stays at row 4, so the selection and its cell's selected state stay in
    // place.
    table->deleteRowsAtIndexPaths({{0, 1}});  // old path of b
    table->insertRowsAtIndexPaths({{0, 3}});  // new path of +d
    table->endUpdates();
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 4}));
    EXPECT_EQ(text({0, 4}), "e");
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 4})->isSelected());
    // The shorter +d row pulls f into view: a, c, d, +d and e end at 4 × 60 + 44 = 284, so f
    // starts inside the 300-point height.
    EXPECT_EQ(text({0, 3}), "+d");
    // Only the new row and f (moved up into view by the shorter row) are asked.
    EXPECT_EQ(source->asked, (std::vector<std::string>{"+d", "f"}));
    // A deleted selected row takes the selection with it.
    source->sections[0].erase(source->sections[0].begin() + 4);
    // Outside beginUpdates the delete applies at once, and removing the selected row clears the
    // selection.
    table->deleteRowsAtIndexPaths({{0, 4}});
    EXPECT_FALSE(table->indexPathForSelectedRow());
    for (auto& cell : table->visibleCells()) EXPECT_FALSE(cell->isSelected());
    // Another section is not touched.
    EXPECT_EQ(table->numberOfRowsInSection(1), 1);
}

TEST_F(TableViewUpdatesTest, NestedUpdatesApplyOnceAtTheOuterEnd) {
    source->sections[1].push_back("y");
    source->sections[1].push_back("z");
    table->beginUpdates();
    // The inner update pair only adds to the outer one. Both inserts apply together at the
    // outermost endUpdates.
    table->insertRowsAtIndexPaths({{1, 1}});
    table->beginUpdates();
    table->insertRowsAtIndexPaths({{1, 2}});
    table->endUpdates();
    EXPECT_EQ(table->numberOfRowsInSection(1), 1);  // not yet
    table->endUpdates();
    EXPECT_EQ(table->numberOfRowsInSection(1), 3);
    table->endUpdates();  // unbalanced: logged, nothing happens
    EXPECT_EQ(table->numberOfRowsInSection(1), 3);
}

// Each case changes the data, or tells the table about rows, so that the two disagree. The table
// logs "inconsistent table update", does exactly one full reload and ends with the data source's
// counts.
TEST_F(TableViewUpdatesTest, DisagreeingCountsAreLoggedAndReloaded) {
    struct Case {
        const char* name;
        std::function<void(RowsSource&, TableView&)> change;
        // Section 0's count after the reload: 8 unchanged, 10 after two rows added, 7 after one
        // removed, 9 after one appended.
        long rowsAfter;
    };
    const std::vector<Case> cases = {
        {"insert told, data unchanged",
         [](RowsSource&, TableView& t) { t.insertRowsAtIndexPaths({{0, 2}}); }, 8},
        {"data grew by two, one insert told",
         [](RowsSource& s, TableView& t) {
             // Two rows are added but only one insert is told, so 8 + 1 does not match 10.
             s.sections[0].insert(s.sections[0].begin(), {"p", "q"});
             t.insertRowsAtIndexPaths({{0, 0}});
         },
         10},
        {"delete beyond the last row",
         [](RowsSource& s, TableView& t) {
             s.sections[0].pop_back();
             // Row 40 is far past the eight existing rows.
             t.deleteRowsAtIndexPaths({{0, 40}});
         },
         7},
        {"insert beyond the new rows",
         [](RowsSource& s, TableView& t) {
             s.sections[0].push_back("i");
             // Row 12 is past the nine rows that exist after the append.
             t.insertRowsAtIndexPaths({{0, 12}});
         },
         9},
        {"insert into a missing section",
         [](RowsSource&, TableView& t) { t.insertRowsAtIndexPaths({{5, 0}}); }, 8},
        {"a section vanished",
         [](RowsSource& s, TableView& t) {
             s.sections.pop_back();
             // The section count drops from two to one, so path 1:0 names a section that is gone.
             t.deleteRowsAtIndexPaths({{1, 0}});
         },
         8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh source with the original rows and reloads, so the table's
        // counts agree before the change.
        source = std::make_shared<RowsSource>();
        table->setDataSource(source);
        table->setDelegate(source);
        table->reloadData();
        std::size_t reloads = table->reloadCount();
        // log collects what is logged during this case so the message can be checked.
        kit::LogCapture log;
        c.change(*source, *table);
        EXPECT_EQ(table->reloadCount(), reloads + 1);
        EXPECT_TRUE(log.contains("inconsistent table update"));
        EXPECT_EQ(table->numberOfRowsInSection(0), c.rowsAfter);
        // Every visible cell shows the data source's row.
        for (const auto& p : table->indexPathsForVisibleRows())
            EXPECT_EQ(text(p), source->sections[static_cast<std::size_t>(p.section)][static_cast<std::size_t>(p.row)]);
    }
}

}  // namespace
