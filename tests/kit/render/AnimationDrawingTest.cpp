// What View::animate draws: the model is final at once, the renderer draws
// each animated property moving along its curve on the loop's clock
// (a ManualClock here), interruptions go on from where the property was
// drawn, and transitions draw both screens part way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/render/Renderer.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "support/PixelProbe.h"
#include "support/TestEnvironment.h"

namespace {

using kit::Color;
using kit::Rect;
using kit::View;

bool isRed(const testsupport::Rgba& p) { return p.r > 200 && p.g < 60 && p.b < 60 && p.a > 200; }

// A white 400x100 stage with a red 20x20 square at x 0 (model), drawn at 1x.
class AnimationDrawingTest : public testsupport::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        stage = View::create(Rect(0, 0, 400, 100));
        stage->setBackgroundColor(Color::whiteColor());
        square = View::create(Rect(0, 40, 20, 20));
        square->setBackgroundColor(Color::rgba(1, 0, 0));
        stage->addSubview(square);
    }
    // The left edge of the drawn red square on row 50, -1 when none.
    int drawnLeft() {
        kit::Pixels p = kit::Renderer::renderView(*stage, 1.0);
        for (int x = 0; x < p.width; ++x)
            if (isRed(testsupport::unpremultiplied(p, x, 50))) return x;
        return -1;
    }
    void moveTo(double x) { square->setFrame(Rect(x, 40, 20, 20)); }

    std::shared_ptr<View> stage;
    std::shared_ptr<View> square;
};

// The curves: where the square is drawn a quarter, half and three quarters
// into a one-second move of 200 points (cubic Béziers of the platform).
TEST_F(AnimationDrawingTest, EachCurveDrawsTheMovePartWay) {
    struct Case {
        std::string name;
        std::function<void(std::function<void()>)> animate;
        double at[3];  // share of the way at 0.25, 0.5, 0.75 s
    };
    std::vector<Case> cases = {
        {"default ease-in-out", [](auto c) { View::animate(1.0, c); }, {0.1292, 0.5, 0.8708}},
        {"linear",
         [](auto c) { View::animate(1.0, 0, kit::AnimationOptions::CurveLinear, c, {}); },
         {0.25, 0.5, 0.75}},
        {"ease-in",
         [](auto c) { View::animate(1.0, 0, kit::AnimationOptions::CurveEaseIn, c, {}); },
         {0.0935, 0.3154, 0.6219}},
        {"ease-out",
         [](auto c) { View::animate(1.0, 0, kit::AnimationOptions::CurveEaseOut, c, {}); },
         {0.3781, 0.6846, 0.9065}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        moveTo(0);
        c.animate([&] { moveTo(200); });
        // The model is final at once; what is drawn has not moved yet.
        EXPECT_DOUBLE_EQ(square->frame().x(), 200);
        EXPECT_EQ(stage->hitTest(kit::Point{205, 50}), square.get());
        EXPECT_EQ(drawnLeft(), 0);
        for (double share : c.at) {
            advance(0.25);
            EXPECT_NEAR(drawnLeft(), 200 * share, 1.0);
        }
        advance(0.25);
        EXPECT_EQ(drawnLeft(), 200);
    }
}

// The spring form (the centre pin's bounce: 0.25 s, damping 1, velocity
// 0.5) rises fast and settles at its end by the end of the duration; an
// under-damped spring swings past its end.
TEST_F(AnimationDrawingTest, SpringsFollowTheirDampingAndVelocity) {
    View::animate(0.25, 0, 1.0, 0.5, [&] { moveTo(100); }, {});
    advance(0.05);
    EXPECT_NEAR(drawnLeft(), 41, 1.0);  // 1 - (1 + (w0 - v) t) e^(-w0 t), w0 = ln 1000 / 0.25
    advance(0.075);
    EXPECT_NEAR(drawnLeft(), 86, 1.0);
    advance(0.125);
    EXPECT_EQ(drawnLeft(), 100);

    moveTo(0);
    View::animate(1.0, 0, 0.3, 0, [&] { moveTo(100); }, {});
    int farthest = 0;
    for (int i = 0; i < 40; ++i) {
        advance(0.025);
        farthest = std::max(farthest, drawnLeft());
    }
    EXPECT_GT(farthest, 105);
    EXPECT_EQ(drawnLeft(), 100);
}

// A delay holds the drawn value where it was; the completion runs once,
// after delay + duration, with true.
TEST_F(AnimationDrawingTest, DelayHoldsTheStartAndCompletionRunsOnceAtTheEnd) {
    std::vector<bool> finished;
    View::animate(0.5, 0.5, [&] { moveTo(100); }, [&](bool f) { finished.push_back(f); });
    advance(0.4);
    EXPECT_EQ(drawnLeft(), 0);
    advance(0.35);  // half way through the move itself
    EXPECT_NEAR(drawnLeft(), 50, 1.0);
    EXPECT_TRUE(finished.empty());
    advance(0.25);
    EXPECT_EQ(drawnLeft(), 100);
    EXPECT_EQ(finished, std::vector<bool>{true});
    advance(1);
    EXPECT_EQ(finished.size(), 1u);
}

// A new animation of a moving property starts where it is drawn; a change
// without animation ends the running one at the new value.
TEST_F(AnimationDrawingTest, InterruptionsGoOnFromWhereThePropertyIsDrawn) {
    auto linear = kit::AnimationOptions::CurveLinear;
    View::animate(1.0, 0, linear, [&] { moveTo(200); }, {});
    advance(0.5);
    ASSERT_NEAR(drawnLeft(), 100, 1.0);
    View::animate(1.0, 0, linear, [&] { moveTo(0); }, {});
    EXPECT_DOUBLE_EQ(square->frame().x(), 0);
    EXPECT_NEAR(drawnLeft(), 100, 1.0);  // no jump
    advance(0.5);
    EXPECT_NEAR(drawnLeft(), 50, 1.0);
    EXPECT_NEAR(square->presentationFrame().x(), 50, 0.5);

    moveTo(300);  // without animation
    EXPECT_EQ(drawnLeft(), 300);
    advance(0.25);
    EXPECT_EQ(drawnLeft(), 300);

    // A scroll (the bounds' origin, moved by the hand without animation)
    // leaves a running change of the scroll view's size moving.
    auto list = kit::ScrollView::create(Rect(0, 0, 100, 50));
    list->setContentSize(kit::Size{100, 1000});
    stage->addSubview(list);
    View::animate(1.0, 0, linear, [&] { list->setFrame(Rect(0, 0, 100, 150)); }, {});
    advance(0.5);
    list->setContentOffset(kit::Point{0, 30}, false);
    EXPECT_NEAR(list->presentationFrame().height(), 100, 0.5);
    EXPECT_EQ(list->presentationBounds().y(), 30);
}

// Alpha, background colour, bounds and transform are drawn part way too.
TEST_F(AnimationDrawingTest, AlphaColourBoundsAndTransformAreDrawnPartWay) {
    auto linear = kit::AnimationOptions::CurveLinear;
    auto probe = [&](int x, int y) {
        kit::Pixels p = kit::Renderer::renderView(*stage, 1.0);
        return testsupport::unpremultiplied(p, x, y);
    };
    // Alpha 1 -> 0: half way the square is half red over the white stage.
    View::animate(1.0, 0, linear, [&] { square->setAlpha(0); }, {});
    advance(0.5);
    EXPECT_NEAR(probe(10, 50).g, 128, 3);
    EXPECT_DOUBLE_EQ(square->alpha(), 0);
    advance(0.5);
    EXPECT_EQ(probe(10, 50).g, 255);
    square->setAlpha(1);

    // Red -> blue.
    View::animate(1.0, 0, linear, [&] { square->setBackgroundColor(Color::rgba(0, 0, 1)); }, {});
    advance(0.5);
    auto mid = probe(10, 50);
    EXPECT_NEAR(mid.r, 128, 3);
    EXPECT_NEAR(mid.b, 128, 3);

    // From no colour: it fades in.
    square->setBackgroundColor(std::nullopt);
    View::animate(1.0, 0, linear, [&] { square->setBackgroundColor(Color::rgba(0, 0, 0)); }, {});
    advance(0.5);
    EXPECT_NEAR(probe(10, 50).r, 128, 3);
    advance(0.5);
    square->setBackgroundColor(Color::rgba(1, 0, 0));

    // Bounds 20 -> 60 wide about the same centre (x 100): half way 40 wide.
    moveTo(90);
    View::animate(1.0, 0, linear, [&] { square->setBounds(Rect(0, 0, 60, 20)); }, {});
    advance(0.5);
    EXPECT_EQ(drawnLeft(), 80);
    EXPECT_TRUE(isRed(probe(119, 50)));
    EXPECT_FALSE(isRed(probe(121, 50)));
    advance(0.5);
    EXPECT_EQ(drawnLeft(), 70);

    // A translation of 100 points.
    square->setFrame(Rect(0, 40, 20, 20));
    View::animate(1.0, 0, linear, [&] { square->setTransform(kit::AffineTransform::translation(100, 0)); }, {});
    advance(0.5);
    EXPECT_NEAR(drawnLeft(), 50, 1.0);
}

// A view that left its superview in a transition is drawn there sliding
// away, out of the tree, and let go at the end of its slide.
TEST_F(AnimationDrawingTest, ADepartedViewIsDrawnSlidingAndLetGoAtTheEnd) {
    std::weak_ptr<View> gone = square;
    square->removeFromSuperview();
    stage->addDepartingView(square, nullptr, kit::Point{200, 0}, 1.0);
    square.reset();
    EXPECT_TRUE(stage->subviews().empty());
    EXPECT_EQ(drawnLeft(), 0);
    advance(0.5);
    EXPECT_NEAR(drawnLeft(), 100, 1.0);
    ASSERT_FALSE(gone.expired());
    advance(0.5);
    EXPECT_EQ(drawnLeft(), -1);
    EXPECT_TRUE(gone.expired());
}

// A screen of one colour.
std::shared_ptr<kit::ViewController> screenOf(Color colour) {
    auto screen = std::make_shared<kit::ViewController>();
    screen->view()->setBackgroundColor(colour);
    return screen;
}

// Screens in a 375x667 window, drawn at 1x: which colour lies where on the
// row at y 400 (below the bar).
class TransitionDrawingTest : public testsupport::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        red = screenOf(Color::rgba(1, 0, 0));
        blue = screenOf(Color::rgba(0, 0, 1));
        nav = kit::NavigationController::create(red);
        window = kit::Window::create(Rect(0, 0, 375, 667));
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        runUntilIdle();
    }
    void TearDown() override {
        window.reset();
        nav.reset();
        KitTest::TearDown();
    }
    // 'r', 'b', 'g' or '.' for each x of the row.
    std::string row(int y = 400) {
        kit::Pixels p = kit::Renderer::renderWindow(*window, 1.0);
        std::string out;
        for (int x = 0; x < p.width; ++x) {
            auto c = testsupport::unpremultiplied(p, x, y);
            out += c.r > 200 && c.g < 60 && c.b < 60 ? 'r'
                   : c.b > 200 && c.r < 60 && c.g < 60 ? 'b'
                   : c.g > 200 && c.r < 60 && c.b < 60 ? 'g'
                                                       : '.';
        }
        return out;
    }
    static std::size_t count(const std::string& s, char c) {
        return static_cast<std::size_t>(std::count(s.begin(), s.end(), c));
    }

    std::shared_ptr<kit::ViewController> red, blue;
    std::shared_ptr<kit::NavigationController> nav;
    std::shared_ptr<kit::Window> window;
};

// Half way through a push the new screen has come half way in from the
// right over the old one, which has given way by a sixth of the width;
// a pop is the mirror. The tree is the final one at once.
TEST_F(TransitionDrawingTest, HalfWayThroughAPushOrPopBothScreensAreDrawnPartWay) {
    nav->pushViewController(blue, true);
    EXPECT_EQ(red->view()->superview(), nullptr);
    EXPECT_EQ(blue->view()->frame().x(), 0);
    advance(kit::kTransitionDuration / 2);
    std::string half = row();
    // Red from 0 to 312 (moved left by 62.5), blue from 187.5 on.
    EXPECT_EQ(half.substr(0, 186), std::string(186, 'r'));
    EXPECT_EQ(half.substr(189), std::string(375 - 189, 'b'));
    advance(kit::kTransitionDuration / 2);
    EXPECT_EQ(row(), std::string(375, 'b'));

    nav->popViewControllerAnimated(true);
    EXPECT_EQ(blue->view()->superview(), nullptr);
    EXPECT_EQ(red->view()->frame().x(), 0);
    advance(kit::kTransitionDuration / 2);
    half = row();
    // The blue screen leaves to the right over the red one coming back.
    EXPECT_EQ(half.substr(0, 186), std::string(186, 'r'));
    EXPECT_EQ(half.substr(189), std::string(375 - 189, 'b'));
    advance(kit::kTransitionDuration / 2);
    EXPECT_EQ(row(), std::string(375, 'r'));
}

// Presenting slides the screen up from the bottom; dismissing slides it
// down.
TEST_F(TransitionDrawingTest, PresentingSlidesUpAndDismissingSlidesDown) {
    auto green = screenOf(Color::rgba(0, 1, 0));
    auto column = [&](int x) {
        kit::Pixels p = kit::Renderer::renderWindow(*window, 1.0);
        std::string out;
        for (int y = 100; y < p.height; ++y) {
            auto c = testsupport::unpremultiplied(p, x, y);
            out += c.g > 200 && c.r < 60 ? 'g' : c.r > 200 && c.g < 60 ? 'r' : '.';
        }
        return out;
    };
    nav->presentViewController(green, true);
    EXPECT_EQ(green->view()->frame().y(), 0);
    advance(kit::kTransitionDuration / 2);
    std::string half = column(200);
    // Green from y 333.5 down, red above.
    EXPECT_EQ(half.substr(0, 232), std::string(232, 'r'));
    EXPECT_EQ(half.substr(236), std::string(567 - 236, 'g'));
    advance(kit::kTransitionDuration / 2);
    EXPECT_EQ(column(200), std::string(567, 'g'));

    nav->dismissViewController(true);
    EXPECT_EQ(green->view()->superview(), nullptr);
    advance(kit::kTransitionDuration / 2);
    half = column(200);
    EXPECT_EQ(half.substr(0, 232), std::string(232, 'r'));
    EXPECT_EQ(half.substr(236), std::string(567 - 236, 'g'));
    advance(kit::kTransitionDuration / 2);
    EXPECT_EQ(column(200), std::string(567, 'r'));
}

// An alert and a HUD shown animated fade in; a row deselected animated
// fades its shade. What they answer is final at once.
TEST_F(TransitionDrawingTest, AlertsAndHUDFadeInAndADeselectedRowsShadeFades) {
    auto centre = [&] {
        kit::Pixels p = kit::Renderer::renderWindow(*window, 1.0);
        return testsupport::unpremultiplied(p, 30, 600).r;  // beside any panel
    };
    auto alert = kit::AlertView::create("t", "m", {}, "OK");
    alert->show();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(centre(), 255);
    advance(kit::AlertView::kFadeDuration / 2);
    int half = centre();
    EXPECT_GT(half, 170);  // dimmed by 0.4 at the end: 153
    EXPECT_LT(half, 240);
    advance(kit::AlertView::kFadeDuration / 2);
    EXPECT_NEAR(centre(), 153, 2);
    alert->tapButton(0);

    auto hud = kit::ProgressHUD::showHUDAddedTo(*red->view(), true);
    EXPECT_DOUBLE_EQ(hud->alpha(), 1);
    EXPECT_DOUBLE_EQ(hud->presentationAlpha(), 0);
    advance(kit::ProgressHUD::kAnimationDuration / 2);
    EXPECT_NEAR(hud->presentationAlpha(), 0.5, 0.01);
    advance(kit::ProgressHUD::kAnimationDuration / 2);
    EXPECT_DOUBLE_EQ(hud->presentationAlpha(), 1);
    hud->removeFromSuperview();

    auto cell = kit::TableViewCell::create(kit::TableViewCellStyle::Default, std::nullopt);
    cell->setBackgroundColor(Color::whiteColor());
    auto shade = [&] { return testsupport::unpremultiplied(kit::Renderer::renderView(*cell, 1.0), 100, 22).r; };
    cell->setSelected(true, false);
    int selected = shade();
    EXPECT_LT(selected, 225);
    cell->setSelected(false, true);
    EXPECT_FALSE(cell->isSelected());
    EXPECT_EQ(shade(), selected);
    advance(kit::TableViewCell::kShadeFadeDuration / 2);
    EXPECT_GT(shade(), selected + 5);
    EXPECT_LT(shade(), 250);
    advance(kit::TableViewCell::kShadeFadeDuration / 2);
    EXPECT_EQ(shade(), 255);
}

}  // namespace
