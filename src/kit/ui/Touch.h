#pragma once
// One finger on the screen, as views receive it in their touch hooks
// (View::touchesBegan / touchesEnded / touchesCancelled).

#include "kit/ui/Geometry.h"

namespace kit {

class View;

struct Touch {
    View* view = nullptr;      // the hit view the touch started on
    Point locationInWindow;    // where it is, in window points
};

}  // namespace kit
