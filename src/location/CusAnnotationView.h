#pragma once
// A demonstration AMap pin: a 150 x 60 grey card with a portrait and a
// name; selecting it opens a CustomCalloutView (made once and kept) with a
// "Test" button that logs the pin's coordinate and the label "Hello Amap!".
// Touches on the open bubble reach the pin view. Nothing shows it.

#include <memory>
#include <optional>
#include <string>

#include "kit/maps/AnnotationView.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

class CusAnnotationView : public kit::AnnotationView {
public:
    static std::shared_ptr<CusAnnotationView> create(std::shared_ptr<kit::Annotation> annotation,
                                                     std::optional<std::string> reuseIdentifier);
    CusAnnotationView(std::shared_ptr<kit::Annotation> annotation, std::optional<std::string> reuseIdentifier);

    const std::shared_ptr<kit::ImageView>& portraitImageView() const { return portraitImageView_; }
    void setPortraitImageView(std::shared_ptr<kit::ImageView> view) { portraitImageView_ = std::move(view); }
    const std::shared_ptr<kit::Label>& nameLabel() const { return nameLabel_; }
    void setNameLabel(std::shared_ptr<kit::Label> label) { nameLabel_ = std::move(label); }
    const std::shared_ptr<kit::View>& calloutView() const { return calloutView_; }
    void setCalloutView(std::shared_ptr<kit::View> view) { calloutView_ = std::move(view); }

    // The name label's text and the portrait view's image.
    std::optional<std::string> name() const;
    void setName(std::optional<std::string> name);
    std::shared_ptr<kit::Image> portrait() const;
    void setPortrait(std::shared_ptr<kit::Image> portrait);

    using kit::AnnotationView::setSelected;
    void setSelected(bool selected, bool animated) override;
    bool pointInside(kit::Point point) const override;
    // Logs "coordinate = {latitude, longitude}".
    void btnAction();
    // The bubble's "Test" button (nullptr until the first selection).
    const std::shared_ptr<kit::Button>& testButton() const { return testButton_; }

private:
    std::shared_ptr<kit::ImageView> portraitImageView_;
    std::shared_ptr<kit::Label> nameLabel_;
    std::shared_ptr<kit::View> calloutView_;
    std::shared_ptr<kit::Button> testButton_;
};
