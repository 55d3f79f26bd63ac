#pragma once
// A hand on the window through the window's own input (kit::InputRouter),
// on the manual clock: a press, moves a frame apart, a release; and what
// such a hand does to a search bar's keyboard over a list.

#include <gtest/gtest.h>

#include <functional>

#include "kit/display/InputRouter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Geometry.h"
#include "kit/ui/ScrollView.h"

namespace testsupport {

// A frame of the window.
inline constexpr double kFrame = kit::ScrollView::kFrameInterval;

// Presses at `from`, moves by `by` in `moves` equal steps a frame apart,
// holds still for `hold` seconds and lets go where it stopped.
inline void drag(kit::InputRouter& router, kit::Point from, kit::Point by, int moves = 10, double hold = 0) {
    router.pointerDown(from);
    kit::Point at = from;
    for (int i = 1; i <= moves; ++i) {
        kit::RunLoop::main().advance(kFrame);
        at = kit::Point{from.x + by.x * i / moves, from.y + by.y * i / moves};
        router.pointerMoved(at);
    }
    if (hold > 0) kit::RunLoop::main().advance(hold);
    router.pointerUp(at);
}

// A tap (press and release) on the middle of the view as it is on screen.
inline void tapMiddle(kit::InputRouter& router, const kit::View& view) {
    const kit::Rect frame = view.convertRectTo(view.bounds(), nullptr);
    router.pointerDown(kit::Point{frame.midX(), frame.midY()});
    router.pointerUp(kit::Point{frame.midX(), frame.midY()});
}

// With the bar holding the keyboard, the list (at its top) is pulled down
// past its top at overList() by each way a hand scrolls (a drag, a wheel
// step): the pull takes the keyboard; the bar, tapped while the list springs
// back, keeps it through the spring back.
inline void expectScrollingTakesTheKeyboardButTheSpringBackLeavesIt(kit::InputRouter& router, kit::View& bar,
                                                                   kit::ScrollView& list,
                                                                   const std::function<kit::Point()>& overList) {
    struct Hand {
        const char* what;
        std::function<void()> pull;  // pulls the list down past its top
    };
    const Hand hands[] = {
        {"a drag", [&] { drag(router, overList(), kit::Point{0, 120}, 12); }},
        {"a wheel step", [&] { router.wheel(overList(), 0, 1); }},
    };
    for (const Hand& hand : hands) {
        SCOPED_TRACE(hand.what);
        ASSERT_TRUE(bar.isFirstResponder());
        hand.pull();
        EXPECT_FALSE(bar.isFirstResponder()) << "the hand's scrolling takes the keyboard";
        ASSERT_TRUE(list.isDecelerating()) << "the list springs back";
        kit::RunLoop::main().advance(0.1);
        tapMiddle(router, bar);
        ASSERT_TRUE(bar.isFirstResponder());
        ASSERT_TRUE(list.isDecelerating());
        kit::RunLoop::main().advance(1);
        EXPECT_FALSE(list.isDecelerating());
        EXPECT_EQ(list.contentOffset().y, 0);
        EXPECT_TRUE(bar.isFirstResponder()) << "the spring back leaves the keyboard";
    }
}

}  // namespace testsupport
