#pragma once
// What a view has in motion on screen (see View.h, animation): the running
// animation of each animatable property, and the views that left it in a
// transition and are still drawn in it while they slide away.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kit/ui/PropertyAnimation.h"

namespace kit {

class View;

class ViewMotion {
public:
    // The bounds move as two: their origin (a scroll view's offset, which
    // the hand moves without animation) and their size.
    enum class Property : std::size_t { Center, BoundsOrigin, BoundsSize, Alpha, Transform, Background };
    static constexpr std::size_t kProperties = 6;

    // A view that left this one and is drawn in it, at its last frame moved
    // by offset (a point), until the transition that moves it ends. It is
    // drawn just below the subview below (on top of all when nullptr or no
    // longer a subview).
    struct Departure {
        std::shared_ptr<View> view;
        const View* below = nullptr;
        PropertyAnimation offset;
        std::uint64_t id = 0;
    };

    // The property's animation while it runs at now, else nullptr.
    const PropertyAnimation* running(Property property, double now) const;
    void set(Property property, const PropertyAnimation& animation);
    void remove(Property property);

    // Answers the departure's id (a view that departs again gets a new one).
    std::uint64_t addDeparture(Departure departure);
    void removeDeparture(const View* view);
    void removeDeparture(std::uint64_t id);
    const std::vector<Departure>& departures() const { return departures_; }

private:
    std::array<std::optional<PropertyAnimation>, kProperties> animations_;
    std::vector<Departure> departures_;
    std::uint64_t nextDeparture_ = 1;
};

}  // namespace kit
