/*
 * Implements View: it keeps its geometry as an origin plus bounds, keeps a tree of shared subviews
 * with move callbacks, and provides hit testing, coordinate conversion, autoresizing layout,
 * gesture recogniser ownership and first-responder handling through the Window. Each animatable
 * setter routes its change through changeAnimatable, so a change made inside an Animator
 * transaction becomes a PropertyAnimation stored in the view's ViewMotion, and the presentation
 * getters read values from it. Visible changes end in noteChange, which reports to the root view's
 * treeDidChange. The default touch hooks pass each touch up the superview chain.
 */
#include "kit/ui/View.h"

#include <algorithm>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/Animator.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ViewMotion.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {

using Property = ViewMotion::Property;
using Values = PropertyAnimation::Values;

// changeAnimatable tests bit i against Property(i), so each Property's value must be its bit
// position and must be smaller than the width of unsigned.
constexpr unsigned bit(Property p) { return 1u << static_cast<unsigned>(p); }

// A property's value as the numbers an animation moves; a missing colour
// has a fifth number 0.
Values pack(Point p) { return Values{p.x, p.y, 0, 0, 0, 0}; }
// Unused slots stay 0, so two packed values compare equal exactly when the property is unchanged.
Values pack(Size s) { return Values{s.width, s.height, 0, 0, 0, 0}; }
Values pack(double a) { return Values{a, 0, 0, 0, 0, 0}; }
Values pack(const AffineTransform& t) { return Values{t.a, t.b, t.c, t.d, t.tx, t.ty}; }
// A present colour carries 1 in the fifth slot. changeAnimatable reads that slot to tell a fade in
// or out from a colour-to-colour change.
Values pack(const std::optional<Color>& c) {
    if (!c) return Values{0, 0, 0, 0, 0, 0};
    return Values{c->red, c->green, c->blue, c->alpha, 1, 0};
}

}  // namespace

// Views must be owned by a shared_ptr: removeFromSuperview calls shared_from_this, and
// changeAnimatable skips animation while weak_from_this is expired.
std::shared_ptr<View> View::create(Rect frame) { return std::make_shared<View>(frame); }

// The frame's origin is stored in origin_, and the bounds start at origin (0, 0) with the frame's
// size.
View::View(Rect frame) : origin_(frame.origin), bounds_(Point{}, frame.size) {}

// Children and recognisers may outlive this view through other owners, so their back pointers are
// cleared here.
View::~View() {
    for (auto& child : subviews_) child->superview_ = nullptr;
    for (auto& g : gestureRecognizers_) g->view_ = nullptr;
}

// The transform and the bounds origin take no part in the frame.
Rect View::frame() const { return Rect(origin_, bounds_.size); }

// When neither origin nor size changes, nothing happens. Autoresizing and relayout run only when
// the size changes, and they receive the old size, e.g. 100x50 growing to 120x50 gives children a
// width delta of 20.
void View::setFrame(Rect frame) {
    Size old = bounds_.size;
    if (frame.origin == origin_ && frame.size == old) return;
    changeAnimatable(bit(Property::Center) | bit(Property::BoundsOrigin) | bit(Property::BoundsSize), [&] {
        origin_ = frame.origin;
        bounds_.size = frame.size;
    });
    if (!(old == frame.size)) {
        autoresize(old);
        setNeedsLayout();
    }
    noteChange();
}

void View::setBounds(Rect bounds) {
    Size old = bounds_.size;
    // The new bounds keep the old centre. For example, centre (50, 50) with new size 40x20 puts
    // origin_ at (30, 40).
    Point c = center();  // the centre stays where it is
    changeAnimatable(bit(Property::Center) | bit(Property::BoundsOrigin) | bit(Property::BoundsSize), [&] {
        bounds_ = bounds;
        origin_ = Point{c.x - bounds.size.width / 2, c.y - bounds.size.height / 2};
    });
    // Unlike setFrame, an unchanged rectangle still reaches noteChange.
    if (!(old == bounds.size)) {
        autoresize(old);
        setNeedsLayout();
    }
    noteChange();
}

Point View::center() const {
    return Point{origin_.x + bounds_.size.width / 2, origin_.y + bounds_.size.height / 2};
}

// For example, size 100x60 and c = (100, 100) give origin_ = (50, 70).
void View::setCenter(Point c) {
    changeAnimatable(bit(Property::Center),
                     [&] { origin_ = Point{c.x - bounds_.size.width / 2, c.y - bounds_.size.height / 2}; });
    noteChange();
}

void View::setTransform(AffineTransform t) {
    changeAnimatable(bit(Property::Transform), [&] { transform_ = t; });
    noteChange();
}

void View::setBackgroundColor(std::optional<Color> color) {
    changeAnimatable(bit(Property::Background), [&] { backgroundColor_ = color; });
    noteChange();
}

void View::setAlpha(double alpha) {
    // The value is clamped before it is stored, so 1.5 becomes 1 and -1 becomes 0.
    changeAnimatable(bit(Property::Alpha), [&] { alpha_ = std::clamp(alpha, 0.0, 1.0); });
    noteChange();
}

void View::setHidden(bool hidden) {
    // Visibility is not animatable, and an unchanged value reports no change.
    if (hidden_ == hidden) return;
    hidden_ = hidden;
    noteChange();
}

void View::setClipsToBounds(bool clips) {
    // This setter and the ones like it up to setContentMode report a change even when the value is
    // the same.
    clipsToBounds_ = clips;
    noteChange();
}

void View::setShadowColor(std::optional<Color> color) {
    if (shadowColor_ == color) return;
    shadowColor_ = color;
    noteChange();
}

void View::setShadowOpacity(double opacity) {
    // Clamping comes before the comparison, so setting 2 after 1 counts as no change.
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (shadowOpacity_ == opacity) return;
    shadowOpacity_ = opacity;
    noteChange();
}

void View::setShadowOffset(Size offset) {
    if (shadowOffset_ == offset) return;
    shadowOffset_ = offset;
    noteChange();
}

void View::setShadowRadius(double radius) {
    // A negative radius is stored as 0.
    radius = std::max(radius, 0.0);
    if (shadowRadius_ == radius) return;
    shadowRadius_ = radius;
    noteChange();
}

void View::setCornerRadius(double r) {
    cornerRadius_ = r;
    noteChange();
}

void View::setBorderWidth(double w) {
    borderWidth_ = w;
    noteChange();
}

void View::setBorderColor(std::optional<Color> c) {
    borderColor_ = c;
    noteChange();
}

void View::setTintColor(std::optional<Color> c) {
    tintColor_ = c;
    noteChange();
}

void View::setContentMode(ContentMode mode) {
    contentMode_ = mode;
    noteChange();
}

// --- tree -------------------------------------------------------------------

void View::attach(const std::shared_ptr<View>& view, std::size_t index) {
    // The view is refused when it is null, this view, or an ancestor of this view (isDescendantOf
    // includes the view itself), because any of these would make a cycle in the tree.
    if (!view || view.get() == this || isDescendantOf(view.get())) return;
    auto keep = view;  // removeFromSuperview may drop the last other owner
    // The window is recorded before the move, so notifyWindowChange fires only for views whose
    // window really changes.
    Window* before = view->window();
    if (view->superview_ == this) {
        // A move within the same parent only reorders the list: there are no move callbacks and no
        // relayout. For example, [A, B, C] with A moved to index 2 becomes [B, C], then [B, C, A].
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        // The index counts the subviews without the moved one.
        subviews_.erase(it);
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
        noteChange();
        return;
    }
    // Callback order: willMoveToSuperview(this), then the old parent's detach (with its own
    // willMove(nullptr) and didMove), then the insert, didMoveToSuperview, didAddSubview and the
    // window notification.
    keep->willMoveToSuperview(this);
    if (keep->superview_) keep->removeFromSuperview();
    // An index past the end appends, which puts the view in front.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->superview_ = this;
    keep->didMoveToSuperview();
    didAddSubview(keep.get());
    keep->notifyWindowChange(before);
    // The parent, not the added view, is marked for layout.
    setNeedsLayout();
    noteChange();
}

void View::addSubview(const std::shared_ptr<View>& view) { attach(view, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) {
    attach(view, index);
}

// A sibling that is not a subview counts as the end of the list, so the view lands in front in
// both branches.
void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling) {
    if (!view || view.get() == sibling) return;
    if (view->superview_ == this) {
        // Reordering among siblings: place it relative to the sibling's
        // position once the view is out of the way.
        auto keep = view;
        // The view is removed before the sibling is searched for, so the sibling's position is
        // taken from the list without the view.
        std::erase(subviews_, keep);
        auto it = std::find_if(subviews_.begin(), subviews_.end(),
                               [&](const auto& v) { return v.get() == sibling; });
        subviews_.insert(it == subviews_.end() ? subviews_.end() : it, keep);
        noteChange();
        return;
    }
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [&](const auto& v) { return v.get() == sibling; });
    attach(view, static_cast<std::size_t>(it - subviews_.begin()));
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling) {
    if (!view || view.get() == sibling) return;
    if (view->superview_ == this) {
        auto keep = view;
        std::erase(subviews_, keep);
        auto it = std::find_if(subviews_.begin(), subviews_.end(),
                               [&](const auto& v) { return v.get() == sibling; });
        // it + 1 puts the view directly after the sibling, which is one step nearer the front.
        subviews_.insert(it == subviews_.end() ? subviews_.end() : it + 1, keep);
        noteChange();
        return;
    }
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [&](const auto& v) { return v.get() == sibling; });
    attach(view, it == subviews_.end() ? subviews_.size()
                                       : static_cast<std::size_t>(it - subviews_.begin()) + 1);
}

// The last subview is the frontmost, because hitTest walks the list from the back. Reordering
// sends no move callbacks, and a view that is not a subview is ignored.
void View::bringSubviewToFront(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [&](const auto& v) { return v.get() == view; });
    if (it == subviews_.end()) return;
    auto keep = *it;
    subviews_.erase(it);
    subviews_.push_back(keep);
    noteChange();
}

void View::sendSubviewToBack(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [&](const auto& v) { return v.get() == view; });
    if (it == subviews_.end()) return;
    auto keep = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), keep);
    noteChange();
}

// index must be a valid position in subviews_, because it is not checked. keep holds the child
// alive through the callbacks and the erase.
void View::detachChild(std::size_t index) {
    auto keep = subviews_[index];
    Window* before = keep->window();
    willRemoveSubview(keep.get());
    keep->willMoveToSuperview(nullptr);
    // The window forgets a first responder that leaves it.
    if (before) before->forgetResponderIn(keep.get());
    noteChange();
    subviews_.erase(std::find(subviews_.begin(), subviews_.end(), keep));
    keep->superview_ = nullptr;
    keep->didMoveToSuperview();
    keep->notifyWindowChange(before);
}

// keep stops the erase in detachChild from destroying this view during the call. If the parent
// does not list the view, only the dangling back pointer is cleared.
void View::removeFromSuperview() {
    if (!superview_) return;
    auto keep = shared_from_this();
    View* parent = superview_;
    auto it = std::find_if(parent->subviews_.begin(), parent->subviews_.end(),
                           [&](const auto& v) { return v.get() == this; });
    if (it == parent->subviews_.end()) {
        superview_ = nullptr;
        return;
    }
    parent->detachChild(static_cast<std::size_t>(it - parent->subviews_.begin()));
}

void View::notifyWindowChange(Window* before) {
    // Descendants share this view's window, so once this view's window equals before, the whole
    // subtree is skipped.
    if (window() == before) return;
    // Children may leave during the callback; walk a copy.
    didMoveToWindow();
    auto children = subviews_;
    for (auto& c : children) c->notifyWindowChange(before);
}

bool View::isDescendantOf(const View* view) const {
    for (const View* v = this; v; v = v->superview_) {
        if (v == view) return true;
    }
    return false;
}

// The search is depth-first in pre-order: this view first, then each subview from back to front.
// The first match wins.
View* View::viewWithTag(int tag) {
    if (tag_ == tag) return this;
    for (auto& c : subviews_) {
        if (View* found = c->viewWithTag(tag)) return found;
    }
    return nullptr;
}

View* View::rootView() {
    View* v = this;
    while (v->superview_) v = v->superview_;
    return v;
}

// A view is in a window only when its root is a Window. Otherwise the result is nullptr.
Window* View::window() const {
    const View* v = this;
    while (v->superview_) v = v->superview_;
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

// A change in a tree without a window still reaches that tree's own root.
void View::noteChange() {
    rootView()->treeDidChange();
}

// --- hit testing and coordinates --------------------------------------------

bool View::pointInside(Point p) const { return bounds_.contains(p); }

// A hidden view, a view with alpha below 0.01, or a view with interaction off hides its whole
// subtree from touches. A view that does not clip still lets subviews outside its bounds be hit.
View* View::hitTest(Point p) {
    if (hidden_ || alpha_ < 0.01 || !userInteractionEnabled_) return nullptr;
    bool inside = pointInside(p);
    if (!inside && clipsToBounds_) return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View* child = it->get();
        // For example, a child with origin (10, 20) and bounds origin (0, 5) turns p = (15, 30)
        // into (5, 15). Transforms are not applied.
        Point local{p.x - child->origin_.x + child->bounds_.origin.x,
                    p.y - child->origin_.y + child->bounds_.origin.y};
        if (View* hit = child->hitTest(local)) return hit;
    }
    return inside ? this : nullptr;
}

// For example, a view at origin (10, 20) whose bounds are scrolled to (0, 100) gives (10, -80).
Point View::originInSuperview() const {
    // Where this view's coordinate origin lies in its superview's coordinates.
    return Point{origin_.x - bounds_.origin.x, origin_.y - bounds_.origin.y};
}

// Both walks pass through the root's coordinates, and a null view means those root coordinates.
// Transforms are ignored.
Point View::convertPointTo(Point p, const View* view) const {
    // Up to the root...
    for (const View* v = this; v->superview_; v = v->superview_) {
        Point o = v->originInSuperview();
        p = Point{p.x + o.x, p.y + o.y};
    }
    if (!view) return p;
    // ...then down to the other view.
    for (const View* v = view; v->superview_; v = v->superview_) {
        Point o = v->originInSuperview();
        p = Point{p.x - o.x, p.y - o.y};
    }
    return p;
}

// The root point is shifted by where this view's (0, 0) lies in the root. For example, if this
// view's zero is at (30, 40) and inRoot is (35, 50), the result is (5, 10).
Point View::convertPointFrom(Point p, const View* view) const {
    Point inRoot = view ? view->convertPointTo(p, nullptr) : p;
    Point zero = convertPointTo(Point{0, 0}, nullptr);
    return Point{inRoot.x - zero.x, inRoot.y - zero.y};
}

// Only the origin is converted, and the size is kept as it is.
Rect View::convertRectTo(Rect r, const View* view) const {
    return Rect(convertPointTo(r.origin, view), r.size);
}

// --- layout -----------------------------------------------------------------

void View::setNeedsLayout() {
    // Layout itself waits until the next layoutIfNeeded.
    needsLayout_ = true;
    noteChange();
}

// The lock keeps the view alive while layoutSubviews runs; it yields null for a view not owned by
// a shared_ptr. The flag is cleared first, so a setNeedsLayout made during layoutSubviews stays
// set for the next pass.
void View::layoutIfNeeded() {
    auto keep = weak_from_this().lock();
    if (needsLayout_) {
        needsLayout_ = false;
        layoutSubviews();
    }
    // Every child is visited, whether or not this view needed layout. The copy survives layout
    // that adds or removes subviews.
    auto children = subviews_;
    for (auto& c : children) c->layoutIfNeeded();
}

// By default a view fits its current size, so sizeToFit changes nothing unless a subclass
// overrides this.
Size View::sizeThatFits(Size) const { return bounds_.size; }

void View::sizeToFit() {
    Size s = sizeThatFits(bounds_.size);
    setFrame(Rect(origin_, s));
}

// A change in size is split equally among the flexible parts of each axis. For example, a width
// growth of 30 with FlexibleLeftMargin and FlexibleWidth adds 15 to x and 15 to width. With only
// FlexibleRightMargin, the frame stays the same and the right margin takes all 30.
void View::autoresize(Size old) {
    if (!autoresizesSubviews_) return;
    double dw = bounds_.size.width - old.width;
    double dh = bounds_.size.height - old.height;
    if (dw == 0 && dh == 0) return;
    for (auto& c : subviews_) {
        unsigned m = c->autoresizingMask_;
        if (m == Autoresizing::None) continue;
        Rect f = c->frame();
        auto share = [](double delta, bool a, bool b, bool mid) {
            int n = int(a) + int(b) + int(mid);
            return n == 0 ? 0.0 : delta / n;
        };
        double sx = share(dw, m & Autoresizing::FlexibleLeftMargin, m & Autoresizing::FlexibleRightMargin,
                          m & Autoresizing::FlexibleWidth);
        double sy = share(dh, m & Autoresizing::FlexibleTopMargin, m & Autoresizing::FlexibleBottomMargin,
                          m & Autoresizing::FlexibleHeight);
        if (m & Autoresizing::FlexibleLeftMargin) f.origin.x += sx;
        if (m & Autoresizing::FlexibleWidth) f.size.width += sx;
        if (m & Autoresizing::FlexibleTopMargin) f.origin.y += sy;
        if (m & Autoresizing::FlexibleHeight) f.size.height += sy;
        // The child's setFrame may autoresize its own children in turn.
        c->setFrame(f);
    }
}

// --- gestures ---------------------------------------------------------------

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g) {
    // A recogniser attached to another view moves here, and adding it again to this view does
    // nothing.
    if (!g) return;
    if (g->view_ && g->view_ != this) g->view_->removeGestureRecognizer(g.get());
    if (g->view_ == this) return;
    g->view_ = this;
    gestureRecognizers_.push_back(g);
}

void View::removeGestureRecognizer(const GestureRecognizer* g) {
    auto it = std::find_if(gestureRecognizers_.begin(), gestureRecognizers_.end(),
                           [&](const auto& x) { return x.get() == g; });
    if (it == gestureRecognizers_.end()) return;
    (*it)->view_ = nullptr;
    gestureRecognizers_.erase(it);
}

// --- first responder --------------------------------------------------------

bool View::isFirstResponder() const {
    Window* w = window();
    return w && w->firstResponder() == this;
}

// This fails without a window or when canBecomeFirstResponder refuses. A view that is already
// first responder returns true without callbacks. The current responder must agree to resign, or
// this view does not take over.
bool View::becomeFirstResponder() {
    Window* w = window();
    if (!w || !canBecomeFirstResponder()) return false;
    if (w->firstResponder() == this) return true;
    if (View* current = w->firstResponder()) {
        if (!current->resignFirstResponder()) return false;
    }
    w->setFirstResponder(this);
    didBecomeFirstResponder();
    noteChange();
    return true;
}

bool View::resignFirstResponder() {
    Window* w = window();
    // A view that is not first responder counts as resigned. shouldResignFirstResponder(false) may
    // refuse.
    if (!w || w->firstResponder() != this) return true;
    if (!shouldResignFirstResponder(false)) return false;
    w->setFirstResponder(nullptr);
    didResignFirstResponder();
    noteChange();
    return true;
}

bool View::endEditing(bool force) {
    Window* w = window();
    if (!w) return true;
    View* fr = w->firstResponder();
    // Only a first responder inside this subtree, including this view, is ended.
    if (!fr || !fr->isDescendantOf(this)) return true;
    if (!force) return fr->resignFirstResponder();
    // When forced, the answer is asked for but ignored, and the responder is cleared anyway.
    fr->shouldResignFirstResponder(true);
    w->setFirstResponder(nullptr);
    fr->didResignFirstResponder();
    noteChange();
    return true;
}

// --- animation --------------------------------------------------------------

namespace {

// The completion runs once, after the delay and the duration, with true:
// the loop owns it.
void scheduleCompletion(double duration, double delay, std::function<void(bool)> completion) {
    // Negative times count as 0. The completion is scheduled on its own, apart from the animation,
    // and reports true even if a later change replaces the animation.
    if (!completion) return;
    RunLoop::main()
        .after(std::max(0.0, duration) + std::max(0.0, delay),
               [completion = std::move(completion)] { completion(true); })
        .detach();
}

// Setters called between begin and commit see Animator::current() and animate. Without changes, no
// transaction is opened, but the completion is still scheduled by the caller.
void runTransaction(const Animator::Timing& timing, const std::function<void()>& changes) {
    if (!changes) return;
    Animator::begin(timing);
    changes();
    Animator::commit();
}

TimingCurve curveFor(unsigned options) {
    // Bits 16 and 17 choose the curve, and any value not listed falls back to ease-in-out.
    switch (options & (3u << 16)) {
        case AnimationOptions::CurveEaseIn: return TimingCurve::easeIn();
        case AnimationOptions::CurveEaseOut: return TimingCurve::easeOut();
        case AnimationOptions::CurveLinear: return TimingCurve::linear();
        default: return TimingCurve::easeInOut();
    }
}

}  // namespace

void View::animate(double duration, std::function<void()> changes,
                   std::function<void(bool)> completion) {
    animate(duration, 0, AnimationOptions::CurveEaseInOut, std::move(changes), std::move(completion));
}

void View::animate(double duration, double delay, std::function<void()> changes,
                   std::function<void(bool)> completion) {
    animate(duration, delay, AnimationOptions::CurveEaseInOut, std::move(changes), std::move(completion));
}

void View::animate(double duration, double delay, unsigned options, std::function<void()> changes,
                   std::function<void(bool)> completion) {
    // The delay is clamped to 0 in the timing, but the duration is passed on as given.
    runTransaction(Animator::Timing{duration, std::max(0.0, delay), curveFor(options)}, changes);
    scheduleCompletion(duration, delay, std::move(completion));
}

void View::animate(double duration, double delay, double damping, double velocity,
                   std::function<void()> changes, std::function<void(bool)> completion) {
    runTransaction(Animator::Timing{duration, std::max(0.0, delay), TimingCurve::spring(damping, velocity)},
                   changes);
    scheduleCompletion(duration, delay, std::move(completion));
}

// ViewMotion is created on first use. Once a view has one, later changes take the slower path in
// changeAnimatable.
ViewMotion& View::motionState() {
    if (!motion_) motion_ = std::make_unique<ViewMotion>();
    return *motion_;
}

template <typename Apply>
void View::changeAnimatable(unsigned properties, Apply&& apply) {
    const Animator::Timing* timing = Animator::current();
    // A view without an owner yet (still in its constructor) is not drawn.
    if (timing && weak_from_this().expired()) timing = nullptr;
    // Fast path: outside a transaction, and with no animation state, the change is applied
    // directly.
    if (!timing && !motion_) {
        apply();
        return;
    }
    const double now = Animator::now();
    auto model = [this](Property p) {
        switch (p) {
            case Property::Center: return pack(center());
            case Property::BoundsOrigin: return pack(bounds_.origin);
            case Property::BoundsSize: return pack(bounds_.size);
            case Property::Alpha: return pack(alpha_);
            case Property::Transform: return pack(transform_);
            case Property::Background: return pack(backgroundColor_);
        }
        return Values{};
    };
    // The drawn value is the running animation's value now, or the model value when nothing runs.
    auto drawn = [&](Property p) {
        const PropertyAnimation* a = motion_ ? motion_->running(p, now) : nullptr;
        return a ? a->valueAt(now) : model(p);
    };
    std::array<Values, ViewMotion::kProperties> before{}, drawnBefore{};
    for (std::size_t i = 0; i < ViewMotion::kProperties; ++i) {
        if (!(properties & (1u << i))) continue;
        before[i] = model(Property(i));
        if (timing) drawnBefore[i] = drawn(Property(i));
    }
    // Before apply runs, both the model values and the drawn values are captured. A new animation
    // therefore starts from where the property is drawn, so interrupting one in mid-flight does
    // not jump.
    apply();
    for (std::size_t i = 0; i < ViewMotion::kProperties; ++i) {
        if (!(properties & (1u << i))) continue;
        auto p = Property(i);
        Values after = model(p);
        // An unchanged property keeps any animation it already has.
        if (after == before[i]) continue;
        // Outside a transaction, or when the property is already drawn at the new value, any
        // running animation is dropped so the property shows the new value at once.
        if (!timing || drawnBefore[i] == after) {
            // Without animation the property is drawn at its new value.
            if (motion_) motion_->remove(p);
            continue;
        }
        Values from = drawnBefore[i];
        // For example, going from no colour to red animates from red with alpha 0 to red. Only the
        // animation's end is changed, and the model keeps no colour, which shows once the
        // animation is over.
        if (p == Property::Background) {
            // To or from no colour: the colour fades out or in.
            if (from[4] == 0) from = Values{after[0], after[1], after[2], 0, 1, 0};
            if (after[4] == 0) after = Values{from[0], from[1], from[2], 0, 1, 0};
        }
        // The animation starts after the transaction's delay, and Animator is told when motion
        // ends.
        PropertyAnimation animation(from, after, now + timing->delay, timing->duration, timing->curve);
        motionState().set(p, animation);
        Animator::shared()->noteMotionUntil(animation.end());
    }
}

// The centre drawn now, or the model centre when no animation runs.
Point View::presentationCenter() const {
    const PropertyAnimation* a = motion_ ? motion_->running(Property::Center, Animator::now()) : nullptr;
    if (!a) return center();
    Values v = a->valueAt(Animator::now());
    return Point{v[0], v[1]};
}

Rect View::presentationBounds() const {
    if (!motion_) return bounds_;
    const double now = Animator::now();
    Rect drawn = bounds_;
    if (const PropertyAnimation* a = motion_->running(Property::BoundsOrigin, now)) {
        Values v = a->valueAt(now);
        drawn.origin = Point{v[0], v[1]};
    }
    if (const PropertyAnimation* a = motion_->running(Property::BoundsSize, now)) {
        Values v = a->valueAt(now);
        // Negative animated sizes are drawn as zero.
        drawn.size = Size{std::max(0.0, v[0]), std::max(0.0, v[1])};
    }
    return drawn;
}

// This is built from the presentation centre and size, not from origin_, and it ignores the
// transform.
Rect View::presentationFrame() const {
    Point c = presentationCenter();
    Size s = presentationBounds().size;
    return Rect(c.x - s.width / 2, c.y - s.height / 2, s.width, s.height);
}

double View::presentationAlpha() const {
    const PropertyAnimation* a = motion_ ? motion_->running(Property::Alpha, Animator::now()) : nullptr;
    // Animated alpha is clamped to 0 through 1.
    return a ? std::clamp(a->valueAt(Animator::now())[0], 0.0, 1.0) : alpha_;
}

AffineTransform View::presentationTransform() const {
    const PropertyAnimation* a = motion_ ? motion_->running(Property::Transform, Animator::now()) : nullptr;
    if (!a) return transform_;
    Values v = a->valueAt(Animator::now());
    return AffineTransform{v[0], v[1], v[2], v[3], v[4], v[5]};
}

std::optional<Color> View::presentationBackgroundColor() const {
    const PropertyAnimation* a =
        motion_ ? motion_->running(Property::Background, Animator::now()) : nullptr;
    if (!a) return backgroundColor_;
    Values v = a->valueAt(Animator::now());
    // Each channel is clamped to 0 through 1 and narrowed to float.
    auto channel = [](double x) { return static_cast<float>(std::clamp(x, 0.0, 1.0)); };
    return Color{channel(v[0]), channel(v[1]), channel(v[2]), channel(v[3])};
}

// ViewMotion keeps the departing view, with the sibling it is stored against, while an offset
// animates from (0, 0) to `to` with no delay. A departure given this view itself, or a null view,
// is ignored.
void View::addDepartingView(std::shared_ptr<View> view, const View* below, Point to, double duration) {
    if (!view || view.get() == this) return;
    double now = Animator::now();
    PropertyAnimation offset(pack(Point{0, 0}), pack(to), now, duration, TimingCurve::easeInOut());
    std::uint64_t id = motionState().addDeparture(ViewMotion::Departure{std::move(view), below, offset, 0});
    Animator::shared()->noteMotionUntil(offset.end());
    noteChange();
    // However the transition ends, the departed view is let go at the end.
    std::weak_ptr<View> weak = weak_from_this();
    RunLoop::main()
        .after(duration,
               [weak, id] {
                   auto self = weak.lock();
                   if (!self || !self->motion_) return;
                   self->motion_->removeDeparture(id);
                   self->noteChange();
               })
        .detach();
}

// This ends a departure early, by its view rather than its id.
void View::removeDepartingView(const View* view) {
    if (!motion_) return;
    motion_->removeDeparture(view);
    noteChange();
}

// The default hooks pass each touch up the chain, so an ancestor's override also sees touches of
// its descendants. Forwarding stops at the root.
void View::touchesBegan(const Touch& touch) {
    if (superview_) superview_->touchesBegan(touch);
}

void View::touchesEnded(const Touch& touch) {
    if (superview_) superview_->touchesEnded(touch);
}

void View::touchesCancelled(const Touch& touch) {
    if (superview_) superview_->touchesCancelled(touch);
}

}  // namespace kit
