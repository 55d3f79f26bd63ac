#pragma once
// Shows the application's key window on the desktop in an SDL window of the
// device's size (times a zoom), with the mouse as the finger and the
// keyboard (through the platform's input method, so Chinese can be typed)
// for the focused text field or search bar (see InputRouter); Ctrl+Q and
// Ctrl+W close the window as its close button does. Minimising
// the window or its losing the focus sends the application to the
// background; restoring or focusing it brings it back (Application).
//
// The host drives the main run loop: each turn it handles the desktop's
// events, runs the run loop's ready work and due timers, and draws a frame
// when anything may have changed (a view-tree change, an event, run-loop
// work). Between turns it sleeps in the desktop's event wait until an
// event comes, work is posted from another thread (the loop's wake
// handler pushes an event) or the next timer is due: an idle window costs
// no CPU and draws nothing.
//
// While anything is drawn moving (Animator: animations, transitions) the
// host draws a frame on each display refresh (kFrameInterval), from a
// timer on the loop's clock, so tests step the frames with a ManualClock;
// the timer stops after the frame that shows the end of the motion.
// Main thread only; one host at a time.

#include <cstdint>
#include <memory>
#include <functional>
#include <string>

#include "kit/display/InputRouter.h"
#include "kit/foundation/Cancellable.h"

union SDL_Event;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace kit {

struct SdlLibrary;

class WindowHost {
public:
    struct Options {
        double zoom = 1.0;  // desktop pixels per device point
        std::string title = "placetag";
        // Called once, on the main thread, when the first frame is shown.
        std::function<void()> afterFirstFrame;
    };
    // Longest wait for a desktop event between two turns, in seconds, when
    // nothing else wakes the host first.
    static constexpr double kTurnWait = 1.0;
    // The display's refresh interval (60 Hz): the frame timer's period
    // while something moves.
    static constexpr double kFrameInterval = 1.0 / 60.0;

    explicit WindowHost(Options options);
    WindowHost();
    ~WindowHost();
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // Opens the desktop window (loading SDL2 the first time); false with a
    // message when there is no display or no SDL2.
    bool open(std::string* error = nullptr);
    bool isOpen() const { return window_ != nullptr; }
    // One turn (waiting at most waitSeconds for the first event); false once
    // the desktop window was closed.
    bool runOnce(double waitSeconds = kTurnWait);
    // Turns until the desktop window is closed.
    void run();
    // Asks the open window to close as its close button would; any thread.
    // False when no window is open.
    bool postQuit();

    // Handles one desktop event (runOnce calls it for each event).
    void handleEvent(const SDL_Event& event);
    // Draws a frame now when something changed since the last one.
    void drawIfNeeded();

    bool isClosed() const { return closed_; }
    std::uint64_t framesDrawn() const { return frames_; }
    // The frame timer runs (something is drawn moving).
    bool isAnimating() const { return frameTimer_.isPending(); }
    bool isTextInputActive() const { return textInput_; }
    InputRouter& input() { return input_; }

private:
    Point toPoints(double x, double y) const;
    void updateTextInput();
    bool needsFrame() const;
    void draw();
    void startFrames();
    void frameTick();

    Options options_;
    InputRouter input_;
    const SdlLibrary* sdl_ = nullptr;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    bool ownsVideo_ = false;
    bool closed_ = false;
    bool dirty_ = true;
    bool textInput_ = false;
    std::uint64_t frames_ = 0;
    std::uint64_t ticks_ = 0;
    Cancellable motionObserver_;
    Cancellable frameTimer_;
    std::uint64_t drawnChangeCount_ = 0;
    const void* drawnWindow_ = nullptr;
};

}  // namespace kit
