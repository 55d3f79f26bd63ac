#pragma once
// The view of a customer pin: a 30 x 40 view showing a 22 x 30 portrait.
//
// A view made with plain init (create() without arguments) has no portrait
// image view, so its portrait stays nil. No name label is made: the name
// reads and writes the text of a label that a user assigns (nil until then).
// The hit test takes in the callout view while the view is selected (or
// isAutoShowCalloutView is on).

#include <memory>
#include <optional>
#include <string>

#include "kit/location/GeoLocation.h"
#include "kit/maps/AnnotationView.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

class QVPointAnnotation;

// Every method is optional.
class QVAnnotationDelegate {
public:
    virtual ~QVAnnotationDelegate() = default;
    virtual void didClickedNavAction(kit::LocationCoordinate2D coordinate) { (void)coordinate; }
};

class QVAnnotationView : public kit::AnnotationView {
public:
    static std::shared_ptr<QVAnnotationView> create(std::shared_ptr<kit::Annotation> annotation,
                                                    std::optional<std::string> reuseIdentifier);
    // Plain init: no annotation, no identifier, no portrait view.
    static std::shared_ptr<QVAnnotationView> create();

    QVAnnotationView(std::shared_ptr<kit::Annotation> annotation, std::optional<std::string> reuseIdentifier);
    QVAnnotationView();

    const std::shared_ptr<kit::ImageView>& portraitImageView() const { return portraitImageView_; }
    void setPortraitImageView(std::shared_ptr<kit::ImageView> view) { portraitImageView_ = std::move(view); }
    const std::shared_ptr<kit::Label>& nameLabel() const { return nameLabel_; }
    void setNameLabel(std::shared_ptr<kit::Label> label) { nameLabel_ = std::move(label); }

    std::shared_ptr<QVAnnotationDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QVAnnotationDelegate> delegate) { delegate_ = std::move(delegate); }

    // The name label's text (nil without a label).
    std::optional<std::string> name() const;
    void setName(std::optional<std::string> name);
    // The portrait view's image (nil without a portrait view).
    std::shared_ptr<kit::Image> portrait() const;
    void setPortrait(std::shared_ptr<kit::Image> portrait);

    const std::shared_ptr<kit::View>& calloutView() const { return calloutView_; }
    void setCalloutView(std::shared_ptr<kit::View> view) { calloutView_ = std::move(view); }
    const std::shared_ptr<QVPointAnnotation>& qvPointAnnotation() const { return qvPointAnnotation_; }
    void setQvPointAnnotation(std::shared_ptr<QVPointAnnotation> a) { qvPointAnnotation_ = std::move(a); }
    bool isAutoShowCalloutView() const { return isAutoShowCalloutView_; }
    void setIsAutoShowCalloutView(bool on) { isAutoShowCalloutView_ = on; }

    using kit::AnnotationView::setSelected;
    // Passed on only when the state changes.
    void setSelected(bool selected, bool animated) override;
    bool pointInside(kit::Point point) const override;
    // Tells the delegate the annotation's coordinate.
    void btnAction();

private:
    std::shared_ptr<kit::ImageView> portraitImageView_;
    std::shared_ptr<kit::Label> nameLabel_;
    std::weak_ptr<QVAnnotationDelegate> delegate_;
    std::shared_ptr<kit::View> calloutView_;
    std::shared_ptr<QVPointAnnotation> qvPointAnnotation_;
    bool isAutoShowCalloutView_ = false;
};
