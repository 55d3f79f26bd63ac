/*
 * Writes PNG snapshots: the Renderer draws the window or view into a cairo image surface, then
 * writeSurface saves it with cairo's PNG writer. A failure is logged with cairo's own status text
 * and reported as false.
 */
#include "kit/render/Snapshot.h"

#include <cairo.h>

#include "kit/foundation/Log.h"
#include "kit/render/Renderer.h"

namespace kit {

namespace {

bool writeSurface(cairo_surface_t* surface, const std::string& path) {
    // cairo reports failures such as an unwritable path through the returned status, not by
    // throwing.
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        Log::line("Snapshot: cannot write " + path + ": " + cairo_status_to_string(status));
        return false;
    }
    return true;
}

}  // namespace

bool Snapshot::writePNG(Window& window, const std::string& path, double scale) {
    SurfacePtr surface = Renderer::renderWindowSurface(window, scale);
    return writeSurface(surface.get(), path);
}

bool Snapshot::writeViewPNG(View& view, const std::string& path, double scale) {
    SurfacePtr surface = Renderer::renderViewSurface(view, scale);
    return writeSurface(surface.get(), path);
}

}  // namespace kit
