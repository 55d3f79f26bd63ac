#pragma once
// A tap: one touch down and up on the view (the driver's tap), or two in
// quick succession (numberOfTapsRequired 2: the driver's double tap).

#include "kit/ui/Geometry.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/View.h"

namespace kit {

class TapGestureRecognizer : public GestureRecognizer {
public:
    explicit TapGestureRecognizer(Action action = {}) : GestureRecognizer(std::move(action)) {}
    static std::shared_ptr<TapGestureRecognizer> create(Action action = {}) {
        return std::make_shared<TapGestureRecognizer>(std::move(action));
    }
    int numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(int taps) { taps_ = taps; }

    // Where the touch it is offered is, in its view's coordinates (the
    // driver sets the window point before offering the touch).
    Point location() const { return view() ? view()->convertPointFrom(locationInWindow_, nullptr) : Point{}; }
    void setLocationInWindow(Point point) { locationInWindow_ = point; }

private:
    int taps_ = 1;
    Point locationInWindow_;
};

}  // namespace kit
