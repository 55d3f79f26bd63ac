/*
 * Pin view whose selection fills a kept CustomCalloutView with the annotation's title, subtitle
 * and a downloaded picture. The bubble is made on first selection, and every selection asks for
 * the image again. Deselection detaches the bubble, and hit testing includes the open bubble.
 */
#include "location/CustomAnnotationView.h"

#include "kit/maps/ImageDownloader.h"

std::shared_ptr<CustomAnnotationView> CustomAnnotationView::create(std::shared_ptr<kit::Annotation> annotation,
                                                                   std::optional<std::string> reuseIdentifier) {
    return std::make_shared<CustomAnnotationView>(std::move(annotation), std::move(reuseIdentifier));
}

CustomAnnotationView::CustomAnnotationView(std::shared_ptr<kit::Annotation> annotation,
                                           std::optional<std::string> reuseIdentifier)
    : kit::AnnotationView(std::move(annotation), std::move(reuseIdentifier)) {}

void CustomAnnotationView::setSelected(bool selected, bool animated) {
    if (selected == isSelected()) return;
    if (selected) {
        if (!calloutView_) calloutView_ = CustomCalloutView::createAbove(*this);
        std::optional<std::string> url;
        // The URL stays nullopt when there is no xwAnnotation_ or it has no xwmaaroundM; the
        // downloader then gets nullopt alongside the placeholder image.
        if (xwAnnotation_ && xwAnnotation_->xwmaaroundM()) url = xwAnnotation_->xwmaaroundM()->imageURL(kPictureSize);
        kit::ImageDownloader::shared().setImageWithURL(calloutView_->imageView(), url,
                                                       kit::Image::named(kPlaceholderImage));
        // Title and subtitle are read again on each selection, so edits to the annotation show on
        // the next open.
        auto shown = annotation();
        calloutView_->setTitle(shown ? shown->title() : std::nullopt);
        calloutView_->setSubtitle(shown ? shown->subtitle() : std::nullopt);
        addSubview(calloutView_);
    } else if (calloutView_) {
        calloutView_->removeFromSuperview();
    }
    kit::AnnotationView::setSelected(selected, animated);
}

bool CustomAnnotationView::pointInside(kit::Point point) const {
    // The bubble test lets touches on the open bubble reach this view.
    return kit::AnnotationView::pointInside(point) || CustomCalloutView::bubbleContains(*this, calloutView_.get(), point);
}
