/*
 * Covers the view tree: subview order and reparenting, frame, bounds and centre arithmetic,
 * autoresizing, when layout runs, hit testing, and point conversion through a scroll offset. The
 * tags and tagged helpers let a subview order be compared as a list of tags. The animation tests
 * use the UiTest fixture for its manual clock.
 */
#include <gtest/gtest.h>

#include <vector>

#include "UiTest.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace {

using kit::Point;
using kit::Rect;
using kit::View;

// The tags are listed in subview order; the last element is the frontmost, as bringSubviewToFront
// shows.
std::vector<int> tags(const View& v) {
    std::vector<int> out;
    for (auto& s : v.subviews()) out.push_back(s->tag());
    return out;
}

std::shared_ptr<View> tagged(int tag, Rect frame = Rect()) {
    auto v = View::create(frame);
    v->setTag(tag);
    return v;
}

TEST(ViewTree, SubviewOrderOperations) {
    auto root = View::create();
    auto a = tagged(1), b = tagged(2), c = tagged(3), d = tagged(4), e = tagged(5);
    root->addSubview(a);
    root->addSubview(b);
    root->insertSubview(c, 0);
    EXPECT_EQ(tags(*root), (std::vector<int>{3, 1, 2}));
    root->insertSubviewBelow(d, b.get());
    EXPECT_EQ(tags(*root), (std::vector<int>{3, 1, 4, 2}));
    root->insertSubviewAbove(e, c.get());
    EXPECT_EQ(tags(*root), (std::vector<int>{3, 5, 1, 4, 2}));
    // Bringing c to the front gives {5,1,4,2,3}; then sending b to the back gives {2,5,1,4,3}.
    root->bringSubviewToFront(c.get());
    root->sendSubviewToBack(b.get());
    EXPECT_EQ(tags(*root), (std::vector<int>{2, 5, 1, 4, 3}));
    // Re-inserting an existing subview moves it, it is never duplicated.
    root->insertSubview(b, 3);
    EXPECT_EQ(tags(*root), (std::vector<int>{5, 1, 4, 2, 3}));
    // An index past the end appends the view.
    root->insertSubview(a, 99);
    EXPECT_EQ(tags(*root), (std::vector<int>{5, 4, 2, 3, 1}));
    EXPECT_EQ(root->viewWithTag(4), d.get());
}

TEST(ViewTree, MovingAndRemovingKeepsBackLinksRight) {
    auto first = View::create();
    auto second = View::create();
    auto child = View::create();
    first->addSubview(child);
    second->addSubview(child);
    EXPECT_TRUE(first->subviews().empty());
    EXPECT_EQ(child->superview(), second.get());
    // A view cannot become its own ancestor's subview.
    child->addSubview(second);
    EXPECT_EQ(second->superview(), nullptr);
    // The superview going away clears the child's link.
    second.reset();
    EXPECT_EQ(child->superview(), nullptr);
    // Removing the last owner's copy through removeFromSuperview is safe.
    auto parent = View::create();
    // The temporary leaves the subview list as the view's only owner, so removing it destroys it,
    // as the expired weak pointer shows.
    parent->addSubview(View::create());
    std::weak_ptr<View> weak = parent->subviews().front();
    parent->subviews().front()->removeFromSuperview();
    EXPECT_TRUE(weak.expired());
}

TEST(ViewTree, FrameBoundsAndCentreStayConsistent) {
    auto v = View::create(Rect(10, 0, 100, 50));
    // Centre is the origin plus half the size: (10 + 50, 0 + 25).
    EXPECT_EQ(v->center(), (Point{60, 25}));
    // The size is kept, so the origin becomes (200 - 50, 100 - 25).
    v->setCenter(Point{200, 100});
    EXPECT_EQ(v->frame(), Rect(150, 75, 100, 50));
    // The centre (200, 100) stays, so a 20 by 10 frame starts at (190, 95).
    v->setBounds(Rect(0, 0, 20, 10));  // keeps the centre
    EXPECT_EQ(v->frame(), Rect(190, 95, 20, 10));
}

TEST(ViewTree, AutoresizingFollowsTheMask) {
    auto parent = View::create(Rect(0, 0, 100, 100));
    auto flexible = View::create(Rect(10, 10, 80, 80));
    flexible->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
    auto pinnedRight = View::create(Rect(90, 0, 10, 10));
    pinnedRight->setAutoresizingMask(kit::Autoresizing::FlexibleLeftMargin);
    auto fixed = View::create(Rect(0, 0, 10, 10));
    parent->addSubview(flexible);
    parent->addSubview(pinnedRight);
    parent->addSubview(fixed);
    // The parent grows by 100 wide and 50 high. Flexible sizes take all of it (80 to 180 and 80 to
    // 130), the flexible left margin moves pinnedRight from x 90 to 190, and fixed stays put.
    parent->setFrame(Rect(0, 0, 200, 150));
    EXPECT_EQ(flexible->frame(), Rect(10, 10, 180, 130));
    EXPECT_EQ(pinnedRight->frame(), Rect(190, 0, 10, 10));
    EXPECT_EQ(fixed->frame(), Rect(0, 0, 10, 10));
}

class CountingView : public View {
public:
    using View::View;
    int layouts = 0;
    // layoutSubviews does not call the base; it only counts.
    void layoutSubviews() override { ++layouts; }
};

TEST(ViewLayout, LaysOutOnlyWhenMarked) {
    auto root = std::make_shared<CountingView>(Rect(0, 0, 100, 100));
    auto child = std::make_shared<CountingView>(Rect(0, 0, 10, 10));
    root->addSubview(child);
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, 1);
    EXPECT_EQ(child->layouts, 1);  // new views lay out once
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, 1);
    // Same size at a new origin: no layout is marked.
    child->setFrame(Rect(5, 5, 10, 10));  // a move alone needs no layout
    root->layoutIfNeeded();
    EXPECT_EQ(child->layouts, 1);
    child->setFrame(Rect(5, 5, 20, 10));  // a new size does
    child->setNeedsLayout();
    root->layoutIfNeeded();
    EXPECT_EQ(child->layouts, 2);
    EXPECT_EQ(root->layouts, 1);
    // Adding a subview marks the superview but not the new view's siblings.
    root->addSubview(View::create());  // a new subview marks the superview
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, 2);
}

struct HitCase {
    const char* name;
    void (*change)(View& target);
    bool hitsTarget;
};

TEST(HitTesting, HiddenTransparentAndNonInteractiveViewsTakeNoTouches) {
    // The alpha threshold is inclusive: 0.005 blocks touches, 0.01 takes them.
    const HitCase cases[] = {
        {"plain", [](View&) {}, true},
        {"hidden", [](View& v) { v.setHidden(true); }, false},
        {"alpha below 0.01", [](View& v) { v.setAlpha(0.005); }, false},
        {"alpha 0.01", [](View& v) { v.setAlpha(0.01); }, true},
        {"no interaction", [](View& v) { v.setUserInteractionEnabled(false); }, false},
    };
    for (const auto& c : cases) {
        auto root = View::create(Rect(0, 0, 100, 100));
        auto target = View::create(Rect(10, 10, 50, 50));
        auto inner = View::create(Rect(5, 5, 10, 10));
        target->addSubview(inner);
        root->addSubview(target);
        c.change(*target);
        // Whatever blocks the target blocks its subviews too.
        EXPECT_EQ(root->hitTest(Point{50, 50}), c.hitsTarget ? target.get() : root.get()) << c.name;
        EXPECT_EQ(root->hitTest(Point{17, 17}), c.hitsTarget ? inner.get() : root.get()) << c.name;
    }
}

TEST(HitTesting, FrontmostWinsAndClippingCutsOffOverhangs) {
    auto root = View::create(Rect(0, 0, 100, 100));
    auto back = View::create(Rect(0, 0, 50, 50));
    auto front = View::create(Rect(25, 25, 50, 50));
    root->addSubview(back);
    root->addSubview(front);
    // Both views cover (30, 30); the later-added one wins.
    EXPECT_EQ(root->hitTest(Point{30, 30}), front.get());
    // A subview hanging out of its superview is hit unless the superview clips.
    auto overhang = View::create(Rect(40, 40, 30, 30));
    back->addSubview(overhang);
    root->bringSubviewToFront(back.get());
    // overhang covers root (40, 40) to (70, 70), outside back's 50 by 50 bounds. Since back is now
    // frontmost, (60, 60) reaches overhang.
    EXPECT_EQ(root->hitTest(Point{60, 60}), overhang.get());
    back->setClipsToBounds(true);
    EXPECT_EQ(root->hitTest(Point{60, 60}), front.get());
    EXPECT_EQ(root->hitTest(Point{200, 200}), nullptr);
}

TEST(HitTesting, ScrollOffsetShiftsContentCoordinates) {
    auto root = View::create(Rect(0, 0, 100, 200));
    auto scroll = kit::ScrollView::create(Rect(0, 50, 100, 100));
    auto row = View::create(Rect(0, 120, 100, 40));  // content coordinates
    scroll->addSubview(row);
    scroll->setContentSize(kit::Size{100, 400});
    root->addSubview(scroll);
    // The point is at y 90 inside the scroll view; with no offset the row is at 120 to 160, so the
    // scroll view itself is hit.
    EXPECT_EQ(root->hitTest(Point{10, 140}), scroll.get());  // the row is off view
    // With offset 100, content y 120 shows at scroll y 20, which is root y 70. Root y 80 is
    // content y 130, or y 10 inside the row.
    scroll->setContentOffset(Point{0, 100});
    // Content y 120..160 now shows at window y 70..110.
    EXPECT_EQ(root->hitTest(Point{10, 80}), row.get());
    EXPECT_EQ(row->convertPointTo(Point{0, 0}, root.get()), (Point{0, 70}));
    EXPECT_EQ(root->convertPointTo(Point{0, 80}, row.get()), (Point{0, 10}));
}

class AnimationTest : public uitest::UiTest {};

TEST_F(AnimationTest, ChangesApplyAtOnceAndCompletionWaitsForTheClock) {
    auto v = View::create(Rect(0, 0, 10, 10));
    bool done = false;
    // The changes are applied at once. The completion waits for 0.25 s of the manual clock: 0.2
    // falls short, and 0.05 more reaches it.
    View::animate(0.25, [&] { v->setAlpha(0.5); }, [&](bool finished) { done = finished; });
    EXPECT_DOUBLE_EQ(v->alpha(), 0.5);
    advance(0.2);
    EXPECT_FALSE(done);
    advance(0.05);
    EXPECT_TRUE(done);
}

TEST_F(AnimationTest, WindowCountsChangesInItsTree) {
    auto window = kit::Window::create();
    int notified = 0;
    window->setChangeObserver([&] { ++notified; });
    const auto start = window->changeCount();
    auto label = kit::Label::create();
    window->addSubview(label);
    auto before = window->changeCount();
    label->setText("北京");
    EXPECT_GT(window->changeCount(), before);
    // The observer runs once for each increment of the change count.
    EXPECT_EQ(static_cast<std::uint64_t>(notified), window->changeCount() - start);
    // A view outside the window changes nothing there.
    label->removeFromSuperview();
    before = window->changeCount();
    label->setText("上海");
    EXPECT_EQ(window->changeCount(), before);
}

}  // namespace
