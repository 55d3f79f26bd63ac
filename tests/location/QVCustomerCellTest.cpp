/*
 * Exercises QVCustomerCell's swipe menu, its button and label layout per cell type and screen, and
 * its summary and selection setters. Gesture cases go through placeRow, which shows a window,
 * installs the swipes and attaches a delegate, then drive the row with UIDriver swipes and taps or
 * raw InputRouter pointer events and step the slide animations with the manual clock. Layout cases
 * only write the screen settings, build a cell and lay it out. Recorder logs each delegate message
 * in order; Silent answers none of them.
 */
#include "location/QVCustomerCell.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/display/InputRouter.h"
#include "kit/device/Device.h"
#include "kit/ui/Application.h"
#include "kit/ui/Image.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "shell/GWGlobalInfo.h"
#include "support/TestEnvironment.h"

namespace {

// Logs each delegate message as a short tag, in the order the cell sends them.
class Recorder : public QVCustomerCellDelegate {
public:
    void tableMenuShowInCell(QVCustomerCell&) override { events.push_back("menu"); }
    void customerCellForButtonPhoneClick(QVCustomerCell&) override { events.push_back("phone"); }
    void customerCellForButtonMarkClick(QVCustomerCell&) override { events.push_back("mark"); }
    void customerCellForButtonDeleteClick(QVCustomerCell&) override { events.push_back("delete"); }
    std::vector<std::string> events;
};

// A delegate that answers none of the messages.
class Silent : public QVCustomerCellDelegate {};

class QVCustomerCellTest : public testsupport::KitTest {
protected:
    // The window is dropped first, so the row and its views go while the test environment still
    // stands.
    void TearDown() override {
        window.reset();
        KitTest::TearDown();
    }
    // Must run before the cell is created or laid out, as every caller does, since the layout
    // reads these settings.
    void setScreen(double width, double height, double scale) {
        settings().set("device.screen.width", kit::Value(width));
        settings().set("device.screen.height", kit::Value(height));
        settings().set("device.screen.scale", kit::Value(scale));
    }
    // A row of 320 x 60 on a shown screen, with its swipes installed.
    std::shared_ptr<QVCustomerCell> placeRow(std::shared_ptr<QVCustomerCellDelegate> delegate) {
        setScreen(320, 568, 2);
        auto screen = std::make_shared<kit::ViewController>();
        window = kit::Window::create();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        auto cell = std::make_shared<QVCustomerCell>(kit::TableViewCellStyle::Subtitle, std::string("SearchCell"));
        // The row sits at y 100 in the screen, so window points at y 130 land on the middle of its
        // 60-point height.
        cell->setFrame(kit::Rect(0, 100, 320, 60));
        cell->setDelegate(delegate);
        // Installs the swipes; the delegate is set first so the gestures have someone to report
        // to.
        cell->setupGesture();
        screen->view()->addSubview(cell);
        driver = std::make_unique<kit::UIDriver>(window);
        driver->settle();
        return cell;
    }
    static bool shown(const std::shared_ptr<kit::View>& v) { return !v->isHidden(); }

    std::shared_ptr<kit::Window> window;
    std::unique_ptr<kit::UIDriver> driver;
};

TEST_F(QVCustomerCellTest, ButtonsAreRowHighSquaresAtTheEnds) {
    auto cell = placeRow(std::make_shared<Recorder>());
    // Each button is a 60 by 60 square: two end at the right edge (320 - 120 = 200 and 260), the
    // phone button starts at the left.
    EXPECT_EQ(cell->importantBtn()->frame(), kit::Rect(200, 0, 60, 60));
    EXPECT_EQ(cell->deleteBtn()->frame(), kit::Rect(260, 0, 60, 60));
    EXPECT_EQ(cell->phoneBtn()->frame(), kit::Rect(0, 0, 60, 60));
    EXPECT_EQ(cell->coverView()->frame(), kit::Rect(0, 0, 320, 60));
    EXPECT_EQ(cell->coverBgView()->frame(), kit::Rect(0, 0, 300, 60));
    EXPECT_EQ(cell->importantBtn()->currentTitle(), std::optional<std::string>("标为\n重要"));
    EXPECT_EQ(cell->importantBtn()->backgroundColor(), kit::Color::orange());
    // The two-line title shows both lines.
    EXPECT_EQ(cell->importantBtn()->titleLabel()->numberOfLines(), 0);
    // A height above one and a half line heights means the label laid out both lines of the title.
    EXPECT_GT(cell->importantBtn()->titleLabel()->frame().height(),
              1.5 * kit::Font::systemFont(14).lineHeight());
    EXPECT_TRUE(cell->buttonView()->isHidden());
    EXPECT_EQ(cell->systemVer(), 9.3);
}

TEST_F(QVCustomerCellTest, SwipeLeftOpensAndAnyTouchCloses) {
    auto delegate = std::make_shared<Recorder>();
    auto cell = placeRow(delegate);
    // The left swipe reports "menu" at once and moves the cover 120 points left (two buttons) in
    // the model; the buttons show only after 0.5 s, hence hidden at 0.49 and shown at 0.51.
    ASSERT_TRUE(driver->swipe(*cell, kit::SwipeDirection::Left));
    EXPECT_EQ(delegate->events, std::vector<std::string>{"menu"});
    EXPECT_TRUE(cell->isLeftShowing());
    EXPECT_EQ(cell->coverView()->frame().x(), -120);
    EXPECT_TRUE(cell->buttonView()->isHidden()) << "the buttons show once the slide is over";
    advance(0.49);
    EXPECT_TRUE(cell->buttonView()->isHidden());
    advance(0.02);
    EXPECT_TRUE(shown(cell->buttonView()));
    EXPECT_TRUE(shown(cell->importantBtn()));
    EXPECT_TRUE(shown(cell->deleteBtn()));
    EXPECT_FALSE(shown(cell->phoneBtn()));
    EXPECT_EQ(delegate->events, std::vector<std::string>{"menu"});

    // The uncovered buttons answer taps.
    ASSERT_TRUE(driver->tap(*cell->deleteBtn()));
    ASSERT_TRUE(driver->tap(*cell->importantBtn()));
    std::vector<std::string> expected = {"menu", "delete", "mark"};
    EXPECT_EQ(delegate->events, expected);
    EXPECT_TRUE(cell->isLeftShowing()) << "a button keeps its touch";

    // A tap on the cover closes the row.
    driver->tap(kit::Point{60, 130});
    EXPECT_EQ(cell->coverView()->frame().x(), 0);
    advance(0.5);
    EXPECT_FALSE(cell->isLeftShowing());
    EXPECT_TRUE(cell->buttonView()->isHidden());
    EXPECT_TRUE(cell->deleteBtn()->isHidden());
    EXPECT_EQ(delegate->events, expected);

    // A swipe to the right on an open row closes it too, without the phone.
    ASSERT_TRUE(driver->swipe(*cell, kit::SwipeDirection::Left));
    advance(0.5);
    ASSERT_TRUE(driver->swipe(*cell, kit::SwipeDirection::Right));
    advance(0.5);
    EXPECT_EQ(cell->coverView()->frame().x(), 0);
    EXPECT_FALSE(cell->isLeftShowing());
    EXPECT_TRUE(cell->importantBtn()->isHidden());
    advance(2);
    expected = {"menu", "delete", "mark", "menu"};
    EXPECT_EQ(delegate->events, expected);
}

TEST_F(QVCustomerCellTest, SwipeRightOnAClosedRowRunsThePhoneGesture) {
    auto delegate = std::make_shared<Recorder>();
    auto cell = placeRow(delegate);
    // On a closed row the cover moves right by one button width (60), shows the phone button after
    // 0.5 s while sliding back, and only after a further 0.5 s sends "phone" and hides it.
    ASSERT_TRUE(driver->swipe(*cell, kit::SwipeDirection::Right));
    EXPECT_EQ(delegate->events, std::vector<std::string>{"menu"});
    EXPECT_EQ(cell->coverView()->frame().x(), 60);
    advance(0.5);
    EXPECT_TRUE(shown(cell->phoneBtn()));
    EXPECT_EQ(cell->coverView()->frame().x(), 0) << "the second slide brings the cover back";
    EXPECT_EQ(delegate->events, std::vector<std::string>{"menu"});
    advance(0.5);
    EXPECT_TRUE(cell->phoneBtn()->isHidden());
    EXPECT_TRUE(cell->buttonView()->isHidden());
    std::vector<std::string> expected = {"menu", "phone"};
    EXPECT_EQ(delegate->events, expected);
    EXPECT_FALSE(cell->isLeftShowing());
}

TEST_F(QVCustomerCellTest, TheWindowTurnsAQuickSidewaysDragIntoTheSwipe) {
    auto delegate = std::make_shared<Recorder>();
    auto cell = placeRow(delegate);
    kit::InputRouter router(window);
    // A 100-point drag left at the row's height in three events with no time passing between them
    // is read as a quick swipe.
    router.pointerDown(kit::Point{280, 130});
    router.pointerMoved(kit::Point{230, 131});
    router.pointerUp(kit::Point{180, 132});
    EXPECT_TRUE(cell->isLeftShowing());
    advance(0.5);
    EXPECT_TRUE(shown(cell->deleteBtn()));
    // A click on the row closes it again.
    router.pointerDown(kit::Point{100, 130});
    router.pointerUp(kit::Point{100, 130});
    advance(0.5);
    EXPECT_FALSE(cell->isLeftShowing());
    EXPECT_EQ(delegate->events, std::vector<std::string>{"menu"});
}

TEST_F(QVCustomerCellTest, ADelegateThatAnswersNothingStillSeesTheMenuOpen) {
    auto cell = placeRow(std::make_shared<Silent>());
    ASSERT_TRUE(driver->swipe(*cell, kit::SwipeDirection::Left));
    advance(0.5);
    EXPECT_TRUE(cell->isLeftShowing());
    EXPECT_TRUE(shown(cell->deleteBtn()));
    // Without any delegate (it is held weakly) the phone gesture ends quietly.
    cell->setDelegate(std::make_shared<Recorder>());
    EXPECT_FALSE(cell->delegate());
    ASSERT_TRUE(driver->swipe(*cell, kit::SwipeDirection::Right));
    advance(2);
    EXPECT_FALSE(cell->isLeftShowing());
}

TEST_F(QVCustomerCellTest, SetMenuHiddenSlidesBackThenRunsTheHandler) {
    auto cell = placeRow(std::make_shared<Recorder>());
    ASSERT_TRUE(driver->swipe(*cell, kit::SwipeDirection::Left));
    advance(0.5);
    int handled = 0;
    // Passing false clears isLeftShowing at once, yet the cover stays at -120 and the handler does
    // not run within a second.
    cell->setMenuHidden(false, true, [&] { ++handled; });
    EXPECT_FALSE(cell->isLeftShowing());
    advance(1);
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(cell->coverView()->frame().x(), -120);
    // Hiding puts the cover's model frame back at 0 at once; the handler runs when the 0.5 s slide
    // ends.
    cell->setMenuHidden(true, true, [&] { ++handled; });
    EXPECT_EQ(cell->coverView()->frame().x(), 0);
    advance(0.5);
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(cell->buttonView()->isHidden());
}

// A row closed before its swipes were set up (the system version not read
// yet) keeps its cover, which holds the whole row.
TEST_F(QVCustomerCellTest, ClosingARowWithoutItsSwipesKeepsTheCover) {
    // No window and no setupGesture here, so systemVer is still 0 when the row is closed.
    setScreen(320, 568, 2);
    auto cell = std::make_shared<QVCustomerCell>(kit::TableViewCellStyle::Subtitle, std::string("c"));
    cell->setFrame(kit::Rect(0, 0, 320, 60));
    cell->layoutIfNeeded();
    ASSERT_EQ(cell->systemVer(), 0);
    int handled = 0;
    cell->setMenuHidden(true, true, [&] { ++handled; });
    advance(1);
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(cell->coverView()->isHidden());
    EXPECT_EQ(cell->coverView()->frame().x(), 0);
    EXPECT_TRUE(cell->buttonView()->isHidden());
}

TEST_F(QVCustomerCellTest, LayoutByTypeAndPhone) {
    struct Case {
        const char* what;
        double w, h, scale;
        bool large;
    };
    const std::vector<Case> phones = {
        {"1242 x 2208", 414, 736, 3, true}, {"1125 x 2001", 375, 667, 3, true}, {"750 x 1334", 375, 667, 2, false}};
    for (const auto& p : phones) {
        for (int type : {0, 1, 3}) {
            SCOPED_TRACE(std::string(p.what) + " type " + std::to_string(type));
            setScreen(p.w, p.h, p.scale);
            auto cell = std::make_shared<QVCustomerCell>(kit::TableViewCellStyle::Subtitle, std::string("c"));
            cell->setupCustomerData(QVSearchDataModel(), kit::IndexPath{}, type);
            cell->setFrame(kit::Rect(0, 0, p.w, 60));
            cell->layoutIfNeeded();
            const double W = p.w, H = 60, S = p.w;
            // Icon side d and title gap g; x is where the texts start: 11 + 52 + 18 = 81 on a
            // large phone, 11 + 48 + 20 = 79 otherwise.
            const double d = p.large ? 52 : 48, g = p.large ? 4 : 10;
            const double x = 11 + d + (p.large ? 18 : 20);
            EXPECT_EQ(cell->iconImageView()->frame(), kit::Rect(11, (H - d) / 2, d, d));
            EXPECT_EQ(cell->iconImageView()->cornerRadius(), d / 2);
            // Title and subtitle (18 each), the gap and a half point are centred in 60: (60 - 36 -
            // 10 - 0.5) / 2 = 6.75 on the small phone.
            const double titleY = (H - 18 - 18 - g - 0.5) / 2;
            if (type == 1) {
                const double m = W - 46 - 6 - 1;
                EXPECT_EQ(cell->titleLabel()->frame(), kit::Rect(x, titleY, m - x, 18));
                EXPECT_EQ(cell->subTitleLabel()->frame(), kit::Rect(x, titleY + 18 + 6, m - x, 18));
                EXPECT_EQ(cell->rightLineView()->frame(), kit::Rect(m, 5, 0.5, 50));
            } else {
                // Other types run to 20 points from the right edge: 375 - 79 - 20 = 276 wide on
                // the small phone.
                EXPECT_EQ(cell->titleLabel()->frame(), kit::Rect(x, titleY, W - x - 20, 18));
                EXPECT_EQ(cell->subTitleLabel()->frame(), kit::Rect(x, titleY + 18 + g, W - x - 20, 18));
            }
            if (type == 0) {
                // A 16-point star sits inside the icon's bottom-right corner: (43, 38) with the
                // 48-point icon.
                EXPECT_EQ(cell->starImageView()->frame(), kit::Rect(11 + d - 16, (H - d) / 2 + d - 16, 16, 16));
            }
            if (type == 3) {
                // The arrow's x follows the screen width, 414 - 36 = 378 on the large phone.
                EXPECT_EQ(cell->arrowView()->frame(), kit::Rect(S - 36, 22.5, 15, 15));
            }
            // The bottom line starts 7 points before the texts and stops 10 short of the screen
            // edge, at y 60 - 0.6 = 59.4.
            EXPECT_EQ(cell->upLineView()->frame(), kit::Rect(x - 7, H - 0.6, S - x - 10, 0.5));
        }
    }
}

TEST_F(QVCustomerCellTest, CompanyLayoutFollowsItsTexts) {
    setScreen(375, 667, 2);
    auto cell = std::make_shared<QVCustomerCell>(kit::TableViewCellStyle::Subtitle, std::string("c"));
    cell->titleLabel()->setText(std::string("杭州云客科技"));
    cell->companyBtn()->setTitle(std::string("公司"));
    // Type 8 lays the company button out after the title's measured text, so both texts are set
    // before layout.
    cell->setupCustomerData(QVSearchDataModel(), kit::IndexPath{}, 8);
    cell->setFrame(kit::Rect(0, 0, 375, 60));
    cell->layoutIfNeeded();
    kit::Rect title = cell->titleLabel()->frame();
    EXPECT_EQ(title.x(), 20);
    EXPECT_EQ(title.y(), 15);
    EXPECT_GT(title.width(), 0);
    EXPECT_EQ(cell->companyBtn()->frame().x(), title.maxX() + 5);
    EXPECT_EQ(cell->companyBtn()->frame().y(), 20);
    // On a 375 screen the line keeps 15 points at the left and 25 at the right: 375 - 40 = 335.
    EXPECT_EQ(cell->upLineView()->frame(), kit::Rect(15, 59.4, 335, 0.5));
    EXPECT_FALSE(cell->companyBtn()->isUserInteractionEnabled());
}

TEST_F(QVCustomerCellTest, SummaryRowsAndSelection) {
    struct Case {
        std::function<void(QVCustomerCell&)> set;
        const char* icon;
        const char* title;
        const char* subtitle;
        bool line;
    };
    // Each setter turns the cell into type 3, shows the arrow hidden just before, clears the star
    // and joins the count with a unit; only the tag row hides the bottom line.
    const std::vector<Case> cases = {
        {[](QVCustomerCell& c) { c.setNewCustomerWithType(3, 12); }, "importContact", "通讯录新增", "12人", true},
        {[](QVCustomerCell& c) { c.setScanInfoWithType(3, 4); }, "customer_scan", "待处理的名片", "4张", true},
        {[](QVCustomerCell& c) { c.setTagCustomerInfo(7, 3); }, "customer_tag", "标签", "7个", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto cell = std::make_shared<QVCustomerCell>(kit::TableViewCellStyle::Subtitle, std::string("c"));
        cell->arrowView()->setHidden(true);
        c.set(*cell);
        EXPECT_EQ(cell->cellType(), 3);
        EXPECT_EQ(cell->iconImageView()->image(), kit::Image::named(c.icon));
        ASSERT_TRUE(cell->iconImageView()->image());
        EXPECT_EQ(*cell->titleLabel()->text(), c.title);
        EXPECT_EQ(*cell->subTitleLabel()->text(), c.subtitle);
        EXPECT_FALSE(cell->arrowView()->isHidden());
        EXPECT_FALSE(cell->starImageView()->image());
        EXPECT_EQ(cell->upLineView()->isHidden(), !c.line);
    }

    auto cell = std::make_shared<QVCustomerCell>(kit::TableViewCellStyle::Subtitle, std::string("c"));
    // Selection paints the cover background red and the title white; clearing it restores a clear
    // background and a grey subtitle.
    cell->setIsCellSelected(true);
    EXPECT_EQ(cell->coverBgView()->backgroundColor(), kit::Color::rgba(249 / 255.0f, 7 / 255.0f, 0, 1));
    EXPECT_EQ(cell->titleLabel()->textColor(), kit::Color::whiteColor());
    cell->setIsCellSelected(false);
    EXPECT_EQ(cell->coverBgView()->backgroundColor(), kit::Color::clear());
    EXPECT_EQ(cell->subTitleLabel()->textColor(), GWGlobalInfo::getColorAlpha("8e8e93", 1));

    auto customer = std::make_shared<QVCustomerDAOModel>();
    // The count is written into the model's Gender and the cell becomes type 1; setCustomer then
    // stores that model and sets type 0.
    cell->setCustomerCount(customer, 5, 1);
    EXPECT_EQ(customer->Gender(), 5);
    EXPECT_EQ(cell->cellType(), 1);
    cell->setCustomer(customer, 0);
    EXPECT_EQ(cell->customer(), customer);
    EXPECT_EQ(cell->cellType(), 0);
}

}  // namespace
