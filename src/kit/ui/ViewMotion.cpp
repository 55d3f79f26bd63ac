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

std::uint64_t ViewMotion::addDeparture(Departure departure) {
    removeDeparture(departure.view.get());
    departure.id = nextDeparture_++;
    departures_.push_back(std::move(departure));
    return departures_.back().id;
}

namespace {

// The departing view may own the last reference to things that reach back
// to its old superview when they go: it goes after the list is updated.
template <typename Match>
void eraseDeparture(std::vector<ViewMotion::Departure>& departures, Match match) {
    auto it = std::find_if(departures.begin(), departures.end(), match);
    if (it == departures.end()) return;
    std::shared_ptr<View> keep = std::move(it->view);
    departures.erase(it);
}

}  // namespace

void ViewMotion::removeDeparture(const View* view) {
    eraseDeparture(departures_, [&](const Departure& d) { return d.view.get() == view; });
}

void ViewMotion::removeDeparture(std::uint64_t id) {
    eraseDeparture(departures_, [&](const Departure& d) { return d.id == id; });
}

}  // namespace kit
