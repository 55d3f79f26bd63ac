#pragma once
// A hand on the window through the window's own input (kit::InputRouter),
// on the manual clock: a press, moves a frame apart, a release.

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

}  // namespace testsupport
