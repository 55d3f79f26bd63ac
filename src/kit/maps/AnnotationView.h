#pragma once
// The view a map shows for an annotation. The map places it so that its
// centre, moved by centerOffset, lies on the annotation's coordinate, and
// keeps it while the annotation is on screen; views with a reuse identifier
// go to the map's reuse queue when their annotation leaves the screen or
// the map (see AMapView::dequeueReusableAnnotationView).
//
// setImage() shows the image and sizes the view to it. setSelected() is
// called by the map when the user (or the code) selects the annotation;
// subclasses override the two-argument form and pass it on to this class to
// keep the state.

#include <memory>
#include <optional>
#include <string>

#include "kit/maps/Annotation.h"
#include "kit/ui/Image.h"
#include "kit/ui/View.h"

namespace kit {

class ImageView;

class AnnotationView : public View {
public:
    static std::shared_ptr<AnnotationView> create(std::shared_ptr<Annotation> annotation,
                                                  std::optional<std::string> reuseIdentifier);
    AnnotationView(std::shared_ptr<Annotation> annotation, std::optional<std::string> reuseIdentifier);
    // A view made with plain init: no annotation, no identifier.
    AnnotationView();
    ~AnnotationView() override;

    const std::shared_ptr<Annotation>& annotation() const { return annotation_; }
    void setAnnotation(std::shared_ptr<Annotation> annotation) { annotation_ = std::move(annotation); }
    const std::optional<std::string>& reuseIdentifier() const { return reuseIdentifier_; }

    const std::shared_ptr<Image>& image() const { return image_; }
    virtual void setImage(std::shared_ptr<Image> image);

    Point centerOffset() const { return centerOffset_; }
    void setCenterOffset(Point offset);
    Point calloutOffset() const { return calloutOffset_; }
    void setCalloutOffset(Point offset) { calloutOffset_ = offset; }
    bool canShowCallout() const { return canShowCallout_; }
    void setCanShowCallout(bool on) { canShowCallout_ = on; }
    bool isDraggable() const { return draggable_; }
    void setDraggable(bool on) { draggable_ = on; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }

    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { setSelected(selected, false); }
    virtual void setSelected(bool selected, bool animated);

    // Called when the map hands the view out again from its reuse queue.
    virtual void prepareForReuse() {}

protected:
    void layoutSubviews() override;

private:
    std::shared_ptr<Annotation> annotation_;
    std::optional<std::string> reuseIdentifier_;
    std::shared_ptr<Image> image_;
    std::shared_ptr<ImageView> imageView_;
    Point centerOffset_;
    Point calloutOffset_;
    bool canShowCallout_ = false;
    bool draggable_ = false;
    bool enabled_ = true;
    bool selected_ = false;
};

}  // namespace kit
