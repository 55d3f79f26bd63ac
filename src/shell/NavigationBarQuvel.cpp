/*
 * Keeps at most one colour overlay per navigation bar in a process-wide table keyed by the bar's
 * address, with a weak reference that shows when the bar is gone. Every lookup or change first
 * sweeps out the entries of destroyed bars, so a new bar at a reused address never finds an old
 * overlay. qvSetBackgroundColor makes and registers the overlay on first use, and qvReset takes it
 * off the bar and out of the table.
 */
#include "shell/NavigationBarQuvel.h"

#include <map>

#include "kit/ui/Image.h"
#include "kit/ui/Screen.h"

namespace {

// The overlays, keyed by their bar; an entry goes when its bar is gone.
struct Entry {
    std::weak_ptr<kit::View> bar;
    std::shared_ptr<kit::View> overlay;
};

std::map<const kit::View*, Entry>& overlays() {
    static std::map<const kit::View*, Entry> table;
    return table;
}

void forgetGoneBars() {
    auto& table = overlays();
    for (auto it = table.begin(); it != table.end();) {
        if (it->second.bar.expired()) {
            it = table.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

std::shared_ptr<kit::View> NavigationBarQuvel::overlay(const kit::NavigationBar& bar) {
    forgetGoneBars();
    auto& table = overlays();
    auto it = table.find(&bar);
    return it == table.end() ? nullptr : it->second.overlay;
}

void NavigationBarQuvel::setOverlay(kit::NavigationBar& bar, std::shared_ptr<kit::View> overlay) {
    forgetGoneBars();
    auto& table = overlays();
    if (!overlay) {
        table.erase(&bar);
        return;
    }
    // The weak reference points at the bar, so the entry is dropped by the next sweep after the
    // bar dies, even while the table still holds the overlay.
    table[&bar] = Entry{bar.weak_from_this(), std::move(overlay)};
}

void NavigationBarQuvel::qvSetBackgroundColor(kit::NavigationBar& bar, kit::Color color) {
    auto view = overlay(bar);
    if (!view) {
        // An empty image as the default background leaves the bar clear.
        bar.setBackgroundImage(std::make_shared<kit::Image>(std::make_shared<const kit::Pixels>(), 1.0),
                               kit::BarMetrics::Default);
        // Starts 20 points above the bar and is 20 points taller, so it also covers the status-bar
        // strip: a 44-point bar gets an overlay from y -20 to 44, as wide as the screen.
        view = kit::View::create(kit::Rect(0, -20, kit::Screen::main().bounds().width(),
                                           bar.bounds().height() + 20));
        view->setUserInteractionEnabled(false);
        view->setAutoresizingMask(kit::Autoresizing::FlexibleWidth |
                                  kit::Autoresizing::FlexibleHeight);
        // Index 0 puts the overlay beneath the bar's own subviews, so the items and title draw
        // over the colour; with interaction off, touches reach them.
        bar.insertSubview(view, 0);
        setOverlay(bar, view);
    }
    view->setBackgroundColor(color);
}

void NavigationBarQuvel::qvSetTranslationY(kit::NavigationBar& bar, double translationY) {
    // Replaces the whole transform, so a translation set earlier is not added to.
    bar.setTransform(kit::AffineTransform::translation(0, translationY));
}

void NavigationBarQuvel::qvSetElementsAlpha(kit::NavigationBar& bar, double alpha) {
    // The back button is converted so that the list has one element type; a missing item is null
    // and skipped.
    for (const auto& view : {bar.leftView(), std::shared_ptr<kit::View>(bar.backButton()),
                             bar.rightView(), bar.titleView()}) {
        if (view) view->setAlpha(alpha);
    }
}

void NavigationBarQuvel::qvReset(kit::NavigationBar& bar) {
    bar.setBackgroundImage(nullptr, kit::BarMetrics::Default);
    if (auto view = overlay(bar)) {
        view->setHidden(true);
        view->setAlpha(0);
        view->removeFromSuperview();
    }
    // Drops the table entry, so the next qvSetBackgroundColor builds a fresh overlay.
    setOverlay(bar, nullptr);
}
