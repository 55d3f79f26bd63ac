/*
 * Checks the VE helpers that read one value of a view's frame, or write one value while keeping
 * the rest. A table of setters runs each on a fresh view, and the getters are read against a known
 * frame.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kit/ui/View.h"
#include "shell/ViewExtension.h"

namespace {

using VE = ViewExtension;

// The max and centre setters move the origin and keep the size. setMaxX(300) with width 100 gives
// x 200, setCenterX(160) gives 160 - 50 = 110, and setCenterY(100) with height 50 gives y 75.
TEST(ViewExtensionTest, SettersChangeOnlyTheirValue) {
    struct Case {
        const char* name;
        std::function<void(kit::View&)> change;
        kit::Rect expected;
    };
    // Every case starts from the frame (10, 0, 100, 50).
    const Case cases[] = {
        {"setX", [](kit::View& v) { VE::setX(v, 30); }, kit::Rect(30, 0, 100, 50)},
        {"setY", [](kit::View& v) { VE::setY(v, -5); }, kit::Rect(10, -5, 100, 50)},
        {"setMaxX", [](kit::View& v) { VE::setMaxX(v, 300); }, kit::Rect(200, 0, 100, 50)},
        {"setMaxY", [](kit::View& v) { VE::setMaxY(v, 300); }, kit::Rect(10, 250, 100, 50)},
        {"setWidth", [](kit::View& v) { VE::setWidth(v, 40); }, kit::Rect(10, 0, 40, 50)},
        {"setHeight", [](kit::View& v) { VE::setHeight(v, 20.5); }, kit::Rect(10, 0, 100, 20.5)},
        {"setCenterX", [](kit::View& v) { VE::setCenterX(v, 160); }, kit::Rect(110, 0, 100, 50)},
        {"setCenterY", [](kit::View& v) { VE::setCenterY(v, 100); }, kit::Rect(10, 75, 100, 50)},
        {"setSize", [](kit::View& v) { VE::setSize(v, kit::Size{1, 2}); }, kit::Rect(10, 0, 1, 2)},
        {"setOrigin", [](kit::View& v) { VE::setOrigin(v, kit::Point{3, 4}); },
         kit::Rect(3, 4, 100, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh view for each case, so no case's change carries into the next one.
        auto view = kit::View::create(kit::Rect(10, 0, 100, 50));
        c.change(*view);
        EXPECT_EQ(view->frame(), c.expected);
    }
}

TEST(ViewExtensionTest, GettersReadTheFrame) {
    auto view = kit::View::create(kit::Rect(10, 20, 100, 50));
    EXPECT_EQ(VE::x(*view), 10);
    EXPECT_EQ(VE::y(*view), 20);
    // maxX is x + width (10 + 100) and centerX is x + width / 2 (10 + 50); the y values follow in
    // the same way from 20 and 50.
    EXPECT_EQ(VE::maxX(*view), 110);
    EXPECT_EQ(VE::maxY(*view), 70);
    EXPECT_EQ(VE::centerX(*view), 60);
    EXPECT_EQ(VE::centerY(*view), 45);
    EXPECT_EQ(VE::width(*view), 100);
    EXPECT_EQ(VE::height(*view), 50);
    EXPECT_EQ(VE::size(*view), (kit::Size{100, 50}));
    EXPECT_EQ(VE::origin(*view), (kit::Point{10, 20}));

    // Resizing keeps the origin, so the centre moves with the size.
    VE::setWidth(*view, 200);
    // The new centre is 10 + 200 / 2 = 110, while centerY keeps 45 because the height is
    // unchanged.
    EXPECT_EQ(VE::centerX(*view), 110);
    EXPECT_EQ(VE::centerY(*view), 45);
}

}  // namespace
