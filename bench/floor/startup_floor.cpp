// The floor of start-up for bench_startup: the least a program on the same
// stack does to show a first frame. It links cairo and pango only, lays out
// one line of text in the application's font, draws it into a surface of the
// home screen's size and reports, as placetag --report-first-frame does,
// "first frame: N ms" on standard error, N counted from the kernel's start
// of the process.
#include <pango/pangocairo.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Milliseconds since the kernel started this process, read the way
// placetag reads it (field 22 of /proc/self/stat against the boot-time
// clock). -1 when unknown.
double millisecondsSinceProcessStart() {
    std::FILE* file = std::fopen("/proc/self/stat", "r");
    if (!file) return -1;
    char text[4096];
    std::size_t n = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[n] = '\0';
    const char* at = std::strrchr(text, ')');
    if (!at) return -1;
    at += 2;
    // Field 3 starts here; the start time is field 22.
    for (int field = 3; field < 22 && at; ++field) {
        at = std::strchr(at, ' ');
        if (at) ++at;
    }
    if (!at) return -1;
    const double ticks = std::strtod(at, nullptr);
    const long perSecond = sysconf(_SC_CLK_TCK);
    timespec now{};
    if (perSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
    return (double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6) - ticks * 1e3 / double(perSecond);
}

}  // namespace

int main() {
    // The home screen of the default device: 375 x 667 points at 2x.
    const int width = 750, height = 1334;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, 2, 2);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK SC 17");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, "正在定位... Locating", -1);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_move_to(cr, 16, 80);
    pango_cairo_show_layout(cr, layout);
    cairo_surface_flush(surface);
    const bool drawn = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    const double elapsed = millisecondsSinceProcessStart();
    std::fprintf(stderr, "first frame: %.1f ms\n", elapsed);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return drawn ? 0 : 1;
}
