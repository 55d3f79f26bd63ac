/*
 * Builds a fixed-size pin card with a portrait on the left and a centred name on the right. name
 * and portrait read and write the label and image view when these exist. On first selection it
 * builds the callout bubble, with its button and label, and keeps it; each later selection only
 * adds or removes that same bubble before the base class records the state. pointInside widens
 * hits to the open bubble.
 */
#include "location/CusAnnotationView.h"

#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "location/CustomCalloutView.h"

std::shared_ptr<CusAnnotationView> CusAnnotationView::create(std::shared_ptr<kit::Annotation> annotation,
                                                             std::optional<std::string> reuseIdentifier) {
    return std::make_shared<CusAnnotationView>(std::move(annotation), std::move(reuseIdentifier));
}

CusAnnotationView::CusAnnotationView(std::shared_ptr<kit::Annotation> annotation,
                                     std::optional<std::string> reuseIdentifier)
    : kit::AnnotationView(std::move(annotation), std::move(reuseIdentifier)) {
    // The card is 150 by 60: the portrait fills the left with a 5-point inset, and the label runs
    // from x = 55 to the right edge (55 + 95 = 150).
    setBounds(kit::Rect(0, 0, 150, 60));
    setBackgroundColor(kit::Color::gray());
    portraitImageView_ = kit::ImageView::create(kit::Rect(5, 5, 50, 50));
    addSubview(portraitImageView_);
    nameLabel_ = kit::Label::create(kit::Rect(55, 5, 95, 50));
    nameLabel_->setBackgroundColor(kit::Color::clear());
    nameLabel_->setTextAlignment(kit::TextAlignment::Center);
    nameLabel_->setTextColor(kit::Color::whiteColor());
    nameLabel_->setFont(kit::Font::systemFont(15));
    addSubview(nameLabel_);
}

std::optional<std::string> CusAnnotationView::name() const {
    // Answers nullopt once the label has been replaced by nullptr through setNameLabel.
    return nameLabel_ ? nameLabel_->text() : std::nullopt;
}

void CusAnnotationView::setName(std::optional<std::string> name) {
    if (nameLabel_) nameLabel_->setText(std::move(name));
}

std::shared_ptr<kit::Image> CusAnnotationView::portrait() const {
    return portraitImageView_ ? portraitImageView_->image() : nullptr;
}

void CusAnnotationView::setPortrait(std::shared_ptr<kit::Image> portrait) {
    if (portraitImageView_) portraitImageView_->setImage(std::move(portrait));
}

void CusAnnotationView::setSelected(bool selected, bool animated) {
    // Returning early on an unchanged state keeps the bubble from being added or removed twice.
    if (selected == isSelected()) return;
    if (selected) {
        // A bubble set through setCalloutView also skips this branch, so no button or label is
        // added to it.
        if (!calloutView_) {
            auto bubble = CustomCalloutView::createAbove(*this);
            testButton_ = kit::Button::create(kit::ButtonType::System);
            testButton_->setFrame(kit::Rect(10, 10, 40, 40));
            testButton_->setTitle(std::string("Test"));
            testButton_->setBackgroundColor(kit::Color::whiteColor());
            testButton_->setTitleColor(kit::Color::rgba(1, 0, 0), kit::ControlState::Highlighted);
            // The bubble, which holds the button and its action, is itself held by this view, so a
            // strong capture would keep the view alive; the weak capture does not.
            std::weak_ptr<kit::View> weak = weak_from_this();
            testButton_->addTarget(
                [weak](kit::Control&) {
                    if (auto pin = std::static_pointer_cast<CusAnnotationView>(weak.lock())) pin->btnAction();
                },
                kit::ControlEvent::TouchUpInside, this);
            bubble->addSubview(testButton_);
            auto label = kit::Label::create(kit::Rect(60, 10, 100, 30));
            label->setBackgroundColor(kit::Color::clear());
            label->setTextColor(kit::Color::whiteColor());
            label->setText(std::string("Hello Amap!"));
            bubble->addSubview(label);
            calloutView_ = bubble;
        }
        // The same bubble is re-added on every selection; deselection only detaches it, so it and
        // its button stay alive.
        addSubview(calloutView_);
    } else if (calloutView_) {
        calloutView_->removeFromSuperview();
    }
    // The base state is updated last, after the bubble is shown or hidden.
    kit::AnnotationView::setSelected(selected, animated);
}

bool CusAnnotationView::pointInside(kit::Point point) const {
    // Without the bubble test, taps on the bubble outside the pin's own bounds would miss the
    // view.
    return kit::AnnotationView::pointInside(point) || CustomCalloutView::bubbleContains(*this, calloutView_.get(), point);
}

void CusAnnotationView::btnAction() {
    auto a = annotation();
    // A missing annotation logs the zero coordinate.
    kit::LocationCoordinate2D c = a ? a->coordinate() : kit::LocationCoordinate2D{};
    kit::Log::line(kit::fmt::format("coordinate = {%f, %f}", {kit::fmt::f(c.latitude), kit::fmt::f(c.longitude)}));
}
