/*
 * Exercises the empty-state view, which stacks a picture, a title label and an optional commit
 * button from the top, by layout type and display flags. The view grows when the button would fall
 * below its bottom. The fixture can switch to a 320 by 480 screen at scale 2, which changes the
 * gaps and the picture. The layout table resets the screen to 375 by 667 after each case. Further
 * cases cover laying out once, refilling the same subviews, red search marking, title measuring,
 * button looks and taps.
 */
#include "shell/QVDefaultView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "kit/ui/TextMeasure.h"
#include "kit/ui/TextUnits.h"
#include "kit/ui/UIDriver.h"
#include "shell/GWGlobalInfo.h"
#include "shell/UiFixture.h"

namespace {

using kit::Color;
using kit::Rect;
using kit::Size;

// The red of the default button border and title and of marked search text.
const Color kRed = Color::rgba(249.0f / 255.0f, 7.0f / 255.0f, 0.0f, 1.0f);
// Width of the frame in most cases; titles are also measured within it.
constexpr double W = 320;
// Height of the frame in most cases; tops such as 0.38 and 0.1 are fractions of it.
constexpr double H = 400;
const char* const kTitle = "当前网络不可用，请检查网络设置";

class QVDefaultViewTest : public shelltest::UiFixture {
protected:
    // The 640 x 960 pixel screen.
    void useSmallScreen() {
        settings().set("device.screen.width", 320);
        settings().set("device.screen.height", 480);
        settings().set("device.screen.scale", 2);
    }
    static std::shared_ptr<kit::Image> picture() { return kit::Image::named("network_default_bg"); }
    // The title's size as the view measures it (13-point system font, W wide).
    static Size titleSize(const std::string& title = kTitle) {
        // Uses the same font and width as the view, so expected title frames match whatever the
        // measurer returns.
        return kit::TextMeasure::measure(title, kit::Font::systemFont(13), W);
    }
};

// Expected frames after layout; nullopt means no such subview, and height is the view's final
// height.
struct Frames {
    std::optional<Rect> image;
    std::optional<Rect> title;
    std::optional<Rect> button;
    double height = H;
};

// Where layout puts the image, the title and the button, by layout type and
// flag; t is the measured title.
TEST_F(QVDefaultViewTest, LayoutTable) {
    const Size t = titleSize();
    // With W 320, bx is (320 - 102) / 2 = 109.
    const double bx = (W - 102) / 2;  // a short button title: 102 wide, centred
    struct Case {
        const char* name;
        bool smallScreen;
        std::function<std::shared_ptr<QVDefaultView>()> make;
        Frames want;
    };
    // Returns a factory for a view with the picture, the shared title and a short button title,
    // plus the given type and flags. Factories run inside the loop, so any screen setting made
    // first applies.
    auto withButton = [](int type, std::function<void(QVDefaultView&)> flags) {
        return [type, flags] {
            auto v = QVDefaultView::initWithFrameImageTitleButtonTitle(Rect(0, 0, W, H), picture(),
                                                                       kTitle, "重试");
            v->setType(type);
            if (flags) flags(*v);
            return v;
        };
    };
    // With no flag the picture starts at 0.38 of the height: 152 for H 400.
    const double top38 = H * 0.38;
    // Type 4 with the middle flag centres the picture and title using 161.5 for the picture,
    // though the drawn picture is 67 high.
    const double middle = (H - 161.5 - t.height) * 0.5;
    // Gaps below the picture are 12 before the title and 18 before the button. Type 3 with the
    // button flag uses 15, and the small screen uses 5. isNeedDisplay and isNeedDisplay_Button put
    // the picture at 0; with no flag it sits at top38 and the height grows to hold the button.
    // Type 7 centres on its own 100-high picture.
    const std::vector<Case> cases = {
        {"type 0, no flag", false, withButton(0, nullptr),
         {Rect((W - 172) / 2, top38, 172, 161.5), Rect(0, top38 + 161.5 + 12, W, t.height),
          Rect(bx, top38 + 161.5 + 12 + t.height + 18, 102, 33),
          std::max(H, top38 + 161.5 + 12 + t.height + 18 + 33)}},
        {"type 2, isNeedDisplay", false,
         withButton(2, [](QVDefaultView& v) { v.setIsNeedDisplay(true); }),
         {Rect((W - 255) / 2, 0, 255, 200), Rect(0, 212, W, t.height),
          Rect(bx, 212 + t.height + 18, 102, 33), H}},
        {"type 3, isNeedDisplay_Button", false,
         withButton(3, [](QVDefaultView& v) { v.setIsNeedDisplay_Button(true); }),
         {Rect((W - 245) / 2, 0, 245, 94), Rect(0, 106, W, t.height),
          Rect(bx, 106 + t.height + 15, 102, 33), H}},
        {"type 4, isNeedDisplay_Middle: centred on the preliminary height", false,
         withButton(4, [](QVDefaultView& v) { v.setIsNeedDisplay_Middle(true); }),
         {Rect((W - 67) / 2, middle, 67, 67), Rect(0, middle + 67 + 12, W, t.height),
          Rect(bx, middle + 67 + 12 + t.height + 18, 102, 33), H}},
        {"type 7, middle", false,
         withButton(7, [](QVDefaultView& v) { v.setIsNeedDisplay_Middle(true); }),
         {Rect((W - 202) / 2, (H - 100 - t.height) * 0.5, 202, 100),
          Rect(0, (H - 100 - t.height) * 0.5 + 112, W, t.height),
          Rect(bx, (H - 100 - t.height) * 0.5 + 112 + t.height + 18, 102, 33), H}},
        {"type 1 on the small screen", true,
         withButton(1, [](QVDefaultView& v) { v.setIsNeedDisplay_Button(true); }),
         {Rect((W - 121) / 2, 12, 121, 103), Rect(0, 127, W, t.height),
          Rect(bx, 127 + t.height + 5, 102, 33), H}},
        {"type 2 on the small screen keeps its image", true, withButton(2, nullptr),
         {Rect((W - 255) / 2, top38, 255, 200), Rect(0, top38 + 212, W, t.height),
          Rect(bx, top38 + 212 + t.height + 5, 102, 33),
          std::max(H, top38 + 212 + t.height + 5 + 33)}},
        {"no title: button under the image", false,
         [] {
             auto v = QVDefaultView::initWithFrameImageTitleButtonTitle(Rect(0, 0, W, H), picture(),
                                                                        "", "去设置");
             v->setIsNeedDisplay(true);
             return v;
         },
         {Rect((W - 172) / 2, 0, 172, 161.5), std::nullopt, Rect(bx, 161.5 + 18, 102, 33), H}},
        {"no title, type 3: 20 under the image", false,
         [] {
             auto v = QVDefaultView::initWithFrameImageTitleButtonTitle(Rect(0, 0, W, H), picture(),
                                                                        std::nullopt, "去设置");
             v->setType(3);
             v->setIsNeedDisplay(true);
             return v;
         },
         {Rect((W - 245) / 2, 0, 245, 94), std::nullopt, Rect(bx, 94 + 20, 102, 33), H}},
        {"no image: the title centred at the top", false,
         [] { return QVDefaultView::initWithFrameTitle(Rect(0, 0, W, H), kTitle); },
         {std::nullopt, Rect((W - titleSize().width) / 2, top38, titleSize().width,
                             titleSize().height),
          std::nullopt, H}},
        {"searching: top at 0.1", false,
         [] {
             return QVDefaultView::initWithFrameImageSearchText(Rect(0, 0, W, H), picture(), "abc");
         },
         {Rect((W - 172) / 2, H * 0.1, 172, 161.5), std::nullopt, std::nullopt, H}},
        {"a button below the bottom grows the view", false,
         [] {
             // With a 200-high frame top38 is 76. The button bottom 76 + 161.5 + 12 + t.height +
             // 18 + 33 passes 200, so it becomes the height.
             auto v = QVDefaultView::initWithFrameImageTitleButtonTitle(Rect(0, 0, W, 200),
                                                                        picture(), kTitle, "重试");
             return v;
         },
         {Rect((W - 172) / 2, 76, 172, 161.5), Rect(0, 76 + 173.5, W, t.height),
          Rect(bx, 76 + 173.5 + t.height + 18, 102, 33), 76 + 173.5 + t.height + 18 + 33}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.smallScreen) useSmallScreen();
        auto view = c.make();
        view->layoutIfNeeded();
        // Every layout in the table sets isAlreadyDisplay.
        EXPECT_TRUE(view->isAlreadyDisplay());
        EXPECT_EQ(view->imageView() ? std::optional(view->imageView()->frame()) : std::nullopt,
                  c.want.image);
        if (c.want.title) {
            ASSERT_NE(view->titleLabel(), nullptr);
            EXPECT_EQ(view->titleLabel()->frame(), *c.want.title);
        }
        EXPECT_EQ(view->commitBtn() ? std::optional(view->commitBtn()->frame()) : std::nullopt,
                  c.want.button);
        EXPECT_EQ(view->frame().height(), c.want.height);
        // Restores the default screen so a small-screen case cannot leak into the next.
        settings().set("device.screen.width", 375);
        settings().set("device.screen.height", 667);
    }
    // The small screen's picture replaces the image given.
    useSmallScreen();
    // On the small screen, type 1 shows customer_default_4s_bg instead of the picture passed; the
    // two are compared by pixel data.
    auto small = withButton(1, nullptr)();
    small->layoutIfNeeded();
    ASSERT_NE(small->imageView()->image(), nullptr);
    EXPECT_EQ(small->imageView()->image()->pixels()->data,
              kit::Image::named("customer_default_4s_bg")->pixels()->data);
}

// Without a flag, a layout after a resize leaves the frames as they were. Setting
// isNeedDisplay_Middle requests layout by itself. From then on resizes re-centre: 2H gives (800 -
// 161.5 - t.height) / 2.
TEST_F(QVDefaultViewTest, LaysOutOnceUnlessAFlagAsks) {
    auto view = QVDefaultView::initWithFrameImageTitleButtonTitle(Rect(0, 0, W, H), picture(),
                                                                  kTitle, "重试");
    view->layoutIfNeeded();
    const Rect image = view->imageView()->frame();
    view->setFrame(Rect(0, 0, W, 2 * H));
    view->layoutIfNeeded();
    EXPECT_EQ(view->imageView()->frame(), image);

    view->setIsNeedDisplay_Middle(true);  // asks for a layout by itself
    EXPECT_TRUE(view->needsLayout());
    view->layoutIfNeeded();
    EXPECT_EQ(view->imageView()->frame().y(), (2 * H - 161.5 - titleSize().height) * 0.5);
    view->setFrame(Rect(0, 0, W, H));
    view->layoutIfNeeded();
    EXPECT_EQ(view->imageView()->frame().y(), (H - 161.5 - titleSize().height) * 0.5);
}

// setupWithImage refills the existing image view, label and button rather than making new ones.
TEST_F(QVDefaultViewTest, RefillReusesSubviews) {
    auto view = QVDefaultView::initWithFrameImageTitleButtonTitle(Rect(0, 0, W, 150), picture(),
                                                                  kTitle, "重试");
    view->setIsNeedDisplay_Middle(true);
    auto image = view->imageView();
    auto button = view->commitBtn();
    auto label = view->titleLabel();
    view->layoutIfNeeded();

    // An empty button title hides the button, which is still placed and may
    // still grow the view; no image keeps the old one.
    auto other = kit::Image::named("location_failed_bg");
    // A null image keeps the previous picture. An empty button title hides the button, but layout
    // still places it and grows the 150-high view to its bottom.
    view->setupWithImage(nullptr, "定位服务未开启", "");
    EXPECT_EQ(view->imageView(), image);
    EXPECT_EQ(view->titleLabel(), label);
    EXPECT_EQ(view->commitBtn(), button);
    EXPECT_TRUE(button->isHidden());
    EXPECT_EQ(label->text(), "定位服务未开启");
    view->setFrame(Rect(0, 0, W, 150));
    view->layoutIfNeeded();
    EXPECT_EQ(view->frame().height(), button->frame().maxY());
    EXPECT_GT(view->frame().height(), 150);

    view->setupWithImage(other, "", "去设置");
    EXPECT_EQ(image->image(), other);
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(button->titleForState(kit::ControlState::Normal), "去设置");
    EXPECT_EQ(label->text(), "");  // an empty title clears the label
    // Refilling leaves the view's background clear.
    EXPECT_EQ(view->backgroundColor(), Color::clear());
}

// An empty button title at creation makes no button at all, so the height stays 100 though the
// title overflows.
TEST_F(QVDefaultViewTest, NoButtonTitleNoButtonNoGrowth) {
    auto view = QVDefaultView::initWithFrameImageTitleButtonTitle(Rect(0, 0, W, 100), picture(),
                                                                  kTitle, "");
    view->layoutIfNeeded();
    EXPECT_EQ(view->commitBtn(), nullptr);
    EXPECT_EQ(view->frame().height(), 100);
    EXPECT_GT(view->titleLabel()->frame().maxY(), 100);  // the title may hang out
}

// The searched text is red wherever it is, counted in UTF-16 units; the
// sentence's placeholder marks its place even when the text occurs elsewhere.
TEST_F(QVDefaultViewTest, SearchVariantMarksTheSearchedText) {
    // Each term must be red over exactly its UTF-16 length from offset 5, the four leading
    // characters plus the quote. The emoji counts two units. Terms that also occur in the fixed
    // sentence still get one red run.
    for (const std::string search : {"abc", "xxx", "相关", "没有", "😀咖啡"}) {
        SCOPED_TRACE(search);
        auto view = QVDefaultView::initWithFrameImageSearchText(Rect(0, 0, W, H),
                                                                kit::Image::named("search"), search);
        view->setType(4);
        EXPECT_TRUE(view->isSearching());
        auto label = view->titleLabel();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), "没有找到\"" + search + "\"相关结果");
        ASSERT_TRUE(label->attributedText());
        std::vector<kit::AttributedString::Run> red;
        for (const auto& run : label->attributedText()->runs()) {
            if (run.attributes.foregroundColor) red.push_back(run);
        }
        ASSERT_EQ(red.size(), 1u);
        EXPECT_EQ(red[0].range, (kit::TextRange{5, kit::text::utf16Length(search)}));
        EXPECT_EQ(red[0].attributes.foregroundColor, kRed);
        EXPECT_EQ(label->font(), kit::Font::systemFont(13));
        EXPECT_EQ(label->textColor(), GWGlobalInfo::getColor("cad1d7"));
        EXPECT_EQ(label->numberOfLines(), 0);
        EXPECT_EQ(label->textAlignment(), kit::TextAlignment::Center);

        // Refilled without a search, the view still lays out as searching.
        view->setupWithImage(nullptr, "附近没有地点", "");
        EXPECT_TRUE(view->isSearching());
        EXPECT_EQ(label->attributedText(), std::nullopt);
        view->layoutIfNeeded();
        EXPECT_EQ(view->imageView()->frame().y(), H * 0.1);
    }
}

// Only the first occurrence of the search text is red, with offsets in UTF-16 units. In the second
// row the emoji counts two plus one for the space, so the word starts at 3. A title without the
// text stays plain.
TEST_F(QVDefaultViewTest, TitleWithSearchText) {
    struct Case {
        const char* title;
        const char* search;
        std::optional<kit::TextRange> red;  // nullopt: shown plain
    };
    const std::vector<Case> cases = {
        {"北京市朝阳区朝阳路", "朝阳", kit::TextRange{3, 2}},
        {"😀 Café 😀 Café", "Café", kit::TextRange{3, 4}},
        {"北京市朝阳区", "上海", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto view = QVDefaultView::initWithFrameImageTitleSearchText(Rect(0, 0, W, H), picture(),
                                                                     c.title, c.search);
        auto label = view->titleLabel();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), c.title);
        if (!c.red) {
            EXPECT_EQ(label->attributedText(), std::nullopt);
            continue;
        }
        ASSERT_TRUE(label->attributedText());
        kit::AttributedString want(c.title);
        want.addForegroundColor(kRed, *c.red);
        EXPECT_EQ(*label->attributedText(), want);
    }
}

// With no title the measured size is zero. A long title is measured within W and capped at 150
// high, and layout uses the capped height.
TEST_F(QVDefaultViewTest, TitleMeasuredWithinTheWidthAndAtMost150High) {
    auto none = std::make_shared<QVDefaultView>(Rect(0, 0, W, H));
    EXPECT_EQ(none->heightForTitleLabel(), Size{});
    std::string longTitle;
    for (int i = 0; i < 40; ++i) longTitle += "附近没有找到相关的地点信息";
    auto view = QVDefaultView::initWithFrameTitle(Rect(0, 0, W, H), longTitle);
    const Size size = view->heightForTitleLabel();
    EXPECT_LE(size.width, W);
    EXPECT_EQ(size.height, 150);
    view->layoutIfNeeded();
    EXPECT_EQ(view->titleLabel()->frame().height(), 150);
}

// Default button: radius 3, a 1-point red border, white background, clipping, a 14-point system
// font and a red title.
TEST_F(QVDefaultViewTest, ButtonLooks) {
    auto view = std::make_shared<QVDefaultView>(Rect(0, 0, W, H));
    view->setupWithImage(picture(), kTitle, "重试");
    auto button = view->commitBtn();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->cornerRadius(), 3);
    EXPECT_EQ(button->borderWidth(), 1);
    EXPECT_EQ(button->borderColor(), kRed);
    EXPECT_EQ(button->backgroundColor(), Color::whiteColor());
    EXPECT_TRUE(button->clipsToBounds());
    EXPECT_EQ(button->titleLabel()->font(), kit::Font::systemFont(14));
    EXPECT_EQ(button->titleColorForState(kit::ControlState::Normal), kRed);

    // Looks chosen before the button is made.
    auto custom = std::make_shared<QVDefaultView>(Rect(0, 0, W, H));
    // Looks set before setupWithImage are applied when the button and label are made.
    const Color blue = Color::rgba(0, 0, 1);
    custom->setCornerRadius(8);
    custom->setButtonBgColor(blue);
    custom->setButtonFont(kit::Font::boldSystemFont(15));
    custom->setButtonTextColor(Color::whiteColor());
    custom->setTitleFont(kit::Font::systemFont(20));
    custom->setTitleColor(blue);
    custom->setupWithImage(picture(), kTitle, "重试");
    EXPECT_EQ(custom->commitBtn()->cornerRadius(), 8);
    EXPECT_EQ(custom->commitBtn()->backgroundColor(), blue);
    EXPECT_EQ(custom->commitBtn()->titleLabel()->font(), kit::Font::boldSystemFont(15));
    EXPECT_EQ(custom->commitBtn()->titleColorForState(kit::ControlState::Normal),
              Color::whiteColor());
    EXPECT_EQ(custom->titleLabel()->font(), kit::Font::systemFont(20));
    EXPECT_EQ(custom->titleLabel()->textColor(), blue);

    // Changed afterwards, they reach the existing subviews.
    view->setTitleColor(blue);
    view->setTitleFont(kit::Font::systemFont(11));
    view->setButtonBgColor(blue);
    view->layoutIfNeeded();
    // Changing the button text colour after layout applies at once and also requests another
    // layout.
    view->setButtonTextColor(Color::black());
    EXPECT_TRUE(view->needsLayout());
    EXPECT_EQ(view->titleLabel()->textColor(), blue);
    EXPECT_EQ(view->titleLabel()->font(), kit::Font::systemFont(11));
    EXPECT_EQ(button->backgroundColor(), blue);
    EXPECT_EQ(button->titleColorForState(kit::ControlState::Normal), Color::black());

    // Setting isNoRadius, even to false, strips the existing button.
    view->setIsNoRadius(false);
    EXPECT_EQ(button->cornerRadius(), 0);
    EXPECT_EQ(button->borderWidth(), 0);
    EXPECT_EQ(button->borderColor(), Color::clear());
    EXPECT_EQ(button->backgroundColor(), Color::clear());

    // Made with isNoRadius: no look of its own, but the font and colour.
    auto bare = std::make_shared<QVDefaultView>(Rect(0, 0, W, H));
    // With isNoRadius set before creation, the corner, border and background are skipped, but the
    // title colour stays red.
    bare->setIsNoRadius(true);
    bare->setupWithImage(nullptr, kTitle, "重试");
    EXPECT_EQ(bare->commitBtn()->cornerRadius(), 0);
    EXPECT_EQ(bare->commitBtn()->borderWidth(), 0);
    EXPECT_EQ(bare->commitBtn()->backgroundColor(), std::nullopt);
    EXPECT_EQ(bare->commitBtn()->titleColorForState(kit::ControlState::Normal), kRed);
}

// A view from init gets a tap recogniser that reports the view itself. The framed view has none,
// so a tap on it returns false, while its commit button reports commit.
TEST_F(QVDefaultViewTest, TapsReachTheDelegate) {
    struct Delegate : QVDefaultViewDelegate {
        void defaultViewDidClicked(QVDefaultView& v) override { events.push_back({"tap", &v}); }
        void defaultViewCommitBtnDidClicked(QVDefaultView& v) override {
            events.push_back({"commit", &v});
        }
        std::vector<std::pair<std::string, QVDefaultView*>> events;
    };
    auto screen = std::make_shared<kit::ViewController>();
    show(screen);
    auto delegate = std::make_shared<Delegate>();

    auto tappable = QVDefaultView::init();
    tappable->setFrame(Rect(0, 0, W, 200));
    tappable->setDelegate(delegate);
    auto framed = QVDefaultView::initWithFrameImageTitleButtonTitle(Rect(0, 250, W, 400),
                                                                    picture(), kTitle, "重试");
    framed->setDelegate(delegate);
    screen->view()->addSubview(tappable);
    screen->view()->addSubview(framed);
    kit::UIDriver driver;

    EXPECT_TRUE(driver.tap(kit::Point{100, 100}));
    EXPECT_FALSE(driver.tap(kit::Point{10, 260}));  // no recogniser on a framed view
    EXPECT_TRUE(driver.tap(*framed->commitBtn()));
    using Events = std::vector<std::pair<std::string, QVDefaultView*>>;
    EXPECT_EQ(delegate->events, (Events{{"tap", tappable.get()}, {"commit", framed.get()}}));

    // Without a delegate nothing is told and nothing fails.
    delegate.reset();
    // With the delegate gone, a commit tap still goes through and nothing is called.
    EXPECT_TRUE(driver.tap(*framed->commitBtn()));
}

}  // namespace
