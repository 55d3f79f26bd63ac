/*
 * Builds and draws the map's callout bubble. Construction turns on custom drawing with a clear
 * background and lays out a picture and two labels. drawRect fills the bubble outline and then
 * sets the shadow, and a tap on the bubble logs the stored title. The static helpers work on any
 * view: bubblePath traces the outline in that view's bounds, fillBubble fills it, and createAbove
 * and bubbleContains place the bubble over a pin and hit-test it in the pin's coordinates. The
 * setters keep the stored title, subtitle and image in step with the subviews that show them.
 */
#include "location/CustomCalloutView.h"

#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/ui/TapGestureRecognizer.h"

std::shared_ptr<CustomCalloutView> CustomCalloutView::create(kit::Rect frame) {
    return std::make_shared<CustomCalloutView>(frame);
}

CustomCalloutView::CustomCalloutView(kit::Rect frame) : kit::View(frame) {
    // The background is clear, so only the filled path shows. The areas outside the rounded
    // corners and beside the arrow stay see-through.
    setDrawsOwnContent(true);
    setBackgroundColor(kit::Color::clear());
    initSubViews();
}

void CustomCalloutView::initSubViews() {
    View* raw = this;
    // The handler keeps a bare pointer to this view and calls OnTapCalloutView only when the
    // recognizer's view is this same view.
    addGestureRecognizer(kit::TapGestureRecognizer::create([raw](kit::GestureRecognizer& g) {
        if (g.view() == raw) static_cast<CustomCalloutView*>(raw)->OnTapCalloutView();
    }));
    // The layout fits kWidth 200 by kHeight 70. The picture covers x 5–75 and y 5–55. Both labels
    // run from x 80 to 200, the title at y 5–25 and the subtitle at y 30–50. All of this lies
    // inside the 60-point body above the 10-point arrow.
    imageView_ = kit::ImageView::create(kit::Rect(5, 5, 70, 50));
    imageView_->setBackgroundColor(kit::Color::black());
    titleLabel_ = kit::Label::create(kit::Rect(80, 5, 120, 20));
    titleLabel_->setFont(kit::Font::boldSystemFont(14));
    titleLabel_->setTextColor(kit::Color::whiteColor());
    // These filler texts stay on screen until setTitle or setSubtitle replaces them.
    titleLabel_->setText(std::string("titletitletitletitle"));
    subtitleLabel_ = kit::Label::create(kit::Rect(80, 30, 120, 20));
    subtitleLabel_->setFont(kit::Font::systemFont(12));
    subtitleLabel_->setTextColor(kit::Color::lightGray());
    subtitleLabel_->setText(std::string("subtitleLabelsubtitleLabelsubtitleLabel"));
    addSubview(imageView_);
    addSubview(titleLabel_);
    addSubview(subtitleLabel_);
}

void CustomCalloutView::setTitle(std::optional<std::string> title) {
    // The stored copy feeds title() and the tap log, and the label gets the moved original.
    title_ = title;
    titleLabel_->setText(std::move(title));
}

void CustomCalloutView::setSubtitle(std::optional<std::string> subtitle) {
    subtitle_ = subtitle;
    subtitleLabel_->setText(std::move(subtitle));
}

void CustomCalloutView::setImage(std::shared_ptr<kit::Image> image) {
    image_ = image;
    imageView_->setImage(std::move(image));
}

// The rect argument is ignored and the whole bubble is drawn each time. The fill comes first and
// the shadow settings after it.
void CustomCalloutView::drawRect(kit::DrawContext& context, kit::Rect) {
    drawInContext(context);
    shadeBubble(*this);
}

void CustomCalloutView::drawInContext(kit::DrawContext& context) { fillBubble(*this, context); }

void CustomCalloutView::getDrawPath(kit::DrawContext& context) { bubblePath(*this, context); }

void CustomCalloutView::OnTapCalloutView() {
    // A callout whose title was never set logs "(null)".
    kit::Log::line(kit::fmt::format("title:%@", {title_.value_or("(null)")}));
}

void CustomCalloutView::fillBubble(const kit::View& view, kit::DrawContext& context) {
    context.setLineWidth(2);
    context.setFillColor(kit::Color::rgba(0.3f, 0.3f, 0.3f, 0.8f));
    bubblePath(view, context);
    context.fillPath();
}

void CustomCalloutView::shadeBubble(kit::View& view) {
    view.setShadowColor(kit::Color::black());
    view.setShadowOpacity(1.0);
    view.setShadowOffset(kit::Size{0, 0});
}

std::shared_ptr<CustomCalloutView> CustomCalloutView::createAbove(const kit::AnnotationView& pin) {
    // Worked example: for a pin 30 wide with callout offset (0, -20), the centre is (15, -20 - 35)
    // = (15, -55). The 70-high bubble then spans y -90 to -20, with its lower edge at the offset.
    auto bubble = create(kit::Rect(0, 0, kWidth, kHeight));
    const kit::Point offset = pin.calloutOffset();
    bubble->setCenter(kit::Point{pin.bounds().width() / 2 + offset.x, offset.y - bubble->bounds().height() / 2});
    return bubble;
}

bool CustomCalloutView::bubbleContains(const kit::AnnotationView& pin, const kit::View* bubble, kit::Point point) {
    // The pin's point is converted into the bubble's coordinates before the bubble's own hit test.
    // The result is false when the pin is not selected or when there is no bubble.
    return pin.isSelected() && bubble && bubble->pointInside(bubble->convertPointFrom(point, &pin));
}

void CustomCalloutView::bubblePath(const kit::View& view, kit::DrawContext& context) {
    const kit::Rect r = view.bounds();
    const double minX = r.minX(), midX = r.midX(), maxX = r.maxX(), minY = r.minY();
    // b is the body's lower edge, kArrowHeight above the bottom of the bounds. For 200 x 70
    // bounds, b = 60 and the arrow runs (110,60) → (100,70) → (90,60): a 20-wide base whose tip is
    // on the bottom edge.
    const double b = r.maxY() - kArrowHeight;
    context.beginPath();
    context.moveTo(midX + kArrowHeight, b);
    context.addLineTo(midX, b + kArrowHeight);
    context.addLineTo(midX - kArrowHeight, b);
    // The four arcs round the lower-left, upper-left, upper-right and lower-right corners with
    // radius 6. The last arc heads back toward midX, so closePath rejoins the arrow's start.
    context.addArcToPoint(minX, b, minX, minY, kCornerRadius);
    context.addArcToPoint(minX, minY, maxX, minY, kCornerRadius);
    context.addArcToPoint(maxX, minY, maxX, b, kCornerRadius);
    context.addArcToPoint(maxX, b, midX, b, kCornerRadius);
    context.closePath();
}
