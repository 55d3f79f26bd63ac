/*
 * Tests four scrolling helpers: the parallax header, navigation bar translation, the load-more
 * footer and the pan gesture recognizer. Each test builds views with fixed frames and drives them
 * as a scroll view or a user would, by calling layoutHeaderViewForScrollViewOffset,
 * scrollViewDidScroll, the pan steps or UIDriver taps. It then checks frames, alphas and callback
 * counts. The pan test runs without the UiTest fixture.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LoadMoreFooter.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationBarTranslation.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/ParallaxHeader.h"
#include "kit/ui/TableView.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/Window.h"
#include "UiTest.h"

using kit::LoadMoreFooter;
using kit::Rect;

namespace {

// Adds nothing to UiTest; it only gives these tests that fixture's setup.
class ScrollingHelpersTest : public uitest::UiTest {};

TEST_F(ScrollingHelpersTest, ParallaxHeaderMovesAtHalfSpeedUpAndStretchesDown) {
    auto image = kit::Image::withColor(kit::Color::black(), {320, 200});
    auto header = kit::ParallaxHeader::parallaxHeaderViewWithImage(image, {320, 200});
    EXPECT_EQ(header->frame(), Rect(0, 0, 320, 200));
    EXPECT_EQ(header->imageView()->image(), image);
    // The title runs from below the bars to near the bottom.
    EXPECT_EQ(header->headerTitleLabel()->frame(),
              Rect(10, kit::ParallaxHeader::kBarsHeight, 300, 200 - kit::ParallaxHeader::kBarsHeight - 8));

    // The cases run in order on one header, so each starts from the layout the previous case left.
    // The last one checks the return from a stretched state.
    struct Case {
        double y;
        Rect header, image;
    } cases[] = {
        {0, {0, 0, 320, 200}, {0, 0, 320, 200}},
        {80, {0, 0, 320, 200}, {0, 40, 320, 200}},    // leaves at half speed
        {-60, {0, -60, 320, 260}, {0, 0, 320, 260}},  // grows upwards, the picture fills it
        {10, {0, 0, 320, 200}, {0, 5, 320, 200}},     // and back
    };
    // Scrolling up (y > 0) keeps the header frame and moves the image down by y/2: 80 gives 40 and
    // 10 gives 5. Pulling down (y < 0) moves the header's top to y and adds -y to its height: -60
    // gives a frame at -60 with height 260 and an image that fills it from 0.
    for (const auto& c : cases) {
        header->layoutHeaderViewForScrollViewOffset({0, c.y});
        EXPECT_EQ(header->frame(), c.header) << c.y;
        EXPECT_EQ(header->imageView()->frame(), c.image) << c.y;
        // The title's bottom stays 8 points above the header's bottom while its height stays
        // fixed, so a stretch moves the title but never resizes it.
        EXPECT_EQ(header->headerTitleLabel()->frame().maxY(), c.header.height() - 8) << "the title keeps to the bottom";
        EXPECT_EQ(header->headerTitleLabel()->frame().height(), 200 - kit::ParallaxHeader::kBarsHeight - 8) << c.y;
    }
}

TEST_F(ScrollingHelpersTest, NavigationBarSlidesAwayAndFadesItsElementsButNotItsBackground) {
    auto bar = kit::NavigationBar::create(Rect(0, 20, 320, 44));
    auto item = std::make_shared<kit::NavigationItem>();
    item->setTitle("标题");
    bar->setItems({item});
    bar->layoutIfNeeded();

    // Half of the 44-point bar height, -22, is halfway through sliding away. The elements alpha of
    // 1 - 0.5 matches that progress.
    kit::NavigationBarTranslation::setTranslationY(*bar, -44 * 0.5);
    kit::NavigationBarTranslation::setElementsAlpha(*bar, 1 - 0.5);
    EXPECT_EQ(kit::NavigationBarTranslation::translationY(*bar), -22);
    EXPECT_EQ(bar->frame().y(), 20) << "a translation, not a new frame";
    EXPECT_EQ(bar->backgroundView()->alpha(), 1);
    int faded = 0;
    // Every subview except the background and the hairline takes the elements alpha. The counter
    // makes sure at least one such element exists, so the loop checks something.
    for (const auto& sub : bar->subviews()) {
        if (sub == bar->backgroundView() || sub == bar->hairlineView()) continue;
        EXPECT_EQ(sub->alpha(), 0.5);
        ++faded;
    }
    EXPECT_GT(faded, 0);
    // reset restores the identity transform and full alpha on every subview.
    kit::NavigationBarTranslation::reset(*bar);
    EXPECT_TRUE(bar->transform().isIdentity());
    for (const auto& sub : bar->subviews()) EXPECT_EQ(sub->alpha(), 1);
}

// A data source with a fixed number of identical rows, 20 unless changed, which is enough for the
// footer to start out of sight in the 480-point table.
class Rows : public kit::TableViewDataSource {
public:
    long numberOfRowsInSection(kit::TableView&, long) override { return rows; }
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override {
        return kit::TableViewCell::create(kit::TableViewCellStyle::Default, std::string("row"));
    }
    long rows = 20;
};

TEST_F(ScrollingHelpersTest, LoadMoreFooterAsksOnceUntilTheRowsArriveAndStopsWhenThereIsNoMore) {
    auto window = kit::Window::create(Rect(0, 0, 320, 480));
    window->setHidden(false);
    auto table = kit::TableView::create(Rect(0, 0, 320, 480));
    auto rows = std::make_shared<Rows>();
    table->setDataSource(rows);
    window->addSubview(table);
    int asked = 0;
    auto footer = LoadMoreFooter::footerWithRefreshingBlock([&] { ++asked; });
    // Installing puts the footer in the table's footer slot; it starts in the Idle state.
    footer->install(*table);
    table->reloadData();
    window->layoutIfNeeded();
    EXPECT_EQ(table->tableFooterView(), footer);
    EXPECT_EQ(footer->stateLabel()->text(), LoadMoreFooter::textFor(LoadMoreFooter::State::Idle));

    footer->scrollViewDidScroll(*table);
    EXPECT_EQ(asked, 0) << "the footer is not in sight yet";
    // At this offset the bottom of the content meets the table's bottom edge, which brings the
    // footer into view.
    double bottom = table->contentSize().height - table->bounds().height();
    table->setContentOffset({0, bottom});
    footer->scrollViewDidScroll(*table);
    // A second scroll event while refreshing does not ask again.
    footer->scrollViewDidScroll(*table);
    EXPECT_EQ(asked, 1) << "once, while refreshing";
    EXPECT_TRUE(footer->isRefreshing());

    footer->endRefreshingWithNoMoreData();
    kit::UIDriver driver(window);
    // In the no-more-data state neither a tap nor a scroll starts a refresh.
    driver.tap(*footer);
    footer->scrollViewDidScroll(*table);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(footer->stateLabel()->text(), LoadMoreFooter::textFor(LoadMoreFooter::State::NoMoreData));

    // After resetNoMoreData a tap on the footer starts a refresh, and the tap reports that it was
    // handled.
    footer->resetNoMoreData();
    EXPECT_TRUE(driver.tap(*footer));
    EXPECT_EQ(asked, 2) << "a tap asks too";
    // endRefreshing takes the footer back to Idle.
    footer->endRefreshing();
    EXPECT_EQ(footer->state(), LoadMoreFooter::State::Idle);
}

}  // namespace

namespace {

TEST(PanGestureRecognizerTest, StepsRunTheActionsInOrderAndADelegateMayRefuse) {
    auto view = kit::View::create(Rect(0, 0, 100, 100));
    std::vector<std::pair<kit::GestureState, double>> seen;
    // The action records the phase and vertical translation at each call, so the vector shows the
    // order of the steps.
    auto pan = kit::PanGestureRecognizer::create([&](kit::GestureRecognizer& g) {
        auto& p = static_cast<kit::PanGestureRecognizer&>(g);
        seen.emplace_back(p.phase(), p.translation().y);
    });
    // pan() on a view the recognizer is not attached to returns false.
    EXPECT_FALSE(pan->pan(*view, {0, 10})) << "not attached to a view";
    view->addGestureRecognizer(pan);
    // beginPan reports Began with zero translation. Each movePan reports Changed with the
    // translation passed in, measured from the start, not summed: 10, then 25. endPan reports
    // Ended with the last value, 25.
    ASSERT_TRUE(pan->beginPan(*view));
    pan->movePan({0, 10});
    pan->movePan({0, 25});
    pan->endPan();
    pan->movePan({0, 99});  // over: ignored
    EXPECT_EQ(seen, (std::vector<std::pair<kit::GestureState, double>>{{kit::GestureState::Began, 0},
                                                                        {kit::GestureState::Changed, 10},
                                                                        {kit::GestureState::Changed, 25},
                                                                        {kit::GestureState::Ended, 25}}));
    // After the gesture ends the recognizer is back in Possible.
    EXPECT_EQ(pan->phase(), kit::GestureState::Possible);

    // A delegate that refuses in gestureRecognizerShouldBegin stops pan() before the action ever
    // runs.
    struct Refuse : kit::GestureRecognizerDelegate {
        bool gestureRecognizerShouldBegin(kit::GestureRecognizer&) override { return false; }
    };
    auto refuse = std::make_shared<Refuse>();
    pan->setDelegate(refuse);
    seen.clear();
    EXPECT_FALSE(pan->pan(*view, {0, 5}));
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(pan->phase(), kit::GestureState::Possible);
}

}  // namespace
