/*
 * Reads the screen from the settings at each call and derives the pixel mode from bounds times
 * scale.
 */
#include "kit/ui/Screen.h"

#include "kit/foundation/Settings.h"

namespace kit {

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

Rect Screen::bounds() const {
    const Settings& s = Settings::shared();
    double w = s.number("device.screen.width", 375);
    double h = s.number("device.screen.height", 667);
    // The negated test also catches NaN and falls back to the default.
    if (!(w > 0)) w = 375;
    if (!(h > 0)) h = 667;
    return Rect(0, 0, w, h);
}

double Screen::scale() const {
    double scale = Settings::shared().number("device.screen.scale", 2);
    return scale > 0 ? scale : 2;
}

std::optional<Screen::Mode> Screen::currentMode() const {
    Rect b = bounds();
    double s = scale();
    return Mode{Size{b.width() * s, b.height() * s}};
}

bool Screen::currentModeIsOneOf(std::initializer_list<Size> pixelSizes) const {
    auto mode = currentMode();
    if (!mode) return false;
    for (const Size& size : pixelSizes) {
        if (mode->size == size) return true;
    }
    return false;
}

// 375 x 667 points at scale 3 gives 1125 x 2001, which counts. The default scale 2 gives 750 x
// 1334, which does not.
bool Screen::isLargePhone() const { return currentModeIsOneOf({Size{1125, 2001}, Size{1242, 2208}}); }

}  // namespace kit
