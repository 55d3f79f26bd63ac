// A view's own drawing through the draw context (paths with arc-to-point,
// fill colours with alpha) and layer shadows drawn from a view's shape.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

#include "kit/render/Renderer.h"
#include "kit/ui/Application.h"
#include "kit/ui/DrawContext.h"
#include "kit/ui/View.h"
#include "support/PixelProbe.h"
#include "support/TestEnvironment.h"

namespace {

using kit::Color;
using kit::Rect;

using testsupport::Rgba;

// The pixel at (x, y) of a rendering, unpremultiplied.
Rgba pixel(const kit::Pixels& p, int x, int y) {
    return testsupport::unpremultiplied(p, x, y);
}

// A view whose drawing is a function of the test.
class Drawn : public kit::View {
public:
    Drawn(Rect frame, std::function<void(kit::View&, kit::DrawContext&, Rect)> draw, bool own = true)
        : kit::View(frame), draw_(std::move(draw)) {
        setDrawsOwnContent(own);
    }
    void drawRect(kit::DrawContext& context, Rect rect) override {
        ++calls;
        draw_(*this, context, rect);
    }
    int calls = 0;

private:
    std::function<void(kit::View&, kit::DrawContext&, Rect)> draw_;
};

class CustomDrawingTest : public testsupport::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        root = kit::View::create(Rect(0, 0, 100, 100));
    }
    kit::Pixels render() { return kit::Renderer::renderView(*root, 1.0); }
    std::shared_ptr<kit::View> root;
};

// Where an arc-to-point ends and how the path got there, on a scratch surface.
struct ArcCase {
    const char* name;
    kit::Point start, corner, towards;
    double radius;
    kit::Point end;  // the second tangent point
};

TEST_F(CustomDrawingTest, ArcToPointEndsOnTheSecondTangentPoint) {
    const double r = 6;
    const double s = r * std::sqrt(3.0);  // tangent distance at a 60 degree corner
    const ArcCase cases[] = {
        {"left then up", {50, 60}, {10, 60}, {10, 10}, r, {10, 54}},
        {"up then right", {10, 60}, {10, 10}, {90, 10}, r, {16, 10}},
        {"right then down", {10, 10}, {90, 10}, {90, 60}, r, {90, 16}},
        {"down then left", {90, 10}, {90, 60}, {50, 60}, r, {84, 60}},
        {"a 60 degree corner", {0, 0}, {100, 0}, {100 - 50, 50 * std::sqrt(3.0)}, r,
         {100 - s * 0.5, s * std::sqrt(3.0) / 2}},
        {"collinear: a line to the corner", {0, 0}, {10, 0}, {20, 0}, r, {10, 0}},
        {"radius 0: a line to the corner", {0, 0}, {10, 0}, {10, 10}, 0, {10, 0}},
    };
    kit::SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4));
    for (const ArcCase& c : cases) {
        SCOPED_TRACE(c.name);
        cairo_t* cr = cairo_create(surface.get());
        kit::DrawContext context(cr);
        context.moveTo(c.start.x, c.start.y);
        context.addArcToPoint(c.corner.x, c.corner.y, c.towards.x, c.towards.y, c.radius);
        auto end = context.currentPoint();
        ASSERT_TRUE(end);
        EXPECT_NEAR(end->x, c.end.x, 0.01);  // cairo keeps points in 24.8 fixed point
        EXPECT_NEAR(end->y, c.end.y, 0.01);
        cairo_destroy(cr);
    }
    // Without a current point the arc starts at the corner.
    cairo_t* cr = cairo_create(surface.get());
    kit::DrawContext context(cr);
    context.addArcToPoint(3, 4, 10, 4, 2);
    ASSERT_TRUE(context.currentPoint());
    EXPECT_EQ(*context.currentPoint(), (kit::Point{3, 4}));
    cairo_destroy(cr);
}

TEST_F(CustomDrawingTest, DrawRectRunsBetweenBackgroundAndSubviewsInTheViewsOwnSpace) {
    root->setBackgroundColor(Color::whiteColor());
    // A rounded rectangle of radius 10 by four arcs, half-transparent blue,
    // over a red background; a green subview lies over part of it.
    auto view = std::make_shared<Drawn>(Rect(20, 20, 60, 60), [](kit::View&, kit::DrawContext& c, Rect r) {
        c.setFillColor(Color::rgba(0, 0, 1, 0.5f));
        c.moveTo(r.midX(), r.minY());
        c.addArcToPoint(r.maxX(), r.minY(), r.maxX(), r.maxY(), 10);
        c.addArcToPoint(r.maxX(), r.maxY(), r.minX(), r.maxY(), 10);
        c.addArcToPoint(r.minX(), r.maxY(), r.minX(), r.minY(), 10);
        c.addArcToPoint(r.minX(), r.minY(), r.maxX(), r.minY(), 10);
        c.closePath();
        c.fillPath();
    });
    view->setBackgroundColor(Color::rgba(1, 0, 0));
    auto sub = kit::View::create(Rect(40, 40, 20, 20));
    sub->setBackgroundColor(Color::rgba(0, 1, 0));
    view->addSubview(sub);
    root->addSubview(view);

    auto p = render();
    EXPECT_EQ(view->calls, 1);
    Rgba mixed = pixel(p, 40, 40);  // blue at half over red
    EXPECT_NEAR(mixed.r, 128, 3);
    EXPECT_NEAR(mixed.b, 127, 3);
    EXPECT_EQ(mixed.g, 0);
    Rgba corner = pixel(p, 20, 20);  // outside the rounded corner: red alone
    EXPECT_EQ(corner.r, 255);
    EXPECT_EQ(corner.b, 0);
    Rgba onSub = pixel(p, 65, 65);  // the subview covers the drawing
    EXPECT_EQ(onSub.g, 255);
    EXPECT_EQ(onSub.b, 0);
    Rgba outside = pixel(p, 10, 10);
    EXPECT_EQ(outside.r, 255);
    EXPECT_EQ(outside.g, 255);

    // A view that does not draw its own content is never asked.
    auto plain = std::make_shared<Drawn>(Rect(0, 0, 10, 10), [](kit::View&, kit::DrawContext&, Rect) {}, false);
    root->addSubview(plain);
    render();
    EXPECT_EQ(plain->calls, 0);
}

TEST_F(CustomDrawingTest, ShadowFollowsTheDrawnShapeItsOffsetAndOpacity) {
    auto card = kit::View::create(Rect(30, 30, 40, 40));
    card->setBackgroundColor(Color::whiteColor());
    root->addSubview(card);
    // No shadow by default (opacity 0).
    EXPECT_EQ(pixel(render(), 28, 50).a, 0);
    EXPECT_EQ(card->shadowRadius(), 3);

    card->setShadowOpacity(1.0);
    card->setShadowOffset(kit::Size{0, 0});
    auto p = render();
    Rgba justOutside = pixel(p, 28, 50);
    EXPECT_GT(justOutside.a, 25) << "the shadow shows beside the edge";
    EXPECT_EQ(justOutside.r, 0);
    EXPECT_EQ(pixel(p, 20, 50).a, 0) << "and fades within a few points";
    EXPECT_EQ(pixel(p, 50, 50).r, 255) << "the view stays over its shadow";

    // An offset moves the shadow: now below, not above.
    card->setShadowOffset(kit::Size{0, 6});
    p = render();
    EXPECT_GT(pixel(p, 50, 73).a, pixel(p, 50, 27).a + 40);

    // A half-transparent shadow colour with opacity 0.5.
    card->setShadowOffset(kit::Size{0, 0});
    card->setShadowOpacity(0.5);
    Rgba half = pixel(render(), 28, 50);
    EXPECT_LT(half.a, justOutside.a);
    EXPECT_GT(half.a, 0);
}

TEST_F(CustomDrawingTest, AShadowSetWhileDrawingAppliesToThatFrameAndFollowsTheDrawnPath) {
    // A clear view that draws a 20 x 20 square in its middle and sets its
    // shadow while drawing, as the callout bubbles do.
    auto view = std::make_shared<Drawn>(Rect(20, 20, 60, 60), [](kit::View& v, kit::DrawContext& c, Rect) {
        c.setFillColor(Color::whiteColor());
        c.fillRect(Rect(20, 20, 20, 20));
        v.setShadowColor(Color::black());
        v.setShadowOpacity(1.0);
        v.setShadowOffset(kit::Size{0, 0});
    });
    root->addSubview(view);
    auto p = render();
    EXPECT_GT(pixel(p, 38, 50).a, 25) << "shadow beside the drawn square";
    EXPECT_EQ(pixel(p, 22, 22).a, 0) << "none at the view's own clear corner";
    EXPECT_EQ(pixel(p, 50, 50).r, 255);
}

}  // namespace
