#pragma once
// librsvg, loaded only when an SVG picture has to be rasterised (a raster
// cache miss: the first launch, or an edited picture) instead of at
// start-up, where it and its XML and Unicode libraries would cost every
// launch. The functions used, as typed pointers named after them.

#include <librsvg/rsvg.h>

#include <string>

// The functions of librsvg that rasterising uses.
#define KIT_SVG_FUNCTIONS(X)                    \
    X(rsvg_handle_new_from_file)                \
    X(rsvg_handle_get_intrinsic_size_in_pixels) \
    X(rsvg_handle_get_geometry_for_layer)       \
    X(rsvg_handle_render_document)

namespace kit {

struct SvgLibrary {
    // The library's runtime name.
    static constexpr const char* kSoname = "librsvg-2.so.2";

    // Loads librsvg the first time (any thread); nullptr with *error naming
    // what failed when it cannot be loaded.
    static const SvgLibrary* get(std::string* error);

#define KIT_SVG_POINTER(name) decltype(&::name) name = nullptr;
    KIT_SVG_FUNCTIONS(KIT_SVG_POINTER)
#undef KIT_SVG_POINTER
};

}  // namespace kit
