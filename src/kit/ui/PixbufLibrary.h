#pragma once
// gdk-pixbuf, loaded only when a PNG or JPEG file's pixels are first
// decoded (a photo, a downloaded picture, a map tile) instead of at
// start-up: it brings gio, gobject, gmodule and their libraries, which
// would cost every launch and every save, whose images are only sized from
// their headers. The functions used, as typed pointers named after them.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

// The functions of gdk-pixbuf (and of gobject, which it loads) that
// decoding uses.
#define KIT_PIXBUF_FUNCTIONS(X)   \
    X(gdk_pixbuf_new_from_file)   \
    X(gdk_pixbuf_get_width)       \
    X(gdk_pixbuf_get_height)      \
    X(gdk_pixbuf_get_n_channels)  \
    X(gdk_pixbuf_get_has_alpha)   \
    X(gdk_pixbuf_get_rowstride)   \
    X(gdk_pixbuf_read_pixels)     \
    X(g_object_unref)

namespace kit {

struct PixbufLibrary {
    // The library's runtime name.
    static constexpr const char* kSoname = "libgdk_pixbuf-2.0.so.0";

    // Loads gdk-pixbuf the first time (any thread); nullptr with *error
    // naming what failed when it cannot be loaded.
    static const PixbufLibrary* get(std::string* error);

#define KIT_PIXBUF_POINTER(name) decltype(&::name) name = nullptr;
    KIT_PIXBUF_FUNCTIONS(KIT_PIXBUF_POINTER)
#undef KIT_PIXBUF_POINTER
};

}  // namespace kit
