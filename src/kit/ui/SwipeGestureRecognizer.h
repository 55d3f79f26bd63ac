#pragma once
// A swipe: a quick stroke in one of the recogniser's directions. The input
// side turns a stroke into a swipe (UIDriver::swipe, and the desktop
// window's pointer router for a quick horizontal drag); recognize() then
// decides as for every recogniser.

#include <memory>

#include "kit/ui/GestureRecognizer.h"

namespace kit {

// Direction bits, as the platform numbers them.
namespace SwipeDirection {
constexpr unsigned Right = 1 << 0;
constexpr unsigned Left = 1 << 1;
constexpr unsigned Up = 1 << 2;
constexpr unsigned Down = 1 << 3;
}  // namespace SwipeDirection

class SwipeGestureRecognizer : public GestureRecognizer {
public:
    explicit SwipeGestureRecognizer(Action action = {}) : GestureRecognizer(std::move(action)) {}
    static std::shared_ptr<SwipeGestureRecognizer> create(Action action = {}) {
        return std::make_shared<SwipeGestureRecognizer>(std::move(action));
    }

    // The directions it takes (Right by default, as on the platform).
    unsigned direction() const { return direction_; }
    void setDirection(unsigned direction) { direction_ = direction; }
    bool accepts(unsigned direction) const { return (direction_ & direction) != 0; }

private:
    unsigned direction_ = SwipeDirection::Right;
};

}  // namespace kit
