/*
 * Keeps an annotation view's image, selection state and centre offset. setImage makes one
 * non-interactive image subview on first use, puts it at the back, and sizes both the view and
 * that subview to the image. layoutSubviews keeps the subview's frame equal to the image size.
 */
#include "kit/maps/AnnotationView.h"

#include "kit/ui/ImageView.h"

namespace kit {

std::shared_ptr<AnnotationView> AnnotationView::create(std::shared_ptr<Annotation> annotation,
                                                       std::optional<std::string> reuseIdentifier) {
    return std::make_shared<AnnotationView>(std::move(annotation), std::move(reuseIdentifier));
}

AnnotationView::AnnotationView(std::shared_ptr<Annotation> annotation,
                               std::optional<std::string> reuseIdentifier)
    : annotation_(std::move(annotation)), reuseIdentifier_(std::move(reuseIdentifier)) {}

AnnotationView::AnnotationView() = default;
AnnotationView::~AnnotationView() = default;

void AnnotationView::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    // A null image empties the image view but keeps it. The view keeps its current size.
    if (!image_) {
        if (imageView_) imageView_->setImage(nullptr);
        return;
    }
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        imageView_->setUserInteractionEnabled(false);
        insertSubview(imageView_, 0);
    }
    // The centre is read before setBounds and set again after it, so a resize keeps the view on
    // the same point. For example, a 20x30 image gives bounds 0,0,20,30 about the old centre.
    Size s = image_->size();
    Point c = center();
    setBounds(Rect(0, 0, s.width, s.height));
    setCenter(c);
    imageView_->setImage(image_);
    imageView_->setFrame(Rect(0, 0, s.width, s.height));
    setNeedsDisplay();
}

void AnnotationView::setCenterOffset(Point offset) {
    centerOffset_ = offset;
    // Only the superview's layout is requested, because the offset is used where the superview
    // places this view.
    if (superview()) superview()->setNeedsLayout();
}

void AnnotationView::setSelected(bool selected, bool /*animated*/) {
    // Setting the same state again does nothing, so there is no extra redraw.
    if (selected_ == selected) return;
    selected_ = selected;
    setNeedsDisplay();
}

void AnnotationView::layoutSubviews() {
    if (imageView_ && image_) {
        Size s = image_->size();
        imageView_->setFrame(Rect(0, 0, s.width, s.height));
    }
}

}  // namespace kit
