/*
 * Tests QVCustomerGeneralCell, a table cell whose subviews and their frames depend on an integer
 * type fixed when the cell is built. PlaceList serves as the table's data source: it builds cells
 * through cellWithTableView, fills them with setupDataWithAreaItem, and records each cell it hands
 * out in `made`, so tests can count rebuilds and check reuse. The fixture shows a 375-wide table
 * on a view controller. cellAt lays out the table and then the returned cell, so frames are read
 * only after both layouts. The remaining tests build cells directly at a set frame, fill them, lay
 * them out, and check frames, texts, the check-mark image and the ask-button delegate.
 */
#include "location/QVCustomerGeneralCell.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "kit/ui/TableView.h"
#include "kit/ui/UIDriver.h"
#include "shell/GWGlobalInfo.h"
#include "shell/UiFixture.h"

namespace {

using kit::IndexPath;
using kit::Rect;

// Builds one place record. Name and address are optional, so a test can pass nullopt to reach the
// cell's missing-value path, and `selected` decides whether the row shows the check mark.
std::shared_ptr<QVCustomerSettingAreaItem> place(std::optional<std::string> name,
                                                 std::optional<std::string> address,
                                                 bool selected = false) {
    auto item = std::make_shared<QVCustomerSettingAreaItem>();
    item->poiName = std::move(name);
    item->poiAddress = std::move(address);
    item->selected = selected;
    return item;
}

// A list of places shown the way the pickers show them.
class PlaceList : public kit::TableViewDataSource {
public:
    // There is one section and its row count follows `places`, so tests replace `places` and then
    // call reloadData.
    long numberOfRowsInSection(kit::TableView&, long) override {
        return static_cast<long>(places.size());
    }
    // Every cell the table asks for comes through here. cellWithTableView gets `type`, and
    // path.row picks the record, so the row is expected to lie within `places`. Each returned cell
    // is appended to `made`, which lets a test count how many cells one reload produced.
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& table,
                                                              const IndexPath& path) override {
        auto cell = QVCustomerGeneralCell::cellWithTableView(table, kit::TableViewCellStyle::Default,
                                                             type);
        cell->setupDataWithAreaItem(places[static_cast<std::size_t>(path.row)], path);
        made.push_back(cell);
        return cell;
    }
    std::vector<std::shared_ptr<QVCustomerSettingAreaItem>> places;
    std::vector<std::shared_ptr<QVCustomerGeneralCell>> made;
    // Type 5 is the place-row layout checked in PlaceRowFrames. DequeuedCellKeepsItsType changes
    // this value to show that a reused cell ignores it.
    int type = 5;
};

class QVCustomerGeneralCellTest : public shelltest::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        auto screen = std::make_shared<kit::ViewController>();
        show(screen);
        // The widths asserted below assume this 375-point table. The title runs from 15 to 338,
        // where the 17-wide arrow starts, and the arrow ends 20 points short of 375.
        table = kit::TableView::create(Rect(0, 0, 375, 600));
        list = std::make_shared<PlaceList>();
        table->setDataSource(list);
        screen->view()->addSubview(table);
    }
    // Lays out the table first so its visible rows exist, then lays out the cell so its subview
    // frames are computed. It returns null when the table yields no QVCustomerGeneralCell for that
    // row.
    std::shared_ptr<QVCustomerGeneralCell> cellAt(long row) {
        table->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<QVCustomerGeneralCell>(
            table->cellForRowAtIndexPath(IndexPath::forRow(row, 0)));
        if (cell) cell->layoutIfNeeded();
        return cell;
    }
    // Compares pixel data rather than image pointers, so a check mark that was loaded again by
    // name still matches.
    static bool showsCheckMark(const QVCustomerGeneralCell& cell) {
        auto image = cell.iconImageArrowView()->image();
        return image && image->pixels()->data == kit::Image::named("checkMark")->pixels()->data;
    }

    std::shared_ptr<kit::TableView> table;
    std::shared_ptr<PlaceList> list;
};

// The place row's frames in the pickers' rows (72) and the search overlay's (60).
TEST_F(QVCustomerGeneralCellTest, PlaceRowFrames) {
    struct Case {
        double rowHeight;
        double titleY;
        double addressY;
    };
    // The 40 points of text (15 + 10 + 15) are centred in the row. At 72: (72 - 40) / 2 = 16 for
    // the title and 16 + 15 + 10 = 41 for the address. At 60 the same sum gives 10 and 35.
    for (const Case& c : {Case{72, 16, 41}, Case{60, 10, 35}}) {
        SCOPED_TRACE(c.rowHeight);
        const double h = c.rowHeight;
        // The second record has an empty name and no address, so the frame checks show that the
        // layout does not depend on content.
        list->places = {place("天安门广场", "北京市东城区东长安街", true), place("", std::nullopt)};
        table->setRowHeight(h);
        table->reloadData();
        for (long row : {0L, 1L}) {
            auto cell = cellAt(row);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->cellType(), 5);
            EXPECT_EQ(cell->reuseIdentifier(), "GeneralCell");
            EXPECT_EQ(cell->coverView()->frame(), Rect(0, 0, 375, h));
            EXPECT_EQ(cell->titleLabel()->frame(), Rect(15, c.titleY, 323, 15));
            EXPECT_EQ(cell->subTitleLabel()->frame(), Rect(15, c.addressY, 323, 15));
            // The arrow is centred vertically: y 29 at height 72 and y 23 at height 60.
            EXPECT_EQ(cell->iconImageArrowView()->frame(), Rect(338, (h - 14) / 2, 17, 14));
            // The separator fills the row's bottom half point, for example y 71.5 at height 72.
            EXPECT_EQ(cell->upLineView()->frame(), Rect(0, h - 0.5, 375, 0.5));
        }
    }
    // After the loop the table holds the 60-point rows; the checks from here on cover only text,
    // font and colour.
    auto cell = cellAt(0);
    EXPECT_EQ(cell->titleLabel()->text(), "天安门广场");
    EXPECT_EQ(cell->subTitleLabel()->text(), "北京市东城区东长安街");
    EXPECT_EQ(cell->titleLabel()->font(), kit::Font::systemFont(16));
    EXPECT_EQ(cell->titleLabel()->textColor(), GWGlobalInfo::getColor("323232"));
    EXPECT_EQ(cell->subTitleLabel()->font(), kit::Font::systemFont(14));
    EXPECT_EQ(cell->subTitleLabel()->textColor(), GWGlobalInfo::getColor("8e8e93"));
    EXPECT_EQ(cell->upLineView()->backgroundColor(), GWGlobalInfo::getColor("dfdfdf"));
    // A record without name or address shows empty lines.
    auto empty = cellAt(1);
    // An empty name stays "" and a missing address stays nullopt, so the label text tells the two
    // cases apart.
    EXPECT_EQ(empty->titleLabel()->text(), "");
    EXPECT_EQ(empty->subTitleLabel()->text(), std::nullopt);
}

TEST_F(QVCustomerGeneralCellTest, CheckMarkFollowsTheRecordAlsoInReusedCells) {
    list->places = {place("A", "a", true), place("B", "b")};
    table->setRowHeight(72);
    table->reloadData();
    auto selectedCell = cellAt(0);
    EXPECT_TRUE(showsCheckMark(*selectedCell));
    // An unselected row has no image at all, not some other picture.
    EXPECT_EQ(cellAt(1)->iconImageArrowView()->image(), nullptr);

    // The choice moves to B; the reload hands the same cells out again.
    list->places[0]->selected = false;
    list->places[1]->selected = true;
    // Clears `made` so that the size check counts only the cells built for this reload.
    list->made.clear();
    table->reloadData();
    table->layoutIfNeeded();
    ASSERT_EQ(list->made.size(), 2u);
    std::vector<std::shared_ptr<QVCustomerGeneralCell>> now = {cellAt(0), cellAt(1)};
    // At least one of the new cells is the earlier object. The image checks that follow therefore
    // show that a reused cell takes its image from the new record and does not keep the old check
    // mark.
    EXPECT_TRUE(now[0] == selectedCell || now[1] == selectedCell);  // reused
    EXPECT_EQ(now[0]->iconImageArrowView()->image(), nullptr);
    EXPECT_TRUE(showsCheckMark(*now[1]));
}

TEST_F(QVCustomerGeneralCellTest, DequeuedCellKeepsItsType) {
    list->places = {place("A", "a")};
    table->setRowHeight(72);
    table->reloadData();
    auto first = cellAt(0);
    // Changes the type only after the first cell exists, so the reload below can hand back that
    // cell.
    list->type = 6;
    list->made.clear();
    table->reloadData();
    auto again = cellAt(0);
    // The dequeued cell is the same object, still of type 5 with the type-5 title frame. The type
    // given to cellWithTableView matters only when a new cell is created.
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->cellType(), 5);
    EXPECT_EQ(again->titleLabel()->frame(), Rect(15, 16, 323, 15));
}

// The layouts of the other types, in a cell 375 wide on the default screen.
TEST_F(QVCustomerGeneralCellTest, OtherTypeLayouts) {
    auto icon = kit::Image::named("location_yes");
    struct Case {
        const char* name;
        int type;
        double height;
        std::function<void(QVCustomerGeneralCell&)> fill;
        std::function<void(QVCustomerGeneralCell&)> check;
    };
    // Worked frames at width 375. Type 4: a 60-point icon whose corner radius of 30 is half its
    // side. Type 6: a 23.5-point icon at y (44 - 23.5) / 2 = 10.25, a title at 11 + 23.5 + 8 =
    // 42.5, and an arrow at y (44 - 12.5) / 2 = 15.75. Type 8: a 70x35 button at 375 - 20 - 70 =
    // 285 and y (80 - 35) / 2 = 22.5. Type 10: a 50x20 subtitle at y (50 - 20) / 2 = 15.
    const std::vector<Case> cases = {
        {"4", 4, 80, nullptr,
         [](QVCustomerGeneralCell& c) {
             EXPECT_EQ(c.iconImageView()->frame(), Rect(11, 10, 60, 60));
             EXPECT_EQ(c.titleLabel()->frame(), Rect(76, 0, 200, 80));
             EXPECT_EQ(c.iconImageView()->cornerRadius(), 30);
         }},
        {"6 with an image", 6, 44,
         [icon](QVCustomerGeneralCell& c) { c.setupDataWithTitle("圈子", icon); },
         [](QVCustomerGeneralCell& c) {
             EXPECT_EQ(c.iconImageView()->frame(), Rect(11, 10.25, 23.5, 23.5));
             EXPECT_EQ(c.iconImageView()->cornerRadius(), 0);  // type 6 is square
             EXPECT_EQ(c.titleLabel()->frame(), Rect(42.5, 0, 100, 44));
             EXPECT_EQ(c.iconImageArrowView()->frame(), Rect(347.5, 15.75, 7.5, 12.5));
             EXPECT_NE(c.iconImageArrowView()->image(), nullptr);
             EXPECT_EQ(c.upLineView()->frame(), Rect(0, 43.5, 375, 0.5));
         }},
        {"7, first row of section 2, no image", 7, 44,
         [](QVCustomerGeneralCell& c) {
             c.setupDataWithCircleItem(QVItem::itemWithTitle("同事"), IndexPath::forRow(0, 2));
         },
         [](QVCustomerGeneralCell& c) {
             EXPECT_EQ(c.titleLabel()->text(), "同事");
             EXPECT_EQ(c.titleLabel()->frame(), Rect(15, 0, 100, 44));
             EXPECT_EQ(c.upLineView()->frame(), Rect(15, 43.5, 360, 0.5));
         }},
        {"8", 8, 80, [](QVCustomerGeneralCell& c) { c.titleLabel()->setText("百度在线"); },
         [](QVCustomerGeneralCell& c) {
             ASSERT_NE(c.rightButton(), nullptr);
             ASSERT_NE(c.companyBtn(), nullptr);
             EXPECT_EQ(c.iconImageArrowView(), nullptr);
             EXPECT_EQ(c.rightButton()->frame(), Rect(285, 22.5, 70, 35));
             EXPECT_EQ(c.rightButton()->titleForState(kit::ControlState::Normal), "打听");
             const double th = c.titleLabel()->frame().height();
             EXPECT_GT(th, 0);
             EXPECT_EQ(c.titleLabel()->frame().origin, (kit::Point{20, (80 - 20 - th - 5) / 2}));
             EXPECT_EQ(c.companyBtn()->frame().y(), c.titleLabel()->frame().maxY() + 5);
             EXPECT_FALSE(c.companyBtn()->isUserInteractionEnabled());
             EXPECT_EQ(c.upLineView()->frame(), Rect(15, 79.5, 345, 0.5));
         }},
        {"10", 10, 50,
         [](QVCustomerGeneralCell& c) {
             c.titleLabel()->setText("标签");
             c.subTitleLabel()->setText("3");
         },
         [](QVCustomerGeneralCell& c) {
             const Rect t = c.titleLabel()->frame();
             EXPECT_EQ(t.origin.x, 15);
             EXPECT_LE(t.width(), 300);
             EXPECT_EQ(c.subTitleLabel()->frame(), Rect(t.maxX() + 5, 15, 50, 20));
             EXPECT_EQ(c.upLineView()->frame(), Rect(15, 49.5, 345, 0.5));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds the cells directly, not through a table, so no reuse is involved and the frame
        // alone sets the layout.
        auto cell = std::make_shared<QVCustomerGeneralCell>(kit::TableViewCellStyle::Default,
                                                            "GeneralCell", c.type);
        cell->setFrame(Rect(0, 0, 375, c.height));
        // Type 4 has no fill step and is checked as an empty cell.
        if (c.fill) c.fill(*cell);
        cell->layoutIfNeeded();
        c.check(*cell);
    }
}

// On a 414-wide screen the type-7 arrow starts 25.5 points from the right edge, at x 388.5.
TEST_F(QVCustomerGeneralCellTest, LargeScreenMovesTheArrow) {
    settings().set("device.screen.width", 414);
    settings().set("device.screen.height", 736);
    settings().set("device.screen.scale", 3);
    auto cell = std::make_shared<QVCustomerGeneralCell>(kit::TableViewCellStyle::Default,
                                                        "GeneralCell", 7);
    cell->setFrame(Rect(0, 0, 414, 44));
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->iconImageArrowView()->frame().x(), 414 - 25.5);
}

TEST_F(QVCustomerGeneralCellTest, AskButtonTellsTheDelegate) {
    struct Delegate : QVCustomerGeneralCellDelegate {
        void customerCellForButtonAskClick(QVCustomerGeneralCell& cell,
                                           const std::shared_ptr<void>& model) override {
            asked.push_back({&cell, model});
        }
        std::vector<std::pair<QVCustomerGeneralCell*, std::shared_ptr<void>>> asked;
    };
    auto cell = std::make_shared<QVCustomerGeneralCell>(kit::TableViewCellStyle::Default,
                                                        "GeneralCell", 8);
    auto delegate = std::make_shared<Delegate>();
    // The model is an int handed over as shared_ptr<void>, so the check below compares the very
    // pointer the delegate gets back.
    auto model = std::make_shared<int>(7);
    cell->setDelegate(delegate);
    cell->setCurrDataModel(model);
    // Firing TouchUpInside on the button must reach the delegate exactly once, with the cell
    // itself and the current model.
    cell->rightButton()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    ASSERT_EQ(delegate->asked.size(), 1u);
    EXPECT_EQ(delegate->asked[0].first, cell.get());
    EXPECT_EQ(delegate->asked[0].second, model);
    cell->setRightButtonHidden(true);
    cell->setUpLineHidden(true);
    EXPECT_TRUE(cell->rightButton()->isHidden());
    EXPECT_TRUE(cell->upLineView()->isHidden());
    // Once the test drops its delegate reference, askClick is called again with no assertion, so
    // this step fails only if that call fails.
    delegate.reset();
    cell->askClick();  // no delegate: nothing
}

}  // namespace
