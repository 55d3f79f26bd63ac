#pragma once
// The pin view of the nearby-merchants map (merchant and catering pins).
// Selecting it opens a CustomCalloutView above it (made on the first
// selection and kept): the merchant's picture (loaded with the size
// "104.63" filled in; a placeholder until it arrives or without an
// offer), the pin's title and subtitle. Deselecting takes the bubble off.
// Touches on the open bubble reach the pin view.

#include <memory>
#include <optional>
#include <string>

#include "kit/maps/AnnotationView.h"
#include "location/CustomCalloutView.h"
#include "location/XWMAAroundAnnotation.h"

class CustomAnnotationView : public kit::AnnotationView {
public:
    static constexpr const char* kPictureSize = "104.63";
    static constexpr const char* kPlaceholderImage = "bg_customReview_image_default";

    static std::shared_ptr<CustomAnnotationView> create(std::shared_ptr<kit::Annotation> annotation,
                                                        std::optional<std::string> reuseIdentifier);
    CustomAnnotationView(std::shared_ptr<kit::Annotation> annotation, std::optional<std::string> reuseIdentifier);

    const std::shared_ptr<CustomCalloutView>& calloutView() const { return calloutView_; }
    void setCalloutView(std::shared_ptr<CustomCalloutView> view) { calloutView_ = std::move(view); }
    const std::shared_ptr<XWMAAroundAnnotation>& xwAnnotation() const { return xwAnnotation_; }
    void setXwAnnotation(std::shared_ptr<XWMAAroundAnnotation> annotation) { xwAnnotation_ = std::move(annotation); }

    using kit::AnnotationView::setSelected;
    void setSelected(bool selected, bool animated) override;
    bool pointInside(kit::Point point) const override;

private:
    std::shared_ptr<CustomCalloutView> calloutView_;
    std::shared_ptr<XWMAAroundAnnotation> xwAnnotation_;
};
