#pragma once
// The drawn callout bubble of the nearby-merchants map: a dark,
// four-fifths opaque rounded box (corners of radius 6) with a 10-point
// arrow in the middle of its lower edge and a black shadow around it, a
// 70 x 50 picture on the left and a title and a subtitle on the right. A
// tap on it logs its title.

#include <memory>
#include <optional>
#include <string>

#include "kit/maps/AnnotationView.h"
#include "kit/ui/DrawContext.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

class CustomCalloutView : public kit::View {
public:
    static constexpr double kArrowHeight = 10;
    static constexpr double kCornerRadius = 6;
    static constexpr double kWidth = 200;
    static constexpr double kHeight = 70;

    static std::shared_ptr<CustomCalloutView> create(kit::Rect frame);
    explicit CustomCalloutView(kit::Rect frame);

    void initSubViews();
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title);
    const std::optional<std::string>& subtitle() const { return subtitle_; }
    void setSubtitle(std::optional<std::string> subtitle);
    const std::shared_ptr<kit::Image>& image() const { return image_; }
    void setImage(std::shared_ptr<kit::Image> image);
    const std::shared_ptr<kit::ImageView>& imageView() const { return imageView_; }
    void setImageView(std::shared_ptr<kit::ImageView> view) { imageView_ = std::move(view); }
    const std::shared_ptr<kit::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<kit::Label>& subtitleLabel() const { return subtitleLabel_; }

    void drawRect(kit::DrawContext& context, kit::Rect rect) override;
    void drawInContext(kit::DrawContext& context);
    // The bubble's outline in the view's bounds.
    void getDrawPath(kit::DrawContext& context);
    void OnTapCalloutView();

    // The bubble's outline in a view's bounds (shared with QVCustomCalloutView).
    static void bubblePath(const kit::View& view, kit::DrawContext& context);
    // The bubble filled in a view's bounds (line width 2, 80% dark grey).
    static void fillBubble(const kit::View& view, kit::DrawContext& context);
    // The view's black shadow around the bubble, set after drawing.
    static void shadeBubble(kit::View& view);

    // The pins that open this bubble (CustomAnnotationView, CusAnnotationView):
    // a new kWidth x kHeight bubble centred above the pin, its lower edge at
    // the pin's callout offset.
    static std::shared_ptr<CustomCalloutView> createAbove(const kit::AnnotationView& pin);
    // Whether a point of the pin lies in its bubble while the pin is selected.
    static bool bubbleContains(const kit::AnnotationView& pin, const kit::View* bubble, kit::Point point);

private:
    std::optional<std::string> title_;
    std::optional<std::string> subtitle_;
    std::shared_ptr<kit::Image> image_;
    std::shared_ptr<kit::ImageView> imageView_;
    std::shared_ptr<kit::Label> titleLabel_;
    std::shared_ptr<kit::Label> subtitleLabel_;
};
