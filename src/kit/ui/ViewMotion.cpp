#include "kit/ui/ViewMotion.h"

#include <algorithm>

#include "kit/ui/View.h"

namespace kit {

const PropertyAnimation* ViewMotion::running(Property property, double now) const {
    const auto& slot = animations_[static_cast<std::size_t>(property)];
    return slot && !slot->isFinished(now) ? &*slot : nullptr;
}

void ViewMotion::set(Property property, const PropertyAnimation& animation) {
    animations_[static_cast<std::size_t>(property)] = animation;
}

void ViewMotion::remove(Property property) { animations_[static_cast<std::size_t>(property)].reset(); }

void ViewMotion::addDeparture(Departure departure) {
    removeDeparture(departure.view.get());
    departures_.push_back(std::move(departure));
}

void ViewMotion::removeDeparture(const View* view) {
    // The departing view may own the last reference to things that reach
    // back here when they go: let it go after the list is updated.
    std::shared_ptr<View> keep;
    auto it = std::find_if(departures_.begin(), departures_.end(),
                           [&](const Departure& d) { return d.view.get() == view; });
    if (it == departures_.end()) return;
    keep = std::move(it->view);
    departures_.erase(it);
}

}  // namespace kit
