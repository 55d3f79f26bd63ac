#pragma once
// Reading one pixel of a rendering back as plain colour components.

#include <cstdint>

#include "kit/ui/Image.h"

namespace testsupport {

struct Rgba {
    int r, g, b, a;
};

// The pixel at (x, y) of pixels (cairo's premultiplied ARGB), unpremultiplied.
inline Rgba unpremultiplied(const kit::Pixels& p, int x, int y) {
    std::uint32_t w = p.at(x, y);
    int a = static_cast<int>(w >> 24);
    auto un = [a](std::uint32_t c) {
        return a == 0 ? 0 : static_cast<int>((c * 255 + a / 2) / static_cast<unsigned>(a));
    };
    return Rgba{un((w >> 16) & 0xff), un((w >> 8) & 0xff), un(w & 0xff), a};
}

}  // namespace testsupport
