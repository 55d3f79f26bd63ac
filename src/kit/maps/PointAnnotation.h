#pragma once
// A plain annotation: a coordinate with a title and a subtitle, all settable.
// Subclasses add their own fields (a tag, a record).

#include <memory>
#include <optional>
#include <string>

#include "kit/maps/Annotation.h"

namespace kit {

class PointAnnotation : public Annotation {
public:
    static std::shared_ptr<PointAnnotation> create() { return std::make_shared<PointAnnotation>(); }
    PointAnnotation() = default;

    LocationCoordinate2D coordinate() const override { return coordinate_; }
    void setCoordinate(LocationCoordinate2D coordinate) { coordinate_ = coordinate; }
    std::optional<std::string> title() const override { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    std::optional<std::string> subtitle() const override { return subtitle_; }
    void setSubtitle(std::optional<std::string> subtitle) { subtitle_ = std::move(subtitle); }

private:
    LocationCoordinate2D coordinate_;
    std::optional<std::string> title_;
    std::optional<std::string> subtitle_;
};

}  // namespace kit
