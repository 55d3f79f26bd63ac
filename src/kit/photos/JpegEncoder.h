#pragma once
// Encodes in-memory pixels (cairo ARGB32, premultiplied) as a baseline JPEG.
// Alpha is dropped after un-premultiplying, as the photo library stores
// opaque photos.

#include <optional>
#include <string>

#include "kit/foundation/Value.h"
#include "kit/ui/Image.h"

namespace kit {

class JpegEncoder {
public:
    // quality in 0...1 as the platform's compression quality (0.9: libjpeg 90).
    static std::optional<Data> encode(const Pixels& pixels, double quality,
                                      std::string* error = nullptr);
};

}  // namespace kit
