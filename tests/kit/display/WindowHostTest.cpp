/*
 * Drives a kit::WindowHost with queued SDL events and checks what reaches the kit views: taps,
 * typed text, scrolling, alerts, gestures, navigation, application state and closing. Each test
 * pushes events through the fixture's static helpers and then calls turn(), which runs the host
 * once, so pushed events take effect only on a turn. Timed behaviour is stepped with advance() on
 * the test loop's clock. The fixture builds one screen with a button, a text field and a scroll
 * view, and shows it in a key window. It sets the video driver variable before the host opens,
 * because SDL picks its driver when video starts.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/display/WindowHost.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/render/ScreenOverlays.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Control.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextField.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/PinchGestureRecognizer.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/SwipeGestureRecognizer.h"
#include "kit/ui/Window.h"
#include "support/TestEnvironment.h"

namespace {

// A screen with a button, a text field and a tall scroll view below them.
class Fixture : public testsupport::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // No display needed: SDL's dummy video driver.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        auto screen = std::make_shared<kit::ViewController>();
        button_ = kit::Button::create(kit::Rect(20, 100, 100, 44));
        // Counts each TouchUpInside on the button, so tests can tell a completed tap from a drag
        // or from a gesture that took the touch.
        button_->addTarget([this](kit::Control&) { ++taps_; }, kit::ControlEvent::TouchUpInside);
        field_ = kit::TextField::create(kit::Rect(20, 160, 200, 30));
        // A 1000-point content in a 300-point frame allows offsets from 0 to 700; the frame covers
        // y 300 to 600 in the window.
        scroll_ = kit::ScrollView::create(kit::Rect(0, 300, 375, 300));
        scroll_->setContentSize(kit::Size{375, 1000});
        screen->view()->addSubview(button_);
        screen->view()->addSubview(field_);
        screen->view()->addSubview(scroll_);
        window_ = kit::Window::create();
        window_->setRootViewController(screen);
        window_->makeKeyAndVisible();
        host_ = std::make_unique<kit::WindowHost>();
        std::string error;
        // Stops the test with the host's error text if the window cannot be opened.
        ASSERT_TRUE(host_->open(&error)) << error;
    }
    void TearDown() override {
        // The host is destroyed before the window it shows.
        host_.reset();
        window_.reset();
        KitTest::TearDown();
    }

    // SDL_PushEvent returns 1 when the event is queued. An ASSERT inside this void helper returns
    // only from the helper, not from the calling test.
    static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    // Motion events carry SDL_BUTTON_LMASK so they read as a drag with the left button held; press
    // and release fill the button fields instead.
    static void mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        push(e);
    }
    // Press and release at one point with no motion between, so the gesture stays within any tap
    // slop.
    static void click(int x, int y) {
        mouse(SDL_MOUSEBUTTONDOWN, x, y);
        mouse(SDL_MOUSEBUTTONUP, x, y);
    }
    static void key(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        push(e);
    }
    // SDL_strlcpy cuts the text to fit the event's fixed buffer and keeps it terminated.
    static void typed(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
        push(e);
    }
    // Handles everything pushed so far in one pass of the host.
    void turn() { host_->runOnce(0); }

    std::shared_ptr<kit::Button> button_;
    std::shared_ptr<kit::TextField> field_;
    std::shared_ptr<kit::ScrollView> scroll_;
    std::shared_ptr<kit::Window> window_;
    std::unique_ptr<kit::WindowHost> host_;
    // Incremented only by the button's target.
    int taps_ = 0;
};

using WindowHostTest = Fixture;

TEST_F(WindowHostTest, ClicksTapAndTypedTextReachesTheFocusedField) {
    // (70,122) lies inside the button's frame, which covers x 20 to 120 and y 100 to 144.
    click(70, 122);
    turn();
    EXPECT_EQ(taps_, 1);

    // Typed text is ignored until a field is focused.
    EXPECT_FALSE(host_->isTextInputActive());
    // A backspace with no field focused; it must reach no field.
    key(SDLK_BACKSPACE);
    turn();
    // (100,175) falls in the field's frame (y 160 to 190), which makes the field first responder
    // and turns SDL text input on.
    click(100, 175);
    turn();
    EXPECT_TRUE(field_->isFirstResponder());
    EXPECT_TRUE(host_->isTextInputActive());
    // The two text events are appended in the order they were pushed, multi-byte UTF-8 included.
    typed("北京");
    typed("a");
    turn();
    EXPECT_EQ(field_->text(), "北京a");
    key(SDLK_BACKSPACE);
    turn();
    EXPECT_EQ(field_->text(), "北京");
    // Clicking the field did not tap the button.
    EXPECT_EQ(taps_, 1);

    // Resigning focus turns text input off on the next turn.
    field_->resignFirstResponder();
    turn();
    EXPECT_FALSE(host_->isTextInputActive());
}

TEST_F(WindowHostTest, DragsAndTheWheelScrollWithinTheContent) {
    // Press at y 500 inside the scroll view and drag up 50 points, then 70 more: 120 points in
    // all, which becomes contentOffset.y 120.
    mouse(SDL_MOUSEBUTTONDOWN, 100, 500);
    mouse(SDL_MOUSEMOTION, 100, 450);
    mouse(SDL_MOUSEMOTION, 100, 380);
    mouse(SDL_MOUSEBUTTONUP, 100, 380);
    turn();
    EXPECT_EQ(scroll_->contentOffset().y, 120);

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.mouseX = 100;
    wheel.wheel.mouseY = 400;
    // One notch down (y = -1) moves the content 40 points further, from 120 to 160.
    wheel.wheel.y = -1;
    wheel.wheel.preciseY = -1;
    push(wheel);
    turn();
    EXPECT_EQ(scroll_->contentOffset().y, 160);
    // Ten notches up would move it 400 points, past the top, so the offset stops at 0.
    wheel.wheel.y = 10;
    wheel.wheel.preciseY = 10;
    push(wheel);
    turn();
    EXPECT_EQ(scroll_->contentOffset().y, 0);  // not above the content

    // A drag that ends where it began past the slop is no tap.
    mouse(SDL_MOUSEBUTTONDOWN, 70, 122);
    // Moves 38 points down from the press on the button, then releases back at the press point.
    mouse(SDL_MOUSEMOTION, 70, 160);
    mouse(SDL_MOUSEBUTTONUP, 70, 122);
    turn();
    EXPECT_EQ(taps_, 0);
}

// Records the button index the delegate is told about; it stays -1 until a button is clicked.
class Answers : public kit::AlertViewDelegate {
public:
    void alertViewClickedButtonAtIndex(kit::AlertView&, int index) override { clicked = index; }
    int clicked = -1;
};

TEST_F(WindowHostTest, WhileAnAlertIsUpClicksGoToItsButtons) {
    auto answers = std::make_shared<Answers>();
    // A cancel title plus one other button; clicking the right-hand one reports index 1.
    auto alert = kit::AlertView::create("Title", "Message", answers, "取消", {"确定"});
    alert->show();
    // While the alert is up, the button beneath gets no tap and the alert gets no answer.
    click(70, 122);  // the button under the alert
    turn();
    EXPECT_EQ(taps_, 0);
    EXPECT_EQ(answers->clicked, -1);
    // The two buttons sit side by side in the last 44 points of the panel;
    // a click on the panel's text does nothing.
    kit::Rect panel = kit::ScreenOverlays::alertPanelFrame(*alert, window_->bounds().size);
    // 30 points in from the right and 10 below the top: inside the panel but above its buttons.
    click(static_cast<int>(panel.maxX() - 30), static_cast<int>(panel.y() + 10));
    turn();
    EXPECT_EQ(answers->clicked, -1);
    // 20 points above the bottom on the right side: the second button, index 1. Clicking it also
    // takes the alert down.
    click(static_cast<int>(panel.maxX() - 30), static_cast<int>(panel.maxY() - 20));
    turn();
    EXPECT_EQ(answers->clicked, 1);
    EXPECT_TRUE(kit::AlertView::visibleAlerts().empty());
}

TEST_F(WindowHostTest, DrawsOnlyWhenSomethingChanged) {
    // The first turn draws at least the initial frame.
    turn();
    auto frames = host_->framesDrawn();
    EXPECT_GE(frames, 1u);
    // Turns with nothing changed draw no frame.
    turn();
    turn();
    EXPECT_EQ(host_->framesDrawn(), frames);
    // A changed colour leads to exactly one more frame on the next turn.
    button_->setBackgroundColor(kit::Color::rgba(1, 0, 0));
    turn();
    EXPECT_EQ(host_->framesDrawn(), frames + 1);
    // Work on the run loop (a timer here) counts as a change too.
    bool fired = false;
    // A zero-delay timer runs during the turn and causes one more frame.
    auto timer = loop().after(0, [&] { fired = true; });
    turn();
    EXPECT_TRUE(fired);
    EXPECT_EQ(host_->framesDrawn(), frames + 2);
    // Closing the window ends the run.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    // runOnce returns false once SDL_QUIT is handled.
    EXPECT_FALSE(host_->runOnce(0));
}

// While something is drawn moving the window draws a frame on each display
// refresh, on the loop's clock; when it has stopped, and while nothing
// moves, it draws none and keeps no frame timer.
TEST_F(WindowHostTest, AMovingWindowDrawsEachRefreshAndAnIdleOneNothing) {
    turn();
    auto frames = host_->framesDrawn();
    // A second of idle time draws nothing, and the loop then has no pending work, so
    // secondsUntilNextWork is infinite.
    advance(1.0);
    turn();
    EXPECT_EQ(host_->framesDrawn(), frames);
    EXPECT_FALSE(host_->isAnimating());
    EXPECT_EQ(loop().secondsUntilNextWork(), std::numeric_limits<double>::infinity());

    // Starting a 0.25 s animated frame change makes the host animate at once, before any turn.
    kit::View::animate(0.25, [&] { button_->setFrame(kit::Rect(200, 100, 100, 44)); });
    EXPECT_TRUE(host_->isAnimating());
    // At 60 refreshes a second, 0.25 s gives 0.25 × 60 = 15 frames; the bounds below accept 14 or
    // 15.
    advance(0.25);
    // One frame per 1/60 s of the move (the clock steps to each refresh).
    EXPECT_GE(host_->framesDrawn() - frames, 14u);
    EXPECT_LE(host_->framesDrawn() - frames, 15u);
    // One more frame interval draws the final frame, after which the host stops animating.
    advance(kit::WindowHost::kFrameInterval);
    // The frame that shows the end was the last.
    auto moved = host_->framesDrawn();
    EXPECT_FALSE(host_->isAnimating());
    advance(1.0);
    turn();
    EXPECT_EQ(host_->framesDrawn(), moved);
    EXPECT_EQ(loop().secondsUntilNextWork(), std::numeric_limits<double>::infinity());
}

TEST_F(WindowHostTest, ADragFromTheLeftEdgeOrEscapeGoesBack) {
    // The root holds a scroll view from edge to edge: the edge still goes back.
    auto root = std::make_shared<kit::ViewController>();
    // The root's scroll view covers the whole 375 by 667 screen, including the left edge.
    root->view()->addSubview(kit::ScrollView::create(kit::Rect(0, 0, 375, 667)));
    auto navigation = kit::NavigationController::create(root);
    window_->setRootViewController(navigation);
    // Lets the navigation controller finish installing before anything is pushed.
    runUntilIdle();
    struct Case {
        const char* how;
        std::function<void()> input;
        bool popped;
    };
    // The edge drag starts 5 points from the left and travels 195 points. A press at x 100 is not
    // at the edge. Travelling 35 points from the edge is too short to go back.
    const Case cases[] = {
        {"edge drag", [] {
             mouse(SDL_MOUSEBUTTONDOWN, 5, 300);
             mouse(SDL_MOUSEMOTION, 120, 300);
             mouse(SDL_MOUSEBUTTONUP, 200, 300);
         }, true},
        {"drag away from the edge", [] {
             mouse(SDL_MOUSEBUTTONDOWN, 100, 300);
             mouse(SDL_MOUSEBUTTONUP, 300, 300);
         }, false},
        {"short edge drag", [] {
             mouse(SDL_MOUSEBUTTONDOWN, 5, 300);
             mouse(SDL_MOUSEBUTTONUP, 40, 300);
         }, false},
        {"escape", [] { key(SDLK_ESCAPE); }, true},
    };
    for (const Case& c : cases) {
        // Each case pushes a fresh controller holding a 2000-point scrollable table, without
        // animation; advance(1) lets it settle before the input.
        auto pushed = std::make_shared<kit::ViewController>();
        auto table = kit::ScrollView::create(kit::Rect(0, 0, 375, 667));
        table->setContentSize(kit::Size{375, 2000});
        pushed->view()->addSubview(table);
        navigation->pushViewController(pushed, false);
        advance(1);
        ASSERT_EQ(navigation->viewControllers().size(), 2u) << c.how;
        c.input();
        turn();
        advance(1);
        EXPECT_EQ(navigation->viewControllers().size(), c.popped ? 1u : 2u) << c.how;
        // A case that did not pop restores the one-controller stack for the next case.
        if (!c.popped) {
            navigation->popViewControllerAnimated(false);
            advance(1);
        }
    }
}

}  // namespace

TEST_F(WindowHostTest, ADragOverAPannableViewPansItInsteadOfScrolling) {
    // A map-like view inside the scroll view's area, with its own pan.
    auto pannable = kit::View::create(kit::Rect(0, 200, 375, 90));
    std::vector<std::pair<kit::GestureState, kit::Point>> steps;
    auto pan = kit::PanGestureRecognizer::create([&](kit::GestureRecognizer& g) {
        auto& p = static_cast<kit::PanGestureRecognizer&>(g);
        // Records the phase and the translation at each call.
        steps.emplace_back(p.phase(), p.translation());
    });
    pannable->addGestureRecognizer(pan);
    window_->rootViewController()->view()->addSubview(pannable);

    // Moves 30 right and 10 up, twice: from (100,250) to (160,230), a translation of (60,-20).
    mouse(SDL_MOUSEBUTTONDOWN, 100, 250);
    mouse(SDL_MOUSEMOTION, 130, 240);
    mouse(SDL_MOUSEMOTION, 160, 230);
    mouse(SDL_MOUSEBUTTONUP, 160, 230);
    turn();
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps.front().first, kit::GestureState::Began);
    EXPECT_EQ(steps.back().first, kit::GestureState::Ended);
    EXPECT_EQ(steps.back().second, (kit::Point{60, -20}));
    EXPECT_EQ(scroll_->contentOffset().y, 0) << "the scroll view is not dragged";
    EXPECT_EQ(taps_, 0);
}

TEST_F(WindowHostTest, MinimiseAndFocusMapToBackgroundAndForeground) {
    auto& app = kit::Application::shared();
    app.launch();
    int active = 0;
    auto observer = kit::NotificationCenter::defaultCenter().addObserver(
        kit::Application::didBecomeActiveNotification, [&](const kit::Notification&) { ++active; });
    auto windowEvent = [](Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        push(e);
    };
    // Losing focus together with minimising sends the app to the background.
    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    windowEvent(SDL_WINDOWEVENT_MINIMIZED);
    turn();
    EXPECT_EQ(app.applicationState(), kit::ApplicationState::Background);
    // Restoring and regaining focus make the app active again and post one didBecomeActive.
    windowEvent(SDL_WINDOWEVENT_RESTORED);
    windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    turn();
    EXPECT_EQ(app.applicationState(), kit::ApplicationState::Active);
    EXPECT_EQ(active, 1);
    // Losing focus alone also counts as background, and regaining it posts a second activation.
    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    turn();
    EXPECT_EQ(app.applicationState(), kit::ApplicationState::Background);
    windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    turn();
    EXPECT_EQ(active, 2);
}

TEST_F(WindowHostTest, AQuickSidewaysDragOverASwipeableViewIsASwipe) {
    // A row with both swipes inside the scroll view, as a table row would be.
    auto row = kit::View::create(kit::Rect(0, 20, 375, 60));
    std::vector<std::string> swipes;
    // One recognizer per direction, each recording its direction's name.
    for (unsigned direction : {kit::SwipeDirection::Left, kit::SwipeDirection::Right}) {
        auto g = kit::SwipeGestureRecognizer::create([&swipes, direction](kit::GestureRecognizer&) {
            swipes.push_back(direction == kit::SwipeDirection::Left ? "left" : "right");
        });
        g->setDirection(direction);
        row->addGestureRecognizer(g);
    }
    scroll_->addSubview(row);
    struct Case {
        const char* how;
        int fromX, toX, toY;
        double seconds;  // between press and release
        std::vector<std::string> swipes;
    };
    // "quick left" moves 100 points in 0.1 s and "too short" moves 20. "too slow" moves 150 points
    // over 0.8 s, and "mostly vertical" moves 50 points sideways and 70 down.
    const std::vector<Case> cases = {
        {"quick left", 300, 200, 350, 0.1, {"left"}},
        {"quick right", 100, 250, 345, 0.2, {"right"}},
        {"too short", 300, 280, 350, 0.1, {}},
        {"too slow", 300, 150, 350, 0.8, {}},
        {"mostly vertical", 300, 250, 420, 0.1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        swipes.clear();
        mouse(SDL_MOUSEBUTTONDOWN, c.fromX, 350);
        // The first half of the move is handled before the clock advances, so c.seconds passes
        // between press and release.
        mouse(SDL_MOUSEMOTION, (c.fromX + c.toX) / 2, (350 + c.toY) / 2);
        turn();
        advance(c.seconds);
        mouse(SDL_MOUSEBUTTONUP, c.toX, c.toY);
        turn();
        EXPECT_EQ(swipes, c.swipes);
        // Undoes any scrolling a case caused, so each case starts with the row in the same place.
        scroll_->setContentOffset(kit::Point{0, 0});
    }
    EXPECT_EQ(taps_, 0);
}

namespace {

TEST_F(WindowHostTest, CtrlQAndCtrlWCloseTheWindowAsItsCloseButtonDoes) {
    struct Case {
        const char* what;
        SDL_Keycode sym;
        Uint16 mod;
        bool closes;
    };
    const Case cases[] = {
        {"Ctrl+Q", SDLK_q, KMOD_LCTRL, true},
        {"Ctrl+W", SDLK_w, KMOD_RCTRL, true},
        {"q alone", SDLK_q, KMOD_NONE, false},
        {"Ctrl+E", SDLK_e, KMOD_LCTRL, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The old host is destroyed before a new one opens, so each case starts with a fresh host.
        host_.reset();  // one host at a time
        host_ = std::make_unique<kit::WindowHost>();
        std::string error;
        ASSERT_TRUE(host_->open(&error)) << error;
        key(c.sym, c.mod);
        // runOnce returns false exactly when the key closed the window: Ctrl on either side with Q
        // or W closes it, while a bare q or Ctrl+E does not.
        EXPECT_EQ(host_->runOnce(0), !c.closes);
        EXPECT_EQ(host_->isClosed(), c.closes);
    }
}

TEST_F(WindowHostTest, TheWheelDoubleClickAndZoomKeysReachAPinchableView) {
    // A map-like view with a pinch and a double tap.
    auto map = kit::View::create(kit::Rect(250, 100, 100, 100));
    std::vector<std::pair<kit::GestureState, double>> steps;
    std::vector<std::optional<kit::Point>> at;
    map->addGestureRecognizer(kit::PinchGestureRecognizer::create([&](kit::GestureRecognizer& g) {
        auto& pinch = static_cast<kit::PinchGestureRecognizer&>(g);
        steps.emplace_back(pinch.phase(), pinch.scale());
        at.push_back(pinch.location());
    }));
    std::vector<kit::Point> doubleTaps;
    auto doubleTap = kit::TapGestureRecognizer::create([&](kit::GestureRecognizer& g) {
        doubleTaps.push_back(static_cast<kit::TapGestureRecognizer&>(g).location());
    });
    doubleTap->setNumberOfTapsRequired(2);
    map->addGestureRecognizer(doubleTap);
    window_->rootViewController()->view()->addSubview(map);
    using State = kit::GestureState;

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    // The pointer at (300,130) is (50,30) in the map's points.
    wheel.wheel.mouseX = 300;
    wheel.wheel.mouseY = 130;
    // One notch up begins a pinch and changes it to scale 2.0, giving two calls.
    wheel.wheel.y = 1;
    wheel.wheel.preciseY = 1;
    push(wheel);
    turn();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].first, State::Began);
    EXPECT_EQ(steps[1], (std::pair<State, double>{State::Changed, 2.0}));
    EXPECT_EQ(at.back(), (kit::Point{50, 30})) << "about the pointer, in the view's points";
    // The zoom keys step the same pinch, about the view's centre.
    key(SDLK_PLUS);
    key(SDLK_KP_MINUS);
    key(SDLK_EQUALS);
    turn();
    // The three keys give three more Changed steps, ending at scale 4.0; key steps have no
    // pointer, so location() is empty.
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps.back(), (std::pair<State, double>{State::Changed, 4.0}));
    EXPECT_EQ(at.back(), std::nullopt);
    // After kStepSettle with no further step, the pinch ends in a sixth, Ended call.
    advance(kit::PinchGestureRecognizer::kStepSettle);
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps.back().first, State::Ended);

    // While a field takes typed text the keys are text, not zoom.
    click(100, 175);
    turn();
    // With the text field focused, the minus key is text and adds no pinch step.
    ASSERT_TRUE(host_->isTextInputActive());
    key(SDLK_MINUS);
    turn();
    EXPECT_EQ(steps.size(), 6u);

    // A double-click: a tap, then a double tap at the pointer.
    auto up = [](int clicks) {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = 270;
        e.button.y = 190;
        e.button.clicks = Uint8(clicks);
        push(e);
    };
    mouse(SDL_MOUSEBUTTONDOWN, 270, 190);
    up(1);
    mouse(SDL_MOUSEBUTTONDOWN, 270, 190);
    up(2);
    turn();
    // (270,190) in the window is (20,90) in the map.
    EXPECT_EQ(doubleTaps, (std::vector<kit::Point>{{20, 90}}));
    EXPECT_EQ(taps_, 0);
    // Elsewhere a double-click is two taps.
    click(70, 122);
    // On the button, where no double tap is recognised, a double-click counts as two taps.
    SDL_Event second{};
    second.type = SDL_MOUSEBUTTONDOWN;
    second.button.button = SDL_BUTTON_LEFT;
    second.button.x = 70;
    second.button.y = 122;
    push(second);
    second.type = SDL_MOUSEBUTTONUP;
    second.button.clicks = 2;
    push(second);
    turn();
    EXPECT_EQ(taps_, 2);
    EXPECT_EQ(doubleTaps.size(), 1u);
}

}  // namespace
