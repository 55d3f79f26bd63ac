#include "location/CustomCalloutView.h"

#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/ui/TapGestureRecognizer.h"

std::shared_ptr<CustomCalloutView> CustomCalloutView::create(kit::Rect frame) {
    return std::make_shared<CustomCalloutView>(frame);
}

CustomCalloutView::CustomCalloutView(kit::Rect frame) : kit::View(frame) {
    setDrawsOwnContent(true);
    setBackgroundColor(kit::Color::clear());
    initSubViews();
}

void CustomCalloutView::initSubViews() {
    View* raw = this;
    addGestureRecognizer(kit::TapGestureRecognizer::create([raw](kit::GestureRecognizer& g) {
        if (g.view() == raw) static_cast<CustomCalloutView*>(raw)->OnTapCalloutView();
    }));
    imageView_ = kit::ImageView::create(kit::Rect(5, 5, 70, 50));
    imageView_->setBackgroundColor(kit::Color::black());
    titleLabel_ = kit::Label::create(kit::Rect(80, 5, 120, 20));
    titleLabel_->setFont(kit::Font::boldSystemFont(14));
    titleLabel_->setTextColor(kit::Color::whiteColor());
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

void CustomCalloutView::drawRect(kit::DrawContext& context, kit::Rect) {
    drawInContext(context);
    setShadowColor(kit::Color::black());
    setShadowOpacity(1.0);
    setShadowOffset(kit::Size{0, 0});
}

void CustomCalloutView::drawInContext(kit::DrawContext& context) {
    context.setLineWidth(2);
    context.setFillColor(kit::Color::rgba(0.3f, 0.3f, 0.3f, 0.8f));
    getDrawPath(context);
    context.fillPath();
}

void CustomCalloutView::getDrawPath(kit::DrawContext& context) { bubblePath(*this, context); }

void CustomCalloutView::OnTapCalloutView() {
    kit::Log::line(kit::fmt::format("title:%@", {title_.value_or("(null)")}));
}

void CustomCalloutView::bubblePath(const kit::View& view, kit::DrawContext& context) {
    const kit::Rect r = view.bounds();
    const double minX = r.minX(), midX = r.midX(), maxX = r.maxX(), minY = r.minY();
    const double b = r.maxY() - kArrowHeight;
    context.beginPath();
    context.moveTo(midX + kArrowHeight, b);
    context.addLineTo(midX, b + kArrowHeight);
    context.addLineTo(midX - kArrowHeight, b);
    context.addArcToPoint(minX, b, minX, minY, kCornerRadius);
    context.addArcToPoint(minX, minY, maxX, minY, kCornerRadius);
    context.addArcToPoint(maxX, minY, maxX, b, kCornerRadius);
    context.addArcToPoint(maxX, b, midX, b, kCornerRadius);
    context.closePath();
}
