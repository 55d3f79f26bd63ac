// Frame times while the screens move, in the 375 x 667 window at scale 2
// (750 x 1334 pixels), as the window host draws them: one frame each display
// refresh (1/60 s on the loop's clock) while something moves, each frame the
// whole window drawn by the renderer and copied out as the host hands it to
// the display.
//
// - a list slide: a picker-like screen (a map, a list of five places with
//   two lines each, the red pin over the map) slides its list and map up by
//   100 points over 0.25 s (ease-in-out), as the place pickers do;
// - a push: the same screen pushed over another, kTransitionDuration.
//
// The peer, measured in the same run: a full-window cairo fill and copy of
// the same size (a frame's least work: clearing 750 x 1334 pixels and
// copying them out). Goals: every frame within the display's refresh
// interval (16.7 ms at 60 Hz), and the slowest frame at most kRatioGoal
// times the peer's median, which stands for that interval on a shared
// machine: on an idle machine the peer measures about 0.2 ms, so 80 times
// it is about 16 ms.
//
//   bench_frames [rounds]   (default 5; each round slides and pushes once)

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/BenchSupport.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/maps/AMapView.h"
#include "kit/render/Renderer.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

namespace {

namespace fs = std::filesystem;

constexpr double kRefresh = 1.0 / 60.0;
constexpr double kBudgetMs = 1000.0 * kRefresh;
constexpr double kScale = 2.0;
constexpr double kRatioGoal = 80;

// Five places, two lines each.
class Places : public kit::TableViewDataSource {
public:
    long numberOfRowsInSection(kit::TableView&, long) override { return 5; }
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& table,
                                                              const kit::IndexPath& path) override {
        auto cell = table.dequeueReusableCell("place");
        if (!cell) cell = kit::TableViewCell::create(kit::TableViewCellStyle::Subtitle, "place");
        cell->textLabel()->setText("地点 " + std::to_string(path.row) + " 方恒国际中心");
        cell->detailTextLabel()->setText("北京市朝阳区阜通东大街6号");
        return cell;
    }
};

// The picker-like screen: map above, list below, the pin over the map.
class PickerLike : public kit::ViewController {
public:
    void viewDidLoad() override {
        auto v = view();
        v->setBackgroundColor(kit::Color::whiteColor());
        double w = v->bounds().width(), h = v->bounds().height();
        map = kit::AMapView::create(kit::Rect(0, 64, w, h / 2 - 64));
        v->addSubview(map);
        list = kit::TableView::create(kit::Rect(0, h / 2, w, h / 2));
        list->setDataSource(places);
        v->addSubview(list);
        pin = kit::Button::create(kit::Rect(w / 2 - 16, 64 + (h / 2 - 64) / 2 - 56, 32, 72));
        if (auto image = kit::Image::named("redPin")) pin->setImage(image);
        v->addSubview(pin);
    }
    // As the pickers slide their list and map up (0.25 s, ease-in-out).
    void slideUp() {
        kit::View::animate(0.25, [this] {
            kit::Rect f = list->frame();
            list->setFrame(kit::Rect(f.x(), f.y() - 100, f.width(), f.height() + 100));
            kit::Rect m = map->frame();
            map->setFrame(kit::Rect(m.x(), m.y() - 100, m.width(), m.height()));
            kit::Rect p = pin->frame();
            pin->setFrame(kit::Rect(p.x(), p.y() - 50, p.width(), p.height()));
        });
    }
    void slideDown() {
        kit::View::animate(0.25, [this] {
            kit::Rect f = list->frame();
            list->setFrame(kit::Rect(f.x(), f.y() + 100, f.width(), f.height() - 100));
            kit::Rect m = map->frame();
            map->setFrame(kit::Rect(m.x(), m.y() + 100, m.width(), m.height()));
            kit::Rect p = pin->frame();
            pin->setFrame(kit::Rect(p.x(), p.y() + 50, p.width(), p.height()));
        });
    }

    std::shared_ptr<Places> places = std::make_shared<Places>();
    std::shared_ptr<kit::AMapView> map;
    std::shared_ptr<kit::TableView> list;
    std::shared_ptr<kit::Button> pin;
};

// One frame as the host draws it: the window rendered, its pixels copied
// out (the host's texture upload).
double frameMs(kit::Window& window, std::vector<unsigned char>& out) {
    double t0 = bench::seconds();
    kit::SurfacePtr surface = kit::Renderer::renderWindowSurface(window, kScale);
    cairo_surface_flush(surface.get());
    std::size_t bytes = std::size_t(cairo_image_surface_get_stride(surface.get())) *
                        std::size_t(cairo_image_surface_get_height(surface.get()));
    out.resize(bytes);
    std::memcpy(out.data(), cairo_image_surface_get_data(surface.get()), bytes);
    return (bench::seconds() - t0) * 1000.0;
}

// The peer: a full-window fill and copy out of the same size.
double peerMs(std::vector<unsigned char>& out) {
    double t0 = bench::seconds();
    int w = int(375 * kScale), h = int(667 * kScale);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    std::size_t bytes = std::size_t(cairo_image_surface_get_stride(surface)) * std::size_t(h);
    out.resize(bytes);
    std::memcpy(out.data(), cairo_image_surface_get_data(surface), bytes);
    cairo_surface_destroy(surface);
    return (bench::seconds() - t0) * 1000.0;
}

// Steps the clock a refresh at a time while anything moves, timing each
// frame; the frame after the motion's end is the last.
void framesWhileMoving(kit::Window& window, double duration, std::vector<double>& times,
                       std::vector<unsigned char>& out) {
    for (double t = 0; t < duration + kRefresh / 2; t += kRefresh) {
        kit::RunLoop::main().advance(kRefresh);
        times.push_back(frameMs(window, out));
    }
}

struct Summary {
    double slowest = 0;
    double within = 0;  // share of frames within the refresh interval
    std::size_t frames = 0;
};

Summary summarise(const std::vector<double>& times) {
    Summary s;
    s.frames = times.size();
    s.slowest = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
    std::size_t ok = 0;
    for (double t : times) ok += t <= kBudgetMs ? 1 : 0;
    s.within = times.empty() ? 1 : double(ok) / double(times.size());
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 5;
    fs::path work = fs::temp_directory_path() / ("placetag-bench-frames-" + std::to_string(getpid()));
    fs::create_directories(work);
    kit::Settings settings;
    settings.set("home", (work / "home").string());
    kit::Settings::setShared(std::move(settings));
    kit::RunLoop::resetMain(std::make_shared<kit::ManualClock>(kit::SystemClock().date()));

    auto below = std::make_shared<PickerLike>();
    auto nav = kit::NavigationController::create(below);
    auto window = kit::Window::create(kit::Rect(0, 0, 375, 667));
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    kit::RunLoop::main().advance(1);

    std::vector<unsigned char> out;
    // Warm up: fonts, the pin's raster, the map's grid.
    for (int i = 0; i < 5; ++i) frameMs(*window, out), peerMs(out);

    std::vector<double> slide, push, peer;
    for (int round = 0; round < rounds; ++round) {
        below->slideUp();
        framesWhileMoving(*window, 0.25, slide, out);
        below->slideDown();
        framesWhileMoving(*window, 0.25, slide, out);

        auto top = std::make_shared<PickerLike>();
        nav->pushViewController(top, true);
        framesWhileMoving(*window, kit::kTransitionDuration, push, out);
        nav->popViewControllerAnimated(true);
        framesWhileMoving(*window, kit::kTransitionDuration, push, out);
        kit::RunLoop::main().advance(1);
        for (int i = 0; i < 20; ++i) peer.push_back(peerMs(out));
    }
    double peerMedian = bench::median(peer);
    std::printf("window 375 x 667 at scale %.0f, %d rounds; peer (full-window fill and copy): median %.2f ms\n",
                kScale, rounds, peerMedian);
    bool met = true;
    for (auto [what, times] : {std::pair<const char*, const std::vector<double>*>{"list slide", &slide},
                               {"push and pop", &push}}) {
        Summary s = summarise(*times);
        double ratio = peerMedian > 0 ? s.slowest / peerMedian : 0;
        bool ok = s.within >= 1.0 && ratio <= kRatioGoal;
        met = met && ok;
        std::printf("  %-13s %3zu frames: median %.2f ms, slowest %.2f ms, %.0f%% within %.1f ms; "
                    "slowest / peer %.1f (goal <= %g): %s\n",
                    what, s.frames, bench::median(*times), s.slowest, 100 * s.within, kBudgetMs, ratio,
                    kRatioGoal, ok ? "met" : "MISSED");
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return met ? 0 : 3;
}
