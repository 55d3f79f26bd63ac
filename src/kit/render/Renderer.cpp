#include "kit/render/Renderer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "kit/render/ScreenOverlays.h"
#include "kit/render/ViewContent.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/DrawContext.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewMotion.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {

void drawTree(cairo_t* cr, const View& view, bool evenIfHidden);

// Draws the subviews of view (in its bounds' coordinate space) and, among
// them, the views departing from it in a transition.
void drawSubviews(cairo_t* cr, const View& view) {
    const ViewMotion* motion = view.motion();
    if (!motion || motion->departures().empty()) {
        for (const auto& sub : view.subviews()) drawTree(cr, *sub, false);
        return;
    }
    double now = RunLoop::main().now();
    auto departing = [&](const View* below) {
        for (const auto& d : motion->departures()) {
            bool here = d.below == below ||
                        (below == nullptr && std::none_of(view.subviews().begin(), view.subviews().end(),
                                                          [&](const auto& s) { return s.get() == d.below; }));
            // A departed view that found another superview is drawn there.
            if (!here || d.offset.isFinished(now) || d.view->superview()) continue;
            auto offset = d.offset.valueAt(now);
            cairo_save(cr);
            cairo_translate(cr, offset[0], offset[1]);
            drawTree(cr, *d.view, false);
            cairo_restore(cr);
        }
    };
    for (const auto& sub : view.subviews()) {
        departing(sub.get());
        drawTree(cr, *sub, false);
    }
    departing(nullptr);
}

// Draws view in its own coordinates: (0, 0) is its bounds' top-left corner.
void drawLocal(cairo_t* cr, const View& view) {
    const Rect drawnBounds = view.presentationBounds();
    Rect bounds(Point{0, 0}, drawnBounds.size);
    double radius = view.cornerRadius();
    if (auto background = view.presentationBackgroundColor()) Painter::fill(cr, bounds, *background, radius);

    cairo_save(cr);
    if (view.clipsToBounds()) {
        Painter::roundedRect(cr, bounds, radius);
        cairo_clip(cr);
    }
    if (view.drawsOwnContent()) {
        // The view's own drawing may change its layer (a shadow set while
        // drawing applies to this very frame, see drawLayer).
        cairo_save(cr);
        cairo_new_path(cr);
        DrawContext context(cr);
        const_cast<View&>(view).drawRect(context, bounds);
        cairo_restore(cr);
    }
    ViewContent::draw(cr, view);
    // Subviews sit in the bounds' coordinate space (a scroll view's offset).
    cairo_translate(cr, -drawnBounds.x(), -drawnBounds.y());
    drawSubviews(cr, view);
    ViewContent::drawOverSubviews(cr, view);
    cairo_restore(cr);

    // The border lies over content and subviews, as a layer draws it.
    if (auto border = view.borderColor()) {
        Painter::border(cr, bounds, view.borderWidth(), *border, radius);
    }
}

// The part of the view's own space that it and its subviews cover
// (transforms of subviews are not followed).
Rect coveredRect(const View& view) {
    const Rect drawnBounds = view.presentationBounds();
    Rect covered(Point{0, 0}, drawnBounds.size);
    if (view.clipsToBounds()) return covered;
    for (const auto& sub : view.subviews()) {
        if (sub->isHidden()) continue;
        Rect inner = coveredRect(*sub);
        Rect f = sub->presentationFrame();
        double x = f.x() - drawnBounds.x() + inner.x(), y = f.y() - drawnBounds.y() + inner.y();
        double x0 = std::min(covered.minX(), x), y0 = std::min(covered.minY(), y);
        double x1 = std::max(covered.maxX(), x + inner.width()), y1 = std::max(covered.maxY(), y + inner.height());
        covered = Rect(x0, y0, x1 - x0, y1 - y0);
    }
    return covered;
}

// One horizontal and one vertical pass of a box blur of half-width r over
// an A8 image.
void boxBlur(std::vector<float>& a, int w, int h, int r) {
    if (r <= 0) return;
    std::vector<float> tmp(a.size());
    const float n = float(2 * r + 1);
    for (int y = 0; y < h; ++y) {
        float sum = 0;
        for (int x = -r; x <= r; ++x) sum += (x >= 0 && x < w) ? a[std::size_t(y) * w + x] : 0;
        for (int x = 0; x < w; ++x) {
            tmp[std::size_t(y) * w + x] = sum / n;
            int out = x - r, in = x + r + 1;
            if (out >= 0) sum -= a[std::size_t(y) * w + out];
            if (in < w) sum += a[std::size_t(y) * w + in];
        }
    }
    for (int x = 0; x < w; ++x) {
        float sum = 0;
        for (int y = -r; y <= r; ++y) sum += (y >= 0 && y < h) ? tmp[std::size_t(y) * w + x] : 0;
        for (int y = 0; y < h; ++y) {
            a[std::size_t(y) * w + x] = sum / n;
            int out = y - r, in = y + r + 1;
            if (out >= 0) sum -= tmp[std::size_t(out) * w + x];
            if (in < h) sum += tmp[std::size_t(in) * w + x];
        }
    }
}

// The view's alpha as a mask, blurred like a layer shadow of the radius
// (three box passes approximate the Gaussian blur of sigma radius / 2).
SurfacePtr shadowMask(cairo_surface_t* drawn, double radiusPixels) {
    cairo_surface_flush(drawn);
    int w = cairo_image_surface_get_width(drawn), h = cairo_image_surface_get_height(drawn);
    int stride = cairo_image_surface_get_stride(drawn);
    const unsigned char* data = cairo_image_surface_get_data(drawn);
    std::vector<float> alpha(std::size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
        for (int x = 0; x < w; ++x) alpha[std::size_t(y) * w + x] = float(row[x] >> 24);
    }
    double sigma = radiusPixels / 2;
    int r = int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
    for (int pass = 0; pass < 3; ++pass) boxBlur(alpha, w, h, r);
    SurfacePtr mask(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
    cairo_surface_flush(mask.get());
    unsigned char* out = cairo_image_surface_get_data(mask.get());
    int outStride = cairo_image_surface_get_stride(mask.get());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[std::size_t(y) * outStride + x] =
                static_cast<unsigned char>(std::clamp(std::lround(alpha[std::size_t(y) * w + x]), 0L, 255L));
    cairo_surface_mark_dirty(mask.get());
    return mask;
}

// A view that draws its own content or casts a shadow is drawn into an
// image first (at the device's scale); the shadow is made from that image's
// shape and painted under it.
void drawLayer(cairo_t* cr, const View& view) {
    if (!view.drawsOwnContent() && !view.hasShadow()) {
        drawLocal(cr, view);
        return;
    }
    double sx = 1, sy = 0;
    cairo_user_to_device_distance(cr, &sx, &sy);
    double scale = std::max(std::hypot(sx, sy), 1e-3);
    double margin = std::ceil(2 * view.shadowRadius() + 1);
    Rect covered = coveredRect(view);
    Rect area(covered.x() - margin, covered.y() - margin, covered.width() + 2 * margin,
              covered.height() + 2 * margin);
    int w = std::max(1, int(std::ceil(area.width() * scale)));
    int h = std::max(1, int(std::ceil(area.height() * scale)));
    SurfacePtr drawn(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    cairo_t* inner = cairo_create(drawn.get());
    cairo_scale(inner, scale, scale);
    cairo_translate(inner, -area.x(), -area.y());
    drawLocal(inner, view);
    cairo_destroy(inner);

    if (view.hasShadow()) {
        SurfacePtr mask = shadowMask(drawn.get(), view.shadowRadius() * scale);
        Color c = *view.shadowColor();
        cairo_save(cr);
        cairo_translate(cr, area.x() + view.shadowOffset().width, area.y() + view.shadowOffset().height);
        cairo_scale(cr, 1 / scale, 1 / scale);
        cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * view.shadowOpacity());
        cairo_mask_surface(cr, mask.get(), 0, 0);
        cairo_restore(cr);
    }
    cairo_save(cr);
    cairo_translate(cr, area.x(), area.y());
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, drawn.get(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

void drawTree(cairo_t* cr, const View& view, bool evenIfHidden) {
    // What is drawn is the presentation: the model values, or where an
    // animation has them now.
    const double alpha = view.presentationAlpha();
    if ((view.isHidden() && !evenIfHidden) || alpha <= 0.0) return;
    Size size = view.presentationBounds().size;
    Point center = view.presentationCenter();
    cairo_save(cr);
    // The transform turns about the view's centre.
    cairo_translate(cr, center.x, center.y);
    AffineTransform t = view.presentationTransform();
    if (!t.isIdentity()) {
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
        cairo_transform(cr, &m);
    }
    cairo_translate(cr, -size.width / 2, -size.height / 2);
    if (alpha < 1.0) {
        cairo_push_group(cr);
        drawLayer(cr, view);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, alpha);
    } else {
        drawLayer(cr, view);
    }
    cairo_restore(cr);
}

// Surfaces from this size up are backed by huge pages where the kernel
// allows it (transparent huge pages on request).
constexpr std::size_t kHugePage = std::size_t(2) << 20;

// Fresh zeroed pixels for a surface the size of a screen, at an address
// aligned to a huge page and marked for huge pages: the first drawing of a
// frame then faults in two pages instead of a thousand, which is a good part
// of the first frame's time. nullptr when the memory cannot be had.
unsigned char* mapFramePixels(std::size_t bytes, std::size_t& mapped) {
    mapped = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* raw = mmap(nullptr, mapped + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    auto start = reinterpret_cast<std::uintptr_t>(raw);
    std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    // Give back what lies before and after the aligned run.
    if (aligned > start) munmap(raw, aligned - start);
    std::uintptr_t end = start + mapped + kHugePage;
    if (end > aligned + mapped) munmap(reinterpret_cast<void*>(aligned + mapped), end - (aligned + mapped));
    madvise(reinterpret_cast<void*>(aligned), mapped, MADV_HUGEPAGE);
    return reinterpret_cast<unsigned char*>(aligned);
}

struct FramePixels {
    unsigned char* data;
    std::size_t mapped;
};

const cairo_user_data_key_t kFramePixelsKey{};

SurfacePtr newSurface(Size size, double scale) {
    int w = std::max(1, static_cast<int>(std::ceil(size.width * scale - 1e-6)));
    int h = std::max(1, static_cast<int>(std::ceil(size.height * scale - 1e-6)));
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
    std::size_t bytes = stride > 0 ? std::size_t(stride) * std::size_t(h) : 0;
    if (bytes >= kHugePage) {
        auto* frame = new FramePixels{nullptr, 0};
        frame->data = mapFramePixels(bytes, frame->mapped);
        if (frame->data) {
            SurfacePtr surface(cairo_image_surface_create_for_data(frame->data, CAIRO_FORMAT_ARGB32, w, h, stride));
            auto release = [](void* p) {
                auto* f = static_cast<FramePixels*>(p);
                munmap(f->data, f->mapped);
                delete f;
            };
            if (cairo_surface_set_user_data(surface.get(), &kFramePixelsKey, frame, release) ==
                CAIRO_STATUS_SUCCESS)
                return surface;
            munmap(frame->data, frame->mapped);
        }
        delete frame;
    }
    return SurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
}

// Moves the origin so that the view's own top-left corner lands on (0, 0).
void placeAtOrigin(cairo_t* cr, const View& view) {
    Size size = view.presentationBounds().size;
    Point center = view.presentationCenter();
    cairo_translate(cr, size.width / 2 - center.x, size.height / 2 - center.y);
}

}  // namespace

void Renderer::drawView(cairo_t* cr, const View& view) { drawTree(cr, view, false); }

SurfacePtr Renderer::renderWindowSurface(Window& window, double scale) {
    window.prepareForDisplay();
    Size size = window.bounds().size;
    SurfacePtr surface = newSurface(size, scale);
    cairo_t* cr = cairo_create(surface.get());
    cairo_scale(cr, scale, scale);
    // Under the window's views the screen is black, as on the device.
    Painter::fill(cr, Rect(Point{0, 0}, size), Color::black());
    cairo_save(cr);
    placeAtOrigin(cr, window);
    drawTree(cr, window, true);
    cairo_restore(cr);
    ScreenOverlays::drawStatusBar(cr, size.width);
    if (auto alert = AlertView::topAlert()) {
        // An alert fades in.
        double alpha = alert->presentationAlpha();
        if (alpha >= 1) {
            ScreenOverlays::drawAlert(cr, *alert, size);
        } else if (alpha > 0) {
            cairo_push_group(cr);
            ScreenOverlays::drawAlert(cr, *alert, size);
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, alpha);
        }
    }
    cairo_destroy(cr);
    return surface;
}

Pixels Renderer::renderWindow(Window& window, double scale) {
    SurfacePtr surface = renderWindowSurface(window, scale);
    return toPixels(surface.get());
}

SurfacePtr Renderer::renderViewSurface(View& view, double scale) {
    view.layoutIfNeeded();
    SurfacePtr surface = newSurface(view.bounds().size, scale);
    cairo_t* cr = cairo_create(surface.get());
    cairo_scale(cr, scale, scale);
    placeAtOrigin(cr, view);
    drawTree(cr, view, false);
    cairo_destroy(cr);
    return surface;
}

Pixels Renderer::renderView(View& view, double scale) {
    SurfacePtr surface = renderViewSurface(view, scale);
    return toPixels(surface.get());
}

Pixels Renderer::toPixels(cairo_surface_t* surface) {
    Pixels pixels;
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return pixels;
    cairo_surface_flush(surface);
    pixels.width = cairo_image_surface_get_width(surface);
    pixels.height = cairo_image_surface_get_height(surface);
    pixels.stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (data) {
        pixels.data.assign(data, data + static_cast<std::size_t>(pixels.stride) * pixels.height);
    }
    return pixels;
}

}  // namespace kit
