/*
 * Renders view trees into pixel buffers with kit::Renderer and checks the colour at chosen points,
 * for frames, scale, alpha, borders, clipping, scrolling, text, images, buttons, tables, overlays,
 * text fields, windows and PNG snapshots. RendererTest keeps a white 200 x 300 root; add() places
 * a coloured subview under the root or a given parent, and render() draws the root at scale 1, so
 * a point equals a pixel. pixel() reads an unpremultiplied RGBA value, near() compares it with a
 * Color within a tolerance, and inkIn() counts pixels in a rectangle that differ from a
 * background. WindowRenderTest adds a 320 x 480 key window whose root is a navigation controller
 * around a white screen.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kit/foundation/Log.h"
#include "kit/render/Renderer.h"
#include "kit/render/Snapshot.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/SearchBar.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "support/PixelProbe.h"
#include "support/TestEnvironment.h"

namespace {

using kit::Color;
using kit::Rect;

using testsupport::Rgba;

// The pixel at point (x, y) of a 1x rendering, unpremultiplied.
Rgba pixel(const kit::Pixels& p, int x, int y) {
    return testsupport::unpremultiplied(p, x, y);
}

::testing::AssertionResult near(Rgba got, Color want, int tolerance = 3) {
    // Channels are rounded to 0..255 by adding 0.5 before truncating, so 0.5 becomes 128; every
    // channel, alpha included, must lie within the tolerance.
    int wr = static_cast<int>(want.red * 255 + 0.5f), wg = static_cast<int>(want.green * 255 + 0.5f),
        wb = static_cast<int>(want.blue * 255 + 0.5f), wa = static_cast<int>(want.alpha * 255 + 0.5f);
    if (std::abs(got.r - wr) <= tolerance && std::abs(got.g - wg) <= tolerance &&
        std::abs(got.b - wb) <= tolerance && std::abs(got.a - wa) <= tolerance) {
        // Answering an AssertionResult lets EXPECT_TRUE print both colours when they differ.
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "pixel rgba(" << got.r << "," << got.g << "," << got.b << "," << got.a
           << ") expected (" << wr << "," << wg << "," << wb << "," << wa << ")";
}

// Counts pixels in the rectangle (in pixels) that differ from the colour.
int inkIn(const kit::Pixels& p, Rect r, Color background) {
    int count = 0;
    // Edges are truncated to whole pixels and the max edge is excluded, so Rect(10, 100, 60, 30)
    // covers x 10..69 and y 100..129.
    for (int y = static_cast<int>(r.minY()); y < static_cast<int>(r.maxY()); ++y) {
        for (int x = static_cast<int>(r.minX()); x < static_cast<int>(r.maxX()); ++x) {
            // Parts of the rectangle outside the buffer are skipped rather than read.
            if (x < 0 || y < 0 || x >= p.width || y >= p.height) continue;
            // A tolerance of 8, looser than near()'s default of 3, lets shades close to the
            // background count as background.
            if (!near(pixel(p, x, y), background, 8)) ++count;
        }
    }
    return count;
}

const Color kRed = Color::rgba(1, 0, 0);
const Color kGreen = Color::rgba(0, 1, 0);
const Color kBlue = Color::rgba(0, 0, 1);
const Color kWhite = Color::whiteColor();

class RendererTest : public testsupport::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // Each test starts from a fresh white root of 200 x 300 points.
        root_ = kit::View::create(Rect(0, 0, 200, 300));
        root_->setBackgroundColor(kWhite);
    }
    // Renders the root view at scale 1.
    kit::Pixels render() { return kit::Renderer::renderView(*root_, 1.0); }
    std::shared_ptr<kit::View> add(Rect frame, Color color,
                                   const std::shared_ptr<kit::View>& parent = nullptr) {
        auto v = kit::View::create(frame);
        v->setBackgroundColor(color);
        (parent ? parent : root_)->addSubview(v);
        return v;
    }
    std::shared_ptr<kit::View> root_;
};

TEST_F(RendererTest, ViewsFillTheirFramesInTheirSuperviewsSpace) {
    auto outer = add(Rect(20, 30, 100, 80), kRed);
    add(Rect(10, 10, 20, 20), kBlue, outer);  // at (30, 40) in the root
    auto pixels = render();
    ASSERT_EQ(pixels.width, 200);
    ASSERT_EQ(pixels.height, 300);
    struct Probe {
        int x, y;
        Color color;
    };
    // Frames include their min edge and exclude their max edge: the red view spans x 20..119 and y
    // 30..109, so (120, 50) and (20, 110) are white, and the blue child spans 30..49 by 40..59.
    const Probe probes[] = {
        {20, 30, kRed},    {119, 109, kRed},  {19, 30, kWhite}, {120, 50, kWhite},
        {20, 110, kWhite}, {30, 40, kBlue},   {49, 59, kBlue},  {50, 60, kRed},
        {29, 40, kRed},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(::testing::Message() << "at " << p.x << "," << p.y);
        EXPECT_TRUE(near(pixel(pixels, p.x, p.y), p.color));
    }
}

TEST_F(RendererTest, ScaleMultipliesPixels) {
    add(Rect(10, 10, 10, 10), kRed);
    // At scale 2 the 200-point root becomes 400 pixels wide and the square at 10..20 points covers
    // pixels 20..39.
    auto pixels = kit::Renderer::renderView(*root_, 2.0);
    ASSERT_EQ(pixels.width, 400);
    EXPECT_TRUE(near(pixel(pixels, 20, 20), kRed));
    EXPECT_TRUE(near(pixel(pixels, 39, 39), kRed));
    EXPECT_TRUE(near(pixel(pixels, 40, 40), kWhite));
    EXPECT_TRUE(near(pixel(pixels, 19, 19), kWhite));
}

TEST_F(RendererTest, HiddenAndTransparentViewsAndTheirSubviewsAreNotDrawn) {
    auto hidden = add(Rect(0, 0, 50, 50), kRed);
    add(Rect(10, 10, 10, 10), kBlue, hidden);
    hidden->setHidden(true);
    auto invisible = add(Rect(100, 0, 50, 50), kRed);
    add(Rect(10, 10, 10, 10), kBlue, invisible);
    invisible->setAlpha(0);
    auto pixels = render();
    // Neither the hidden view nor the alpha 0 view, nor their blue children, may leave any pixel
    // off white.
    EXPECT_EQ(inkIn(pixels, Rect(0, 0, 200, 300), kWhite), 0);
}

TEST_F(RendererTest, AlphaCompositesTheWholeSubtreeOverWhatIsBehind) {
    auto half = add(Rect(0, 0, 100, 100), kRed);
    // The child is opaque inside a half-transparent parent: the group fades,
    // the child does not show the parent through itself.
    add(Rect(50, 50, 50, 50), kBlue, half);
    // View alpha fades the composited group: red at half over white gives (1, 0.5, 0.5), and the
    // opaque blue child shows as (0.5, 0.5, 1) rather than mixing with the red under it.
    half->setAlpha(0.5);
    // A half-transparent background colour on an opaque view mixes the same way over white: (0.5,
    // 1, 0.5).
    add(Rect(150, 0, 50, 50), kGreen.withAlpha(0.5f));
    auto pixels = render();
    EXPECT_TRUE(near(pixel(pixels, 10, 10), Color::rgba(1, 0.5f, 0.5f)));
    EXPECT_TRUE(near(pixel(pixels, 70, 70), Color::rgba(0.5f, 0.5f, 1)));
    EXPECT_TRUE(near(pixel(pixels, 170, 20), Color::rgba(0.5f, 1, 0.5f)));
}

TEST_F(RendererTest, CornerRadiusBorderAndClipping) {
    auto rounded = add(Rect(0, 0, 100, 100), kRed);
    rounded->setCornerRadius(30);
    rounded->setBorderWidth(4);
    rounded->setBorderColor(kBlue);
    // A child reaching outside its parent: cut off only when the parent clips.
    auto clipping = add(Rect(120, 0, 50, 50), kRed);
    clipping->setClipsToBounds(true);
    add(Rect(25, 25, 50, 50), kGreen, clipping);
    auto open = add(Rect(120, 120, 50, 50), kRed);
    add(Rect(25, 25, 50, 50), kGreen, open);

    // With the 4-point border drawn inside the frame, y 1 at x 50 is border and y 6 is fill; (1,
    // 1) lies outside the 30-point corner curve.
    auto pixels = render();
    EXPECT_TRUE(near(pixel(pixels, 1, 1), kWhite));      // rounded corner left out
    EXPECT_TRUE(near(pixel(pixels, 50, 1), kBlue));      // border inside the frame
    EXPECT_TRUE(near(pixel(pixels, 50, 6), kRed));       // past the border: fill
    EXPECT_TRUE(near(pixel(pixels, 98, 50), kBlue));
    // The green children span 50 points from 25 into their parents; (160, 40) is inside the
    // clipping parent's 120..169 by 0..49, (180, 60) is past it, while the open parent's child
    // still shows at (180, 180).
    EXPECT_TRUE(near(pixel(pixels, 160, 40), kGreen));
    EXPECT_TRUE(near(pixel(pixels, 180, 60), kWhite));   // clipped away
    EXPECT_TRUE(near(pixel(pixels, 180, 180), kGreen));  // not clipped
}

TEST_F(RendererTest, BoundsOriginShiftsSubviews) {
    auto scroller = add(Rect(0, 0, 100, 100), kWhite);
    scroller->setClipsToBounds(true);
    add(Rect(0, 120, 100, 20), kRed, scroller);
    // Bounds origin y 100 moves the child at y 120 to y 20 in the scroller, so it covers 20..39:
    // (50, 25) is red and (50, 15) white.
    scroller->setBounds(Rect(0, 100, 100, 100));  // scrolled down by 100
    auto pixels = render();
    EXPECT_TRUE(near(pixel(pixels, 50, 25), kRed));
    EXPECT_TRUE(near(pixel(pixels, 50, 15), kWhite));
}

TEST_F(RendererTest, LabelTextStaysInsideItsFrameAndFollowsAlignment) {
    struct Case {
        kit::TextAlignment alignment;
        Rect inkZone;   // where the text must show
        Rect emptyZone; // where it must not
    };
    // Left text must reach the first 60 points and leave the last 60 empty, right text the
    // reverse; centred text must cover the middle 40 and leave the first 20 empty.
    const Case cases[] = {
        {kit::TextAlignment::Left, Rect(10, 100, 60, 30), Rect(130, 100, 60, 30)},
        {kit::TextAlignment::Right, Rect(130, 100, 60, 30), Rect(10, 100, 60, 30)},
        {kit::TextAlignment::Center, Rect(80, 100, 40, 30), Rect(10, 100, 20, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.alignment));
        // A fresh root for each case keeps earlier labels from adding ink.
        root_ = kit::View::create(Rect(0, 0, 200, 300));
        root_->setBackgroundColor(kWhite);
        auto label = kit::Label::create(Rect(10, 100, 180, 30));
        label->setText("照片 GPS");
        label->setFont(kit::Font::systemFont(17));
        label->setTextAlignment(c.alignment);
        root_->addSubview(label);
        auto pixels = render();
        EXPECT_GT(inkIn(pixels, c.inkZone, kWhite), 20);
        EXPECT_EQ(inkIn(pixels, c.emptyZone, kWhite), 0);
        // Nothing outside the label's frame.
        EXPECT_EQ(inkIn(pixels, Rect(0, 0, 200, 100), kWhite), 0);
        EXPECT_EQ(inkIn(pixels, Rect(0, 130, 200, 170), kWhite), 0);
    }
}

TEST_F(RendererTest, LabelLinesAndAttributedColours) {
    // One line: a long text ends in the frame (truncated), never past it.
    auto oneLine = kit::Label::create(Rect(10, 10, 100, 30));
    oneLine->setText("a very long text that does not fit in one hundred points");
    root_->addSubview(oneLine);
    // Any number of lines: the text wraps under its first line.
    auto many = kit::Label::create(Rect(10, 60, 100, 120));
    many->setNumberOfLines(0);
    many->setText("a very long text that does not fit in one hundred points");
    root_->addSubview(many);
    // A coloured run in an attributed text.
    auto attributed = kit::Label::create(Rect(10, 200, 180, 30));
    kit::AttributedString text("没有找到\"abc\"相关结果");
    text.addForegroundColor(kRed, text.find("abc"));
    attributed->setAttributedText(text);
    root_->addSubview(attributed);
    auto pixels = render();

    EXPECT_GT(inkIn(pixels, Rect(10, 10, 100, 30), kWhite), 20);
    // From x 110, the one-line label's right edge, no ink may appear down to y 50: truncation
    // keeps the text inside its frame.
    EXPECT_EQ(inkIn(pixels, Rect(110, 0, 90, 50), kWhite), 0);
    // The wrapped label fills more than one line of its height.
    double line = kit::Font::systemFont(17).lineHeight();
    // This one-line-tall band starts half a line below the frame's middle, just where a single
    // centred line would end, so ink there means the text took more than one line.
    EXPECT_GT(inkIn(pixels, Rect(10, 60 + 120 / 2.0 + line / 2, 100, line), kWhite), 20);

    // Pixels of the red run "abc" and pixels of the rest of the text, which must be dark, are
    // counted apart; both must show.
    int red = 0, dark = 0;
    for (int y = 200; y < 230; ++y) {
        for (int x = 10; x < 190; ++x) {
            Rgba p = pixel(pixels, x, y);
            if (p.r > 200 && p.g < 60 && p.b < 60) ++red;
            if (p.r < 60 && p.g < 60 && p.b < 60) ++dark;
        }
    }
    EXPECT_GT(red, 10);
    EXPECT_GT(dark, 10);
}

TEST_F(RendererTest, ImageViewsPlaceImagesByContentMode) {
    // A 20 x 10 red image in a 40 x 40 view.
    auto image = kit::Image::withColor(kRed, kit::Size{20, 10});
    ASSERT_NE(image, nullptr);
    struct Case {
        kit::ContentMode mode;
        std::vector<std::pair<kit::Point, Color>> probes;
    };
    // AspectFit scales by 2 to 40 x 20 at y 10..29, so (1, 1) and (20, 35) are white; AspectFill
    // scales by 4 to 80 x 40 and covers the view; Center keeps 20 x 10 at x 10..29, y 15..24, so
    // (9, 20) and (20, 14) are white.
    const Case cases[] = {
        {kit::ContentMode::ScaleToFill, {{{1, 1}, kRed}, {{38, 38}, kRed}}},
        {kit::ContentMode::ScaleAspectFit,
         {{{1, 1}, kWhite}, {{1, 15}, kRed}, {{38, 25}, kRed}, {{20, 35}, kWhite}}},
        {kit::ContentMode::ScaleAspectFill, {{{1, 1}, kRed}, {{38, 38}, kRed}}},
        {kit::ContentMode::Center,
         {{{20, 20}, kRed}, {{9, 20}, kWhite}, {{11, 16}, kRed}, {{20, 14}, kWhite}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // A fresh root for each case so the previous image view is gone.
        root_ = kit::View::create(Rect(0, 0, 40, 40));
        root_->setBackgroundColor(kWhite);
        auto view = kit::ImageView::create(Rect(0, 0, 40, 40));
        view->setImage(image);
        view->setContentMode(c.mode);
        root_->addSubview(view);
        auto pixels = render();
        for (const auto& [point, color] : c.probes) {
            SCOPED_TRACE(::testing::Message() << point.x << "," << point.y);
            EXPECT_TRUE(near(pixel(pixels, static_cast<int>(point.x), static_cast<int>(point.y)),
                             color));
        }
    }
}

TEST_F(RendererTest, TemplateImagesTakeTheTintAndOriginalsKeepTheirColours) {
    auto image = kit::Image::withColor(kRed, kit::Size{10, 10});
    auto tinted = kit::ImageView::create(Rect(0, 0, 10, 10));
    // A template image draws in the tint colour, which the view takes from the root's green even
    // though the tint is set afterwards; AlwaysOriginal keeps the image's red.
    tinted->setImage(image->withRenderingMode(kit::RenderingMode::AlwaysTemplate));
    root_->setTintColor(kGreen);
    root_->addSubview(tinted);
    auto original = kit::ImageView::create(Rect(20, 0, 10, 10));
    original->setImage(image->withRenderingMode(kit::RenderingMode::AlwaysOriginal));
    root_->addSubview(original);
    auto pixels = render();
    EXPECT_TRUE(near(pixel(pixels, 5, 5), kGreen));
    EXPECT_TRUE(near(pixel(pixels, 25, 5), kRed));
}

TEST_F(RendererTest, ButtonsDrawBackgroundImageUnderTitleForTheirState) {
    auto button = kit::Button::create(Rect(10, 10, 120, 40));
    // The 1 x 1 images are stretched over the whole button; the green one is used only in the
    // selected state.
    button->setBackgroundImage(kit::Image::withColor(kBlue, kit::Size{1, 1}));
    button->setBackgroundImage(kit::Image::withColor(kGreen, kit::Size{1, 1}),
                               kit::ControlState::Selected);
    button->setTitle("完成");
    button->setTitleColor(kWhite);
    root_->addSubview(button);

    auto pixels = render();
    EXPECT_TRUE(near(pixel(pixels, 12, 12), kBlue));
    // The white title sits on the blue background, centred.
    EXPECT_GT(inkIn(pixels, Rect(50, 15, 40, 30), kBlue), 20);
    EXPECT_EQ(inkIn(pixels, Rect(12, 12, 20, 36), kBlue), 0);

    // A state change after a render takes effect on the next render.
    button->setSelected(true);
    pixels = render();
    EXPECT_TRUE(near(pixel(pixels, 12, 12), kGreen));
}

// Rows coloured by number: red, green, blue, red ...
class ColourRows : public kit::TableViewDataSource {
public:
    // Every section reports 30 rows.
    long numberOfRowsInSection(kit::TableView&, long) override { return 30; }
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& table,
                                                              const kit::IndexPath& path) override {
        // A spare "row" cell is reused when the table has one and a new one is made otherwise; the
        // colour is set each time, so a reused cell does not keep an earlier row's colour.
        auto cell = table.dequeueReusableCell("row");
        if (!cell) cell = kit::TableViewCell::create(kit::TableViewCellStyle::Default, "row");
        const Color colours[] = {kRed, kGreen, kBlue};
        // row % 3 gives 0 red, 1 green and 2 blue.
        cell->setBackgroundColor(colours[path.row % 3]);
        return cell;
    }
};

TEST_F(RendererTest, TablesShowTheirVisibleRowsAtTheirOffset) {
    auto rows = std::make_shared<ColourRows>();
    auto table = kit::TableView::create(Rect(0, 50, 200, 200));
    table->setDataSource(rows);
    table->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    auto header = kit::View::create(Rect(0, 0, 200, 30));
    header->setBackgroundColor(Color::black());
    table->setTableHeaderView(header);
    root_->addSubview(table);

    auto pixels = render();
    // Rows are 44 points under the 30-point header at the table's y 50: row 0 spans 80..123, row 1
    // 124..167, row 2 168..211 and row 3 212..255, cut by the table's bottom at 250.
    EXPECT_TRUE(near(pixel(pixels, 100, 51), Color::black()));  // header on top
    EXPECT_TRUE(near(pixel(pixels, 100, 81), kRed));            // row 0 under it
    EXPECT_TRUE(near(pixel(pixels, 100, 125), kGreen));         // row 1
    EXPECT_TRUE(near(pixel(pixels, 100, 200), kBlue));          // row 2
    EXPECT_TRUE(near(pixel(pixels, 100, 249), kRed));           // row 3, cut at the bottom
    EXPECT_TRUE(near(pixel(pixels, 100, 251), kWhite));         // nothing below the table

    // Scrolled so that row 2 starts at the top.
    table->setContentOffset(kit::Point{0, 30 + 2 * 44});
    pixels = render();
    EXPECT_TRUE(near(pixel(pixels, 100, 51), kBlue));
    EXPECT_TRUE(near(pixel(pixels, 100, 50 + 44 + 1), kRed));
    // Content scrolled above the table is not drawn over the root at y 49.
    EXPECT_TRUE(near(pixel(pixels, 100, 49), kWhite));  // nothing above the table
}

TEST_F(RendererTest, TableSeparatorsAndSelectedRows) {
    auto rows = std::make_shared<ColourRows>();
    auto table = kit::TableView::create(Rect(0, 0, 200, 200));
    table->setDataSource(rows);
    table->setSeparatorColor(Color::black());
    root_->addSubview(table);
    // At scale 2 the half-point separator is one pixel: row 0's last pixel row, 87, is black from
    // x 15 points (pixel 30), while pixel 20 and row 86 keep the row colour.
    auto pixels = kit::Renderer::renderView(*root_, 2.0);
    // A half-point black line at the bottom of row 0, from x 15 on.
    EXPECT_TRUE(near(pixel(pixels, 2 * 100, 2 * 44 - 1), Color::black()));
    EXPECT_TRUE(near(pixel(pixels, 2 * 10, 2 * 44 - 1), kRed));
    EXPECT_TRUE(near(pixel(pixels, 2 * 100, 2 * 44 - 2), kRed));

    table->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    pixels = kit::Renderer::renderView(*root_, 2.0);
    // With no separator style the same pixel shows the row colour.
    EXPECT_TRUE(near(pixel(pixels, 2 * 100, 2 * 44 - 1), kRed));
}

TEST_F(RendererTest, MessageOverlaysStackOnTopAndDimOnlyWhenAsked) {
    root_->setBackgroundColor(kGreen);
    auto label = kit::Label::create(Rect(0, 0, 200, 40));
    label->setText("under");
    root_->addSubview(label);

    // The overlay is added to the root without animation.
    auto progress = kit::ProgressHUD::showHUDAddedTo(*root_, false);
    progress->setLabelText("正在加载...");
    progress->setDimBackground(true);
    auto pixels = render();
    // Dimmed all over; the dark panel in the middle with white text in it.
    EXPECT_TRUE(near(pixel(pixels, 5, 295), Color::rgba(0, 0.6f, 0)));
    Rect panel = progress->panelFrame();
    ASSERT_FALSE(panel.isEmpty());
    EXPECT_TRUE(panel.contains(kit::Point{100, 150}));
    // Three pixels inside the panel's left edge at its middle height must be dark, green under 40.
    Rgba centreEdge = pixel(pixels, static_cast<int>(panel.minX()) + 3, static_cast<int>(panel.midY()));
    EXPECT_LT(centreEdge.g, 40);
    int white = 0;
    for (int y = static_cast<int>(panel.minY()); y < static_cast<int>(panel.maxY()); ++y) {
        for (int x = static_cast<int>(panel.minX()); x < static_cast<int>(panel.maxX()); ++x) {
            Rgba p = pixel(pixels, x, y);
            if (p.r > 200 && p.g > 200 && p.b > 200) ++white;
        }
    }
    EXPECT_GT(white, 30);  // the spinner and the text

    // A result overlay on top has no dimming of its own: outside both panels
    // the only change is the progress overlay's.
    auto result = kit::ProgressHUD::showHUDAddedTo(*root_, false);
    result->setMode(kit::ProgressHUDMode::CustomView);
    result->setCustomView(kit::ImageView::create(kit::Image::withColor(kRed, kit::Size{37, 37})));
    result->setLabelText("修改图片已保存到相册");
    pixels = render();
    // The corner still shows only the first overlay's dimming.
    EXPECT_TRUE(near(pixel(pixels, 5, 295), Color::rgba(0, 0.6f, 0)));
    // The probe lies 20 + 18 points below the second panel's top, inside its 37-point red custom
    // image.
    EXPECT_TRUE(near(pixel(pixels, 100, static_cast<int>(result->panelFrame().minY()) + 20 + 18),
                     kRed));

    // Hidden overlays go away; the screen underneath is back.
    kit::ProgressHUD::hideHUDForView(*root_, false);
    kit::ProgressHUD::hideHUDForView(*root_, false);
    runUntilIdle();
    pixels = render();
    EXPECT_TRUE(near(pixel(pixels, 5, 295), kGreen));
    EXPECT_TRUE(near(pixel(pixels, 100, 150), kGreen));
}

TEST_F(RendererTest, TextFieldsShowTextOrPlaceholder) {
    auto field = kit::TextField::create(Rect(10, 10, 180, 30));
    field->setBorderStyle(kit::TextBorderStyle::RoundedRect);
    field->setPlaceholder("搜索地点");
    root_->setBackgroundColor(kBlue);
    root_->addSubview(field);
    // Each call renders afresh and counts the pixels of the field's frame that match the
    // predicate.
    auto countInk = [&](auto predicate) {
        auto pixels = render();
        int n = 0;
        for (int y = 10; y < 40; ++y) {
            for (int x = 10; x < 190; ++x) n += predicate(pixel(pixels, x, y)) ? 1 : 0;
        }
        return n;
    };
    // Placeholder grey has a middle red channel with blue close to it; black text has every
    // channel under 40.
    auto grey = [](Rgba p) { return p.r > 100 && p.r < 220 && std::abs(p.r - p.b) < 10; };
    auto black = [](Rgba p) { return p.r < 40 && p.g < 40 && p.b < 40; };
    EXPECT_GT(countInk(grey), 20);
    EXPECT_EQ(countInk(black), 0);
    field->setText("天安门");
    EXPECT_GT(countInk(black), 20);
    // White field on the blue background.
    auto pixels = render();
    // y 12 lies inside the rounded field's 10..39 span and y 45 below it on the blue root.
    EXPECT_TRUE(near(pixel(pixels, 100, 12), kWhite));
    EXPECT_TRUE(near(pixel(pixels, 100, 45), kBlue));
}

class WindowRenderTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        window_ = kit::Window::create(Rect(0, 0, 320, 480));
        screen_ = std::make_shared<kit::ViewController>();
        screen_->view()->setBackgroundColor(kWhite);
        nav_ = kit::NavigationController::create(screen_);
        window_->setRootViewController(nav_);
        window_->makeKeyAndVisible();
        // Lets the window finish showing its root controller before any test draws.
        runUntilIdle();
    }
    kit::Pixels renderWindow() { return kit::Renderer::renderWindow(*window_, 1.0); }
    std::shared_ptr<kit::Window> window_;
    std::shared_ptr<kit::ViewController> screen_;
    std::shared_ptr<kit::NavigationController> nav_;
};

TEST_F(WindowRenderTest, NavigationBarTintReachesUnderTheStatusBar) {
    nav_->navigationBar()->setBarTintColor(kRed);
    screen_->setTitle("首页");
    auto pixels = renderWindow();
    ASSERT_EQ(pixels.width, 320);
    // The red bar tint fills the 20-point status bar area and the bar down to y 63; the white
    // screen shows below that.
    EXPECT_TRUE(near(pixel(pixels, 100, 2), kRed));    // behind the status bar
    EXPECT_TRUE(near(pixel(pixels, 10, 40), kRed));    // the bar itself
    EXPECT_TRUE(near(pixel(pixels, 10, 63), kRed));
    EXPECT_TRUE(near(pixel(pixels, 10, 100), kWhite)); // the screen under it
    // The title is drawn in the middle of the bar.
    EXPECT_GT(inkIn(pixels, Rect(130, 25, 60, 35), kRed), 20);

    // Hiding the bar shows the screen up to the top.
    nav_->setNavigationBarHidden(true);
    pixels = renderWindow();
    // With the bar hidden, y 40 shows the white screen.
    EXPECT_TRUE(near(pixel(pixels, 10, 40), kWhite));
}

TEST_F(WindowRenderTest, EmptyBackgroundImageLetsAViewBehindTheItemsShow) {
    auto bar = nav_->navigationBar();
    bar->setBarTintColor(kBlue);
    // A clear background image, and a red view put behind the bar's content.
    kit::Pixels clear;
    clear.width = 1;
    clear.height = 1;
    clear.stride = 4;
    clear.data.assign(4, 0);
    bar->setBackgroundImage(kit::Image::fromPixels(clear), kit::BarMetrics::Default);
    // Starting 20 points above the bar, the red view also covers the status bar area; index 0 puts
    // it behind the bar's other subviews.
    auto overlay = kit::View::create(Rect(0, -20, 320, 64));
    overlay->setBackgroundColor(kRed);
    bar->insertSubview(overlay, 0);
    auto pixels = renderWindow();
    // Both probes being red shows that neither the blue tint nor the clear image covers the
    // inserted view.
    EXPECT_TRUE(near(pixel(pixels, 10, 5), kRed));
    EXPECT_TRUE(near(pixel(pixels, 10, 40), kRed));
}

TEST_F(WindowRenderTest, StatusBarTextFollowsTheStyle) {
    // A mid grey tint (about 128) matches neither count's threshold, so only the status bar's text
    // is counted.
    nav_->navigationBar()->setBarTintColor(Color::rgba(0.5f, 0.5f, 0.5f));
    const Rect statusBar(0, 0, 320, 20);
    // count(true) counts near-white pixels in the top 20 rows, count(false) near-black ones.
    auto count = [&](bool white) {
        auto pixels = renderWindow();
        int n = 0;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 320; ++x) {
                Rgba p = pixel(pixels, x, y);
                if (white ? (p.r > 230 && p.g > 230 && p.b > 230) : (p.r < 25 && p.g < 25 && p.b < 25)) {
                    ++n;
                }
            }
        }
        return n;
    };
    // The default style draws dark text, LightContent switches it to white, and a hidden status
    // bar draws neither.
    EXPECT_GT(count(false), 30);
    EXPECT_EQ(count(true), 0);
    kit::Application::shared().setStatusBarStyle(kit::StatusBarStyle::LightContent);
    EXPECT_GT(count(true), 30);
    EXPECT_EQ(count(false), 0);
    kit::Application::shared().setStatusBarHidden(true);
    EXPECT_EQ(count(true), 0);
    (void)statusBar;
}

TEST_F(WindowRenderTest, AlertIsDrawnOverEverythingAndGoesAway) {
    screen_->view()->setBackgroundColor(kGreen);
    auto alert = kit::AlertView::create("相册权限未开启", "请在系统设置中开启", {}, "知道了");
    alert->show();
    // Advancing the clock by the fade duration leaves the alert fully faded in before the render.
    advance(kit::AlertView::kFadeDuration);  // faded in
    auto pixels = renderWindow();
    // The window is dimmed around a light panel in the middle.
    Rgba dimmed = pixel(pixels, 5, 470);
    // Green under the dimming drops to between 100 and 200.
    EXPECT_LT(dimmed.g, 200);
    EXPECT_GT(dimmed.g, 100);
    // x 40 at mid height is the panel's left part; a red channel above 200 rules out the green
    // background showing there.
    EXPECT_GT(pixel(pixels, 160 - 120, 240).r, 200);  // panel, left part
    // Counting against white(0.97) finds the title, message and button text inside the panel.
    EXPECT_GT(inkIn(pixels, Rect(40, 150, 240, 180), Color::white(0.97f)), 100);

    // tapButton(0) answers true for the only button and dismisses the alert; the next render shows
    // green at the centre.
    ASSERT_TRUE(alert->tapButton(0));
    pixels = renderWindow();
    EXPECT_TRUE(near(pixel(pixels, 160, 240), kGreen));
}

TEST_F(WindowRenderTest, SnapshotWritesAPngOfTheWindow) {
    nav_->navigationBar()->setBarTintColor(kRed);
    testsupport::TempDir dir;
    std::string path = dir.file("window.png");
    ASSERT_TRUE(kit::Snapshot::writePNG(*window_, path));
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    // writePNG renders at scale 2, so 320 x 480 points become 640 x 960 pixels.
    EXPECT_EQ(cairo_image_surface_get_width(png), 640);  // scale 2 by default
    EXPECT_EQ(cairo_image_surface_get_height(png), 960);
    cairo_surface_destroy(png);

    kit::LogCapture log;
    // Writing into a folder that does not exist fails: writePNG answers false and logs a message
    // that mentions Snapshot.
    EXPECT_FALSE(kit::Snapshot::writePNG(*window_, dir.file("no/such/folder/x.png")));
    EXPECT_TRUE(log.contains("Snapshot"));
}

TEST_F(RendererTest, ALabelDrawsTheLineSpacingOfItsParagraphStyle) {
    // The rows with ink: the last one drops by the spacing of each line gap.
    auto inkRows = [](const kit::Pixels& px) {
        int first = -1, last = -1;
        for (int y = 0; y < px.height; ++y)
            for (int x = 0; x < px.width; ++x)
                if ((px.at(x, y) >> 24) > 0x80) {
                    if (first < 0) first = y;
                    last = y;
                    break;
                }
        return std::pair<int, int>{first, last};
    };
    auto label = kit::Label::create(kit::Rect(0, 0, 120, 200));
    label->setNumberOfLines(0);
    kit::AttributedString plain("Hg\nHg\nHg");
    label->setAttributedText(plain);
    // The label is rendered alone, so the rows found are those of its text.
    const auto [plainTop, plainBottom] = inkRows(kit::Renderer::renderView(*label, 1.0));
    kit::AttributedString spaced = plain;
    // Line spacing 15 over the whole text: three lines have two gaps, so the block grows by 30
    // points.
    spaced.addParagraphStyle(kit::ParagraphStyle{15}, kit::TextRange{0, spaced.length()});
    label->setAttributedText(spaced);
    const auto [spacedTop, spacedBottom] = inkRows(kit::Renderer::renderView(*label, 1.0));
    ASSERT_GE(plainTop, 0);
    ASSERT_GE(spacedTop, 0);
    // Centred vertically: the block grows by 30 points, half of it upwards.
    EXPECT_NEAR((spacedBottom - spacedTop) - (plainBottom - plainTop), 30, 1.5);
    // Vertical centring puts half of the growth above the text, so the top rises by 15.
    EXPECT_NEAR(plainTop - spacedTop, 15, 1.5);
    // Lines that no longer fit with the spacing are not drawn.
    label->setFrame(kit::Rect(0, 0, 120, 2 * label->font().lineHeight() + 15 + 2));
    const double tall = label->font().lineHeight();
    const auto [cutTop, cutBottom] = inkRows(kit::Renderer::renderView(*label, 1.0));
    EXPECT_LT(cutBottom - cutTop, 2 * tall + 15 + 1) << "two lines, not three";
}

}  // namespace
