/*
 * Builds the customer pin view and routes its portrait, name, hit test and button action to the
 * subviews and delegate it holds. The full constructor sizes the view and adds the portrait image
 * view. The accessors tolerate the missing subviews of a plain-init view by answering nil or doing
 * nothing.
 */
#include "location/QVAnnotationView.h"

#include "location/QVPointAnnotation.h"

std::shared_ptr<QVAnnotationView> QVAnnotationView::create(std::shared_ptr<kit::Annotation> annotation,
                                                           std::optional<std::string> reuseIdentifier) {
    return std::make_shared<QVAnnotationView>(std::move(annotation), std::move(reuseIdentifier));
}

std::shared_ptr<QVAnnotationView> QVAnnotationView::create() { return std::make_shared<QVAnnotationView>(); }

QVAnnotationView::QVAnnotationView(std::shared_ptr<kit::Annotation> annotation,
                                   std::optional<std::string> reuseIdentifier)
    : kit::AnnotationView(std::move(annotation), std::move(reuseIdentifier)) {
    setBounds(kit::Rect{0, 0, 30, 40});
    setBackgroundColor(kit::Color::clear());
    portraitImageView_ = kit::ImageView::create(kit::Rect{0, 0, 22, 30});
    addSubview(portraitImageView_);
}

QVAnnotationView::QVAnnotationView() = default;

std::optional<std::string> QVAnnotationView::name() const {
    if (!nameLabel_) return std::nullopt;
    return nameLabel_->text();
}

void QVAnnotationView::setName(std::optional<std::string> name) {
    if (nameLabel_) nameLabel_->setText(std::move(name));
}

std::shared_ptr<kit::Image> QVAnnotationView::portrait() const {
    return portraitImageView_ ? portraitImageView_->image() : nullptr;
}

void QVAnnotationView::setPortrait(std::shared_ptr<kit::Image> portrait) {
    if (portraitImageView_) portraitImageView_->setImage(std::move(portrait));
}

void QVAnnotationView::setSelected(bool selected, bool animated) {
    // Skips the base call when the state already matches, so a repeated select or deselect does no
    // base-class work.
    if (selected == isSelected()) return;
    kit::AnnotationView::setSelected(selected, animated);
}

bool QVAnnotationView::pointInside(kit::Point point) const {
    if (kit::AnnotationView::pointInside(point)) return true;
    // A point outside the pin's own bounds can still hit the callout, but only while the callout
    // is meant to show. The point is converted into the callout's coordinates before the test.
    if (!isSelected() && !isAutoShowCalloutView_) return false;
    if (!calloutView_) return false;
    return calloutView_->pointInside(calloutView_->convertPointFrom(point, this));
}

void QVAnnotationView::btnAction() {
    auto d = delegate();
    if (!d) return;
    auto a = annotation();
    // Without an annotation, the delegate gets a default-constructed coordinate.
    d->didClickedNavAction(a ? a->coordinate() : kit::LocationCoordinate2D{});
}
