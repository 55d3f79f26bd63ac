#pragma once
// The device's screen. Bounds and scale come from the settings
// ("device.screen.width", "device.screen.height" in points and
// "device.screen.scale"; default 375 x 667 at scale 2), read at every call so
// a test may change them.

#include <initializer_list>
#include <optional>

#include "kit/ui/Geometry.h"

namespace kit {

class Screen {
public:
    // The screen mode: its size in pixels.
    struct Mode {
        Size size;
        bool operator==(const Mode&) const = default;
    };

    static Screen& main();

    Rect bounds() const;
    double scale() const;
    // The current mode (pixel size = bounds x scale).
    std::optional<Mode> currentMode() const;

    // Whether the current mode has one of the pixel sizes (false without a
    // current mode).
    bool currentModeIsOneOf(std::initializer_list<Size> pixelSizes) const;
    // The large phones that several layouts single out: a current mode of
    // 1125 x 2001 or 1242 x 2208 pixels.
    bool isLargePhone() const;
};

}  // namespace kit
