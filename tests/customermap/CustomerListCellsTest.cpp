/*
 * Unit tests for the customer map's list cells and map button, run as KitTest fixtures without
 * launching the app. Each row cell is fed an entry dictionary through setupCustomerData, and its
 * label texts, star image, colours and frames are read back. Screen size comes from device
 * settings, and each layout case sets it before building its cell. The action-row test places a
 * cell in a shown window so that UIDriver taps reach its buttons, and a recording delegate logs
 * what each button reports.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "customermap/QVCityCustomerListTableViewCell.h"
#include "customermap/QVCustomerCityBottomCell.h"
#include "customermap/QVMapViewButton.h"
#include "kit/ui/Image.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextMeasure.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "shell/GWGlobalInfo.h"
#include "support/TestEnvironment.h"

namespace {

// Builds an opaque colour from a hex text through GWGlobalInfo::getColorAlpha, so expected colours
// can be written as hex codes such as "f74b30".
kit::Color colour(const char* hex) { return GWGlobalInfo::getColorAlpha(hex, 1); }

class CustomerListCellsTest : public testsupport::KitTest {
protected:
    // Screen size in points and scale, as the device settings give them.
    void setScreen(double width, double height, double scale) {
        settings().set("device.screen.width", kit::Value(width));
        settings().set("device.screen.height", kit::Value(height));
        settings().set("device.screen.scale", kit::Value(scale));
    }
    // Each call gives a fresh Default-style cell with the reuse identifier "customerCell", so no
    // state carries over from an earlier test.
    static std::shared_ptr<QVCityCustomerListTableViewCell> row() {
        return std::make_shared<QVCityCustomerListTableViewCell>(kit::TableViewCellStyle::Default, "customerCell");
    }
};

// Distances are in kilometres: 1 and above shows two decimals (12.345 gives "12.35公里"), below 1
// shows rounded metres (0.1234 gives "123米", and 0.1 still gives "100米"), and below 0.1 shows
// "100米以内". Zero, negatives and non-numeric values show an empty text, while the numeric text
// "2.5" is read as a number.
TEST_F(CustomerListCellsTest, DistanceTexts) {
    struct Case {
        kit::Value distance;  // null: no "distance"
        std::string text;
    };
    const std::vector<Case> cases = {
        {1, "1.00公里"},       {12.345, "12.35公里"}, {"2.5", "2.50公里"}, {0.1234, "123米"},
        {0.1, "100米"},        {0.999, "999米"},      {0.05, "100米以内"}, {0.0001, "100米以内"},
        {0, ""},               {-3, ""},              {kit::Value(), ""},  {kit::Value(kit::Array{1}), ""},
        {"far", ""},
    };
    auto cell = row();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance.description());
        kit::Dictionary entry{{"fullName", "张伟"}};
        // A null case leaves the key out entirely, which is different from storing a null value
        // under it.
        if (!c.distance.isNull()) entry.set("distance", c.distance);
        // Across this file, the fourth argument decides whether the distance label shows, the
        // fifth separates address rows (true) from mobile rows (false), and the last is the city a
        // mobile row names.
        cell->setupCustomerData(kit::Value(entry), std::nullopt, {}, true, true, std::nullopt);
        // value_or("<nil>") makes a nil text fail the cases that expect "" instead of matching
        // them.
        EXPECT_EQ(cell->distanceLabel()->text().value_or("<nil>"), c.text);
        EXPECT_FALSE(cell->distanceLabel()->isHidden());
    }
    // With the fourth argument false, the label hides even though the entry has a valid distance.
    cell->setupCustomerData(kit::Value(kit::Dictionary{{"distance", 1}}), std::nullopt, {}, false, true,
                            std::nullopt);
    EXPECT_TRUE(cell->distanceLabel()->isHidden());
}

// The location text joins the address parts that are texts, with no separator. Parts of any other
// type are skipped, and the title shows only a non-empty text name.
TEST_F(CustomerListCellsTest, TextsStarAndColours) {
    auto cell = row();
    // City and street only: no "(null)".
    cell->setupCustomerData(kit::Value(kit::Dictionary{{"city", "北京市"}, {"street", "三里屯路19号"}}),
                            std::nullopt, {}, true, true, std::string("北京市"));
    EXPECT_EQ(*cell->locationLabel()->text(), "北京市三里屯路19号");
    EXPECT_EQ(*cell->titleLabel()->text(), "");

    // Parts of the wrong type read as empty; the name only as a non-empty text.
    cell->setupCustomerData(kit::Value(kit::Dictionary{{"fullName", 7}, {"province", kit::Array{}},
                                                       {"city", "上海市"}, {"district", 3}, {"street", "人民大道"}}),
                            std::nullopt, {}, true, true, std::nullopt);
    EXPECT_EQ(*cell->locationLabel()->text(), "上海市人民大道");
    EXPECT_EQ(*cell->titleLabel()->text(), "");

    // The mobile section names the city; nil drops out.
    cell->setupCustomerData(kit::Value(kit::Dictionary{{"fullName", "黄敏"}}), std::nullopt, {}, true, false,
                            std::string("北京市"));
    // A mobile row shows the fixed prefix followed by the last argument, and shows the prefix
    // alone when that argument is nullopt.
    EXPECT_EQ(*cell->locationLabel()->text(), "手机号归属地：北京市");
    EXPECT_EQ(*cell->titleLabel()->text(), "黄敏");
    cell->setupCustomerData(kit::Value(kit::Dictionary{}), std::nullopt, {}, true, false, std::nullopt);
    EXPECT_EQ(*cell->locationLabel()->text(), "手机号归属地：");

    // An entry that is no dictionary shows empty texts.
    cell->setupCustomerData(kit::Value("junk"), std::nullopt, {}, true, true, std::nullopt);
    EXPECT_EQ(*cell->locationLabel()->text(), "");
    // A non-dictionary entry also clears the star set by earlier calls.
    EXPECT_FALSE(cell->starImageView()->image());

    // Stars.
    struct Star {
        kit::Value category;
        bool shown;
    };
    // The star shows only for a positive number or numeric text. 0, -1, a missing key and a
    // dictionary all leave it empty.
    for (const Star& s : std::vector<Star>{{0, false}, {kit::Value(), false}, {-1, false}, {3, true},
                                           {"5", true}, {kit::Value(kit::Dictionary{}), false}}) {
        SCOPED_TRACE(s.category.description());
        kit::Dictionary entry;
        if (!s.category.isNull()) entry.set("category", s.category);
        cell->setupCustomerData(kit::Value(entry), std::nullopt, {}, true, true, std::nullopt);
        EXPECT_EQ(bool(cell->starImageView()->image()), s.shown);
    }
    cell->setupCustomerData(kit::Value(kit::Dictionary{{"category", 3}}), std::nullopt, {}, true, true, std::nullopt);
    // The image name is "home_classify_" followed by the category, so 3 gives "home_classify_3".
    EXPECT_EQ(cell->starImageView()->image(), kit::Image::named("home_classify_3"));

    // Colours follow the open action row; a mobile row stays grey.
    cell->setIsAttached(true);
    cell->setupCustomerData(kit::Value(kit::Dictionary{{"city", "北京市"}}), std::nullopt, {}, true, true,
                            std::nullopt);
    EXPECT_EQ(cell->locationLabel()->textColor(), colour("f74b30"));
    EXPECT_EQ(cell->backgroundColor(), colour("fafafa"));
    cell->setupCustomerData(kit::Value(kit::Dictionary{}), std::nullopt, {}, true, false, std::string("北京市"));
    EXPECT_EQ(cell->locationLabel()->textColor(), colour("8e8e93"));
    EXPECT_EQ(cell->backgroundColor(), colour("fafafa"));
    cell->setIsAttached(false);
    cell->setupCustomerData(kit::Value(kit::Dictionary{{"city", "北京市"}}), std::nullopt, {}, true, true,
                            std::nullopt);
    EXPECT_EQ(cell->locationLabel()->textColor(), colour("8e8e93"));
    EXPECT_EQ(cell->backgroundColor(), kit::Color::whiteColor());

    // setLocationLabelColor applies the same two colour pairs directly, without new data.
    cell->setLocationLabelColor(true, true);
    EXPECT_EQ(cell->locationLabel()->textColor(), colour("f74b30"));
    EXPECT_EQ(cell->backgroundColor(), colour("fafafa"));
    cell->setLocationLabelColor(false, false);
    EXPECT_EQ(cell->locationLabel()->textColor(), colour("8e8e93"));
    EXPECT_EQ(cell->backgroundColor(), kit::Color::whiteColor());
}

// In these cases, row height, avatar and gap follow the scale alone: scale 3 gives 66/52/6.6 and
// scale 2 gives 60/48/6, even at the same 375-point width. For a 60 row, nameY = (60 - 35 - 6 -
// 0.5) / 2 = 9.25, the title starts at x = 11 + 48 + 18 = 77, and the location sits at 9.25 + 20 +
// 6 = 35.25.
TEST_F(CustomerListCellsTest, RowLayoutBySize) {
    struct Case {
        const char* what;
        double w, h, scale;
        double rowHeight, avatar, gap;
    };
    const std::vector<Case> cases = {
        {"1242 x 2208", 414, 736, 3, 66, 52, 6.6},
        {"1125 x 2001", 375, 667, 3, 66, 52, 6.6},
        {"750 x 1334", 375, 667, 2, 60, 48, 6},
        {"640 x 1136", 320, 568, 2, 60, 48, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setScreen(c.w, c.h, c.scale);
        EXPECT_EQ(QVCityCustomerListTableViewCell::rowHeight(), c.rowHeight);
        auto cell = row();
        const double h = c.rowHeight, a = c.avatar, g = c.gap, S = c.w;
        EXPECT_EQ(cell->headerImageView()->frame(), kit::Rect(11, (h - a) / 2, a, a));
        EXPECT_EQ(cell->headerImageView()->cornerRadius(), a / 2);
        // The 16-point star sits over the avatar's bottom-right corner, 4 points inside it (x = 39
        // for a 48 avatar).
        EXPECT_EQ(cell->starImageView()->frame(), kit::Rect(11 + a - 20, (h - a) / 2 + a - 20, 16, 16));
        const double nameY = (h - 35 - g - 0.5) / 2;
        EXPECT_EQ(cell->titleLabel()->frame(), kit::Rect(11 + a + 18, nameY, 180, 20));
        EXPECT_EQ(cell->locationLabel()->frame(), kit::Rect(11 + a + 18, nameY + 20 + g, S - (11 + a + 18), 15));
        // The distance box is 90 wide and starts 100 from the right edge, which leaves a 10-point
        // margin. It stays hidden until data asks for it.
        EXPECT_EQ(cell->distanceLabel()->frame(), kit::Rect(S - 100, nameY, 90, 14));
        EXPECT_TRUE(cell->distanceLabel()->isHidden());
        // The 0.5-high separator sits on the row's bottom edge, inset 20 on each side.
        EXPECT_EQ(cell->lineView()->frame(), kit::Rect(20, h - 0.5, S - 40, 0.5));
        EXPECT_EQ(cell->selectionStyle(), kit::TableViewCellSelectionStyle::None);
    }
}

// Records each button callback as a line of text, in order, so the test can compare the whole
// sequence. The arrive line also carries the entry's description.
class RecordingBottomDelegate : public QVCustomerCityBottomCellDelegate {
public:
    void customerCityBottomCellHomeBtnClicked(QVCustomerCityBottomCell&, long id) override {
        events.push_back("home " + std::to_string(id));
    }
    void customerCityBottomCellArriveBtnClicked(QVCustomerCityBottomCell&, long id,
                                                const kit::Value& entry) override {
        events.push_back("arrive " + std::to_string(id) + " " + entry.description());
    }
    void customerCityBottomCellAddressBtnClicked(QVCustomerCityBottomCell&, long id) override {
        events.push_back("address " + std::to_string(id));
    }
    std::vector<std::string> events;
};

// The cell is added to a shown window's root view so that driver taps go through real hit-testing.
TEST_F(CustomerListCellsTest, ActionRowButtonsReportTheCustomer) {
    setScreen(320, 568, 2);
    // The row in a shown table, tapped through the window.
    auto window = kit::Window::create();
    auto root = std::make_shared<kit::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto table = kit::TableView::create(kit::Rect(0, 0, 320, 568), kit::TableViewStyle::Plain);
    root->view()->addSubview(table);
    auto delegate = std::make_shared<RecordingBottomDelegate>();

    auto cell = QVCustomerCityBottomCell::cellWithTableView(*table, true);
    EXPECT_EQ(cell->reuseIdentifier(), std::optional<std::string>("bottomCell"));
    EXPECT_EQ(cell->backgroundColor(), colour("bdccd4"));
    cell->setDelegate(delegate);
    cell->setFrame(kit::Rect(0, 0, 320, 50));
    root->view()->addSubview(cell);
    kit::UIDriver driver(window);
    driver.settle();
    // After settling, a 4-high strip runs across the top, the home button fills the left half
    // minus the 0.5 divider, and the right button starts at 160.
    EXPECT_EQ(cell->topView()->frame(), kit::Rect(0, 0, 320, 4));
    EXPECT_EQ(cell->homeButton()->frame(), kit::Rect(0, 0, 159.5, 50));
    EXPECT_EQ(cell->lineView()->frame(), kit::Rect(159.5, 14, 0.5, 26));
    EXPECT_EQ(cell->rightButton()->frame(), kit::Rect(160, 0, 160.5, 50));
    EXPECT_EQ(cell->upLineView()->frame(), kit::Rect(20, 49.4, 300, 0.5));

    // No "cSid": identifier 0.
    cell->initCellData(kit::Value(kit::Dictionary{{"fullName", "李娜"}}), true);
    // An address row titles the right button "到这里去" and reports arrive. A mobile row titles it
    // "添加地址" and reports address. The text "cSid" "102" is read as 102.
    EXPECT_EQ(cell->rightButton()->currentTitle(), std::optional<std::string>("到这里去"));
    EXPECT_TRUE(driver.tap(*cell->homeButton()));
    EXPECT_TRUE(driver.tap(*cell->rightButton()));
    // A text "cSid" on a mobile row.
    cell->initCellData(kit::Value(kit::Dictionary{{"cSid", "102"}}), false);
    EXPECT_EQ(cell->rightButton()->currentTitle(), std::optional<std::string>("添加地址"));
    EXPECT_TRUE(driver.tap(*cell->rightButton()));
    // A "cSid" of the wrong type reads 0.
    cell->initCellData(kit::Value(kit::Dictionary{{"cSid", kit::Array{}}}), true);
    EXPECT_TRUE(driver.tap(*cell->homeButton()));
    EXPECT_EQ(delegate->events.size(), 4u);
    EXPECT_EQ(delegate->events[0], "home 0");
    // Only the prefix is checked, since the form of the entry's description is not fixed here.
    EXPECT_EQ(delegate->events[1].rfind("arrive 0 ", 0), 0u);
    EXPECT_EQ(delegate->events[2], "address 102");
    EXPECT_EQ(delegate->events[3], "home 0");

    // The delegate is held weakly: once gone, taps reach nobody.
    delegate.reset();
    EXPECT_TRUE(driver.tap(*cell->homeButton()));
    window.reset();
}

// The true variant puts the title first with the arrow image to its right. setHighlighted(true) is
// ignored, so isHighlighted stays false.
TEST_F(CustomerListCellsTest, MapButtonVariants) {
    QVMapViewButton top(kit::Rect(0, 0, 200, 44), true);
    top.setTitle(std::string("北京市8人"));
    top.setImage(kit::Image::named("open_city_arrow"));
    top.setHighlighted(true);
    EXPECT_FALSE(top.isHighlighted());
    top.layoutIfNeeded();
    const double tw = top.titleLabel()->frame().width();
    // The tolerance of 1 allows for rounding against a measurement at an effectively unbounded
    // width of 1e6.
    EXPECT_NEAR(tw, kit::TextMeasure::measure("北京市8人", kit::Font::boldSystemFont(18), 1e6).width, 1);
    // Title and 11.5-wide image are centred together: x = (200 - tw - 11.5) / 2. The image's y of
    // 16.5 centres its 11 points in the 44-point height.
    EXPECT_EQ(top.titleLabel()->frame(), kit::Rect((200 - tw - 11.5) / 2, 0, tw, 44));
    EXPECT_EQ(top.imageView()->frame(), kit::Rect(top.titleLabel()->frame().maxX(), 16.5, 11.5, 11));
    EXPECT_EQ(top.titleLabel()->font(), kit::Font::boldSystemFont(18));
    EXPECT_EQ(top.titleLabel()->textAlignment(), kit::TextAlignment::Right);

    QVMapViewButton bottom(kit::Rect(0, 0, 80, 60), false);
    bottom.setTitle(std::string("定位"));
    bottom.layoutIfNeeded();
    // The bottom variant centres the 24-point image horizontally ((80 - 24) / 2 = 28) and puts a
    // full-width title under it.
    EXPECT_EQ(bottom.imageView()->frame(), kit::Rect(28, 8, 24, 24));
    EXPECT_EQ(bottom.titleLabel()->frame(), kit::Rect(0, 34, 80, 20));
    EXPECT_EQ(bottom.titleColorForState(kit::ControlState::Normal), colour("323232"));
    EXPECT_EQ(bottom.titleLabel()->font(), kit::Font::boldSystemFont(12));
}

}  // namespace
