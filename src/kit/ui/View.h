#pragma once
// The view tree: rectangles that draw themselves and hold subviews.
//
// Ownership: a view holds its subviews strongly and knows its superview by a
// plain pointer that the superview clears when the subview leaves or the
// superview goes away (so constructors may build and add subviews before any
// shared_ptr to the view exists). Views are made with create() or
// std::make_shared and live on the main thread only.
//
// Coordinates: a subview's frame is in its superview's coordinates, offset
// by the superview's bounds origin (a scroll view's content offset).
//
// Layout: setNeedsLayout() marks the view; layoutIfNeeded() runs
// layoutSubviews() on marked views from this view down. A new view, a view
// whose size changed and a view that gained a subview are marked. The window
// lays itself out before it is drawn.
//
// Animation, as the platform's toolkit does it: animate() runs its changes
// at once, so every read (frame, alpha, ...), hit test and layout sees the
// final values (the model) straight away; only what is drawn moves. Each
// animatable property a view changes inside the changes (frame, bounds and
// centre, alpha, transform, background colour) gets a presentation value
// that goes from where the property was drawn to its new value over the
// duration, after the delay, along the curve (ease-in-out unless the
// options say linear, ease-in or ease-out; the spring form follows its
// damping and initial velocity), on the main run loop's clock. The
// renderer draws the presentation values (presentationFrame() and the
// others answer them). A new animation of a property still moving starts
// from where it is drawn; a change made without animation while one runs
// ends it at the new value. The completion runs once, after delay +
// duration on the loop's clock, with true. Views that leave in a
// transition may go on being drawn in their old superview while they
// slide away (addDepartingView).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/Geometry.h"

namespace kit {

class DrawContext;
class GestureRecognizer;
class ViewMotion;
class Window;
struct Touch;

enum class ContentMode {
    ScaleToFill = 0,
    ScaleAspectFit = 1,
    ScaleAspectFill = 2,
    Redraw = 3,
    Center = 4,
    Top = 5,
    Bottom = 6,
    Left = 7,
    Right = 8,
};

// Autoresizing mask bits, as the platform numbers them.
namespace Autoresizing {
constexpr unsigned None = 0;
constexpr unsigned FlexibleLeftMargin = 1 << 0;
constexpr unsigned FlexibleWidth = 1 << 1;
constexpr unsigned FlexibleRightMargin = 1 << 2;
constexpr unsigned FlexibleTopMargin = 1 << 3;
constexpr unsigned FlexibleHeight = 1 << 4;
constexpr unsigned FlexibleBottomMargin = 1 << 5;
}  // namespace Autoresizing

// animate()'s options, as the platform numbers them (the curve bits; the
// others are accepted and not modelled).
namespace AnimationOptions {
constexpr unsigned AllowUserInteraction = 1 << 1;
constexpr unsigned BeginFromCurrentState = 1 << 2;
constexpr unsigned CurveEaseInOut = 0 << 16;
constexpr unsigned CurveEaseIn = 1 << 16;
constexpr unsigned CurveEaseOut = 2 << 16;
constexpr unsigned CurveLinear = 3 << 16;
}  // namespace AnimationOptions

class View : public std::enable_shared_from_this<View> {
public:
    static std::shared_ptr<View> create(Rect frame = Rect());
    explicit View(Rect frame = Rect());
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Geometry.
    Rect frame() const;
    virtual void setFrame(Rect frame);
    Rect bounds() const { return bounds_; }
    void setBounds(Rect bounds);
    Point center() const;
    void setCenter(Point center);
    AffineTransform transform() const { return transform_; }
    void setTransform(AffineTransform transform);

    // Appearance.
    std::optional<Color> backgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundColor(std::optional<Color> color);
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    bool isHidden() const { return hidden_; }
    virtual void setHidden(bool hidden);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips);
    // Layer look: corner radius, border width and colour.
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    std::optional<Color> borderColor() const { return borderColor_; }
    void setBorderColor(std::optional<Color> color);
    std::optional<Color> tintColor() const { return tintColor_; }
    void setTintColor(std::optional<Color> color);
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }

    // The tree. Adding a view that has another superview moves it.
    View* superview() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(const std::shared_ptr<View>& view);
    // index is clamped to the number of subviews; for a view that is already
    // a subview it counts the other subviews (the view moves there).
    void insertSubview(const std::shared_ptr<View>& view, std::size_t index);
    // When sibling is not a subview the view goes on top.
    void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling);
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void removeFromSuperview();
    bool isDescendantOf(const View* view) const;
    // This view or the first descendant (depth first) with the tag.
    View* viewWithTag(int tag);
    // The window at the root of the tree, nullptr when not in one.
    Window* window() const;
    // Topmost view of the tree this view belongs to.
    View* rootView();

    // Hit testing: the deepest visible view taking touches that contains the
    // point (in this view's coordinates). Hidden views, views with alpha below
    // 0.01 and views with user interaction off take no touches, nor do their
    // subviews. Subviews are tried front to back.
    virtual View* hitTest(Point point);
    virtual bool pointInside(Point point) const;
    // Converts a point between this view's coordinates and another view's of
    // the same tree (nullptr: the root view's).
    Point convertPointTo(Point point, const View* view) const;
    Point convertPointFrom(Point point, const View* view) const;
    Rect convertRectTo(Rect rect, const View* view) const;

    // Layout.
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    virtual Size sizeThatFits(Size size) const;
    virtual void sizeToFit();

    // Gesture recognisers attached to this view.
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const {
        return gestureRecognizers_;
    }

    // First responder (keyboard focus), kept by the view's window. A view
    // outside a window cannot become first responder.
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // Resigns the first responder when it is this view or inside it; force
    // resigns even when the responder's delegate would refuse.
    bool endEditing(bool force);

    // Animations (see the top of this file).
    static void animate(double duration, std::function<void()> changes,
                        std::function<void(bool finished)> completion = {});
    static void animate(double duration, double delay, std::function<void()> changes,
                        std::function<void(bool finished)> completion);
    // options: AnimationOptions bits (the curve).
    static void animate(double duration, double delay, unsigned options, std::function<void()> changes,
                        std::function<void(bool finished)> completion);
    // A spring animation: damping is the spring's damping ratio (1: no
    // swing past the end), velocity its initial speed in shares of the
    // whole change per second.
    static void animate(double duration, double delay, double damping, double velocity,
                        std::function<void()> changes,
                        std::function<void(bool finished)> completion);

    // What is drawn now (the model values when nothing moves).
    Rect presentationFrame() const;
    Rect presentationBounds() const;
    Point presentationCenter() const;
    double presentationAlpha() const;
    AffineTransform presentationTransform() const;
    std::optional<Color> presentationBackgroundColor() const;
    // The view's motion (nullptr when nothing of it ever moved); the
    // renderer reads departing views from it.
    const ViewMotion* motion() const { return motion_.get(); }

    // Transitions: view, which has just left this view, goes on being drawn
    // here at its last frame, moving by an offset from (0, 0) to `to` over
    // duration (ease-in-out) just below the subview below (on top when
    // nullptr), until removeDepartingView or the end of the duration, when
    // it is let go. The tree (subviews(), superview()) does not show it.
    void addDepartingView(std::shared_ptr<View> view, const View* below, Point to, double duration);
    void removeDepartingView(const View* view);

    // Marks the view as changed so the window redraws.
    void setNeedsDisplay() { noteChange(); }

    // The view's own drawing (the platform's drawRect): the renderer calls
    // drawRect between the background and the subviews of a view that draws
    // its own content (a subclass turns that on with setDrawsOwnContent in
    // its constructor). rect is the part to draw, in the view's own
    // coordinates (the whole bounds here).
    virtual void drawRect(DrawContext& context, Rect rect) {
        (void)context;
        (void)rect;
    }
    bool drawsOwnContent() const { return drawsOwnContent_; }

    // Layer shadow: drawn under the view from the shape it draws (its
    // background, own drawing, content and subviews), blurred by the
    // radius, moved by the offset. No shadow while the opacity is 0 (the
    // default) or there is no colour.
    std::optional<Color> shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<Color> color);
    double shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(double opacity);
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size offset);
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double radius);
    bool hasShadow() const { return shadowColor_ && shadowOpacity_ > 0 && shadowColor_->alpha > 0; }
    // Touch hooks. A touch (UIDriver's taps and swipes) is delivered to the
    // hit view; by default each hook passes it on to the superview, so it
    // travels up the responder chain until a view keeps it (controls do).
    virtual void touchesBegan(const Touch& touch);
    virtual void touchesEnded(const Touch& touch);
    virtual void touchesCancelled(const Touch& touch);

protected:
    // Called around tree changes.
    virtual void willMoveToSuperview(View* /*newSuperview*/) {}
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* /*subview*/) {}
    virtual void willRemoveSubview(View* /*subview*/) {}
    // Notes a visible change; the window counts it.
    void noteChange();
    // Called on the root view of a tree when anything in it changed.
    virtual void treeDidChange() {}
    void setDrawsOwnContent(bool on) { drawsOwnContent_ = on; }
    // First-responder hooks of subclasses.
    virtual bool shouldResignFirstResponder(bool /*force*/) { return true; }
    virtual void didResignFirstResponder() {}
    virtual void didBecomeFirstResponder() {}

private:
    friend class Window;
    void attach(const std::shared_ptr<View>& view, std::size_t index);
    void detachChild(std::size_t index);
    void notifyWindowChange(Window* before);
    void autoresize(Size oldSize);
    Point originInSuperview() const;
    // Makes a change of the properties (ViewMotion::Property bits) through
    // apply: animated inside an open transaction, else ending what ran.
    template <typename Apply>
    void changeAnimatable(unsigned properties, Apply&& apply);
    ViewMotion& motionState();

    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers_;
    Point origin_;  // frame origin
    Rect bounds_;
    AffineTransform transform_;
    std::optional<Color> backgroundColor_;
    double alpha_ = 1.0;
    bool hidden_ = false;
    int tag_ = 0;
    bool userInteractionEnabled_ = true;
    bool clipsToBounds_ = false;
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    std::optional<Color> borderColor_;
    std::optional<Color> tintColor_;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    unsigned autoresizingMask_ = Autoresizing::None;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true;
    bool drawsOwnContent_ = false;
    // The platform's defaults: black, transparent, (0, -3), radius 3.
    std::optional<Color> shadowColor_ = Color::black();
    double shadowOpacity_ = 0;
    Size shadowOffset_{0, -3};
    double shadowRadius_ = 3;
    std::unique_ptr<ViewMotion> motion_;
};

}  // namespace kit
