#pragma once
// The map's own callout: a white bubble with an annotation's title and
// subtitle, shown above a selected annotation view that can show callouts.

#include <memory>
#include <optional>
#include <string>

#include "kit/ui/View.h"

namespace kit {

class Label;

class MapCalloutView : public View {
public:
    static constexpr double kPadding = 8;
    static std::shared_ptr<MapCalloutView> create();
    MapCalloutView();

    // Sizes the bubble to the texts.
    void setTexts(const std::optional<std::string>& title, const std::optional<std::string>& subtitle);
    const std::shared_ptr<Label>& titleLabel() const { return title_; }
    const std::shared_ptr<Label>& subtitleLabel() const { return subtitle_; }

private:
    std::shared_ptr<Label> title_;
    std::shared_ptr<Label> subtitle_;
};

}  // namespace kit
