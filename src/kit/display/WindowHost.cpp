/*
 * Shows the key window in an SDL window and drives the main run loop from desktop events. open()
 * loads SDL2, makes the window and a renderer, and installs a wake handler that pushes a user
 * event. runOnce() waits for events, passes each to handleEvent (which sends pointer and keys to
 * the InputRouter and marks the frame dirty), runs the loop's ready work and draws when
 * needsFrame() says so. An Animator motion observer starts a frame timer that draws on each tick
 * and cancels itself once nothing moves.
 */
#include "kit/display/WindowHost.h"

#include <algorithm>
#include <cmath>

#include "kit/display/SdlLibrary.h"
#include "kit/foundation/RunLoop.h"
#include "kit/render/Renderer.h"
#include "kit/ui/Animator.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace kit {

// The negated test also catches NaN, so a zoom of zero, below zero or NaN becomes 1 and toPoints
// never divides by it. A motion already running when the host is made starts the frames at once.
WindowHost::WindowHost(Options options) : options_(std::move(options)) {
    if (!(options_.zoom > 0)) options_.zoom = 1.0;
    auto animator = Animator::shared();
    motionObserver_ = animator->observeMotion([this] { startFrames(); });
    if (animator->isMoving()) startFrames();
}

WindowHost::WindowHost() : WindowHost(Options{}) {}

// Nothing was loaded or made unless open() set sdl_. The wake handler is removed first because it
// calls into SDL, then objects go in reverse creation order, and video is quit only if open()
// started it.
WindowHost::~WindowHost() {
    if (!sdl_) return;
    RunLoop::main().setWakeHandler(nullptr);
    if (texture_) sdl_->SDL_DestroyTexture(texture_);
    if (renderer_) sdl_->SDL_DestroyRenderer(renderer_);
    if (window_) sdl_->SDL_DestroyWindow(window_);
    if (ownsVideo_) sdl_->SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool WindowHost::open(std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + sdl_->SDL_GetError();
        return false;
    };
    if (window_) return true;
    if (!sdl_) {
        std::string why;
        sdl_ = SdlLibrary::get(&why);
        if (!sdl_) {
            if (error) *error = "cannot open a window: " + why;
            return false;
        }
    }
    sdl_->SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    if (sdl_->SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("cannot open the display");
    ownsVideo_ = true;
    // Without a display SDL falls back to drawing nowhere; only take that
    // when asked for by name (SDL_VIDEODRIVER=dummy, as the tests do).
    std::string driver = sdl_->SDL_GetCurrentVideoDriver() ? sdl_->SDL_GetCurrentVideoDriver() : "";
    const char* requested = sdl_->SDL_getenv("SDL_VIDEODRIVER");
    // Example: driver "dummy" with SDL_VIDEODRIVER unset or empty fails here; the same driver with
    // SDL_VIDEODRIVER=dummy goes on.
    if ((driver == "offscreen" || driver == "dummy") && !(requested && *requested)) {
        if (error) *error = "no display to open a window on (DISPLAY / WAYLAND_DISPLAY not set)";
        return false;
    }
    // Device points times the zoom, rounded half away from zero: a 375 by 667 point screen at zoom
    // 1.5 gives a 563 by 1001 pixel window.
    Size size = Screen::main().bounds().size;
    int w = static_cast<int>(std::lround(size.width * options_.zoom));
    int h = static_cast<int>(std::lround(size.height * options_.zoom));
    window_ = sdl_->SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               w, h, SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) return fail("cannot open a window");
    renderer_ = sdl_->SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = sdl_->SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return fail("cannot draw into the window");
    // Typed text is only taken while a text field is focused.
    sdl_->SDL_StopTextInput();
    textInput_ = false;
    dirty_ = true;
    // Work posted from another thread ends the wait for desktop events.
    const SdlLibrary* sdl = sdl_;
    RunLoop::main().setWakeHandler([sdl] {
        SDL_Event wake{};
        wake.type = SDL_USEREVENT;
        sdl->SDL_PushEvent(&wake);
    });
    return true;
}

Point WindowHost::toPoints(double x, double y) const {
    return Point{x / options_.zoom, y / options_.zoom};
}

void WindowHost::handleEvent(const SDL_Event& event) {
    // The loop's wake-up changes nothing by itself.
    if (event.type == SDL_USEREVENT) return;
    dirty_ = true;
    switch (event.type) {
        case SDL_QUIT:
            closed_ = true;
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE: closed_ = true; break;
                // The desktop's minimise and focus stand for the phone's
                // background and foreground.
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_FOCUS_LOST: Application::shared().enterBackground(); break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_FOCUS_GAINED: Application::shared().enterForeground(); break;
                default: break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT)
                input_.pointerDown(toPoints(event.button.x, event.button.y));
            break;
        case SDL_MOUSEMOTION:
            if (event.motion.state & SDL_BUTTON_LMASK)
                input_.pointerMoved(toPoints(event.motion.x, event.motion.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT)
                input_.pointerUp(toPoints(event.button.x, event.button.y), event.button.clicks);
            break;
        case SDL_MOUSEWHEEL: {
            // A flipped (natural) wheel reports reversed steps; multiplying by -1 gives the router
            // one sign for one finger direction, and the precise values keep fractional touchpad
            // steps.
            double flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            input_.wheel(toPoints(event.wheel.mouseX, event.wheel.mouseY),
                         flip * event.wheel.preciseX, flip * event.wheel.preciseY);
            break;
        }
        case SDL_TEXTINPUT:
            input_.text(event.text.text);
            break;
        case SDL_KEYDOWN:
            // Ctrl+Q and Ctrl+W close the window as its close button does.
            if ((event.key.keysym.mod & KMOD_CTRL) &&
                (event.key.keysym.sym == SDLK_q || event.key.keysym.sym == SDLK_w)) {
                closed_ = true;
                break;
            }
            switch (event.key.keysym.sym) {
                case SDLK_BACKSPACE: input_.backspace(); break;
                case SDLK_RETURN:
                case SDLK_KP_ENTER: input_.enter(); break;
                case SDLK_ESCAPE: input_.escape(); break;
                // The zoom keys, unless a field takes them as typed text.
                case SDLK_PLUS:
                case SDLK_EQUALS:
                case SDLK_KP_PLUS:
                    // While a field takes text, these characters arrive through SDL_TEXTINPUT
                    // instead, so they are not also taken as zoom.
                    if (!textInput_) input_.zoomKey(true);
                    break;
                case SDLK_MINUS:
                case SDLK_KP_MINUS:
                    if (!textInput_) input_.zoomKey(false);
                    break;
                default: break;
            }
            break;
        default:
            // The input method's composition (SDL_TEXTEDITING) is shown by
            // the input method itself; the field gets the composed text.
            break;
    }
    updateTextInput();
}

// Without SDL only the flag follows the router. With SDL the candidate window follows the field on
// every call while wanted, its point rect scaled and truncated to pixels (a field at 10, 20 sized
// 100 by 30 at zoom 2 gives 20, 40, 200, 60), and SDL's text input is started or stopped only when
// the wish changes.
void WindowHost::updateTextInput() {
    bool wanted = input_.wantsTextInput();
    if (!sdl_) {
        textInput_ = wanted;
        return;
    }
    if (wanted) {
        if (auto rect = input_.textInputRect()) {
            SDL_Rect r{static_cast<int>(rect->x() * options_.zoom), static_cast<int>(rect->y() * options_.zoom),
                       static_cast<int>(rect->width() * options_.zoom),
                       static_cast<int>(rect->height() * options_.zoom)};
            sdl_->SDL_SetTextInputRect(&r);
        }
    }
    if (wanted == textInput_) return;
    textInput_ = wanted;
    if (wanted) sdl_->SDL_StartTextInput();
    else sdl_->SDL_StopTextInput();
}

bool WindowHost::runOnce(double waitSeconds) {
    SDL_Event event;
    auto& loop = RunLoop::main();
    // Until the next timer (a frame while something moves) or posted work;
    // not at all while a frame is owed.
    double wait = needsFrame() ? 0 : std::min(waitSeconds, loop.secondsUntilNextWork());
    // Rounded up to whole milliseconds so the wait does not end just before a due timer (0.0101 s
    // waits 11 ms); a negative wait becomes 0.
    int waitMs = std::max(0, static_cast<int>(std::ceil(wait * 1000)));
    // Only the first event is waited for; the rest already queued are drained without waiting, so
    // a burst of motion is handled before one draw. Without SDL the turn only runs loop work.
    if (sdl_ && sdl_->SDL_WaitEventTimeout(&event, waitMs)) {
        handleEvent(event);
        while (sdl_->SDL_PollEvent(&event)) handleEvent(event);
    }
    // The frame timer draws its own frames; other work may have changed
    // what is shown.
    std::uint64_t ticks = ticks_;
    // Frame ticks run inside runUntilIdle and raise ticks_; only work beyond them marks the frame
    // dirty. Example: 3 items ran, 1 a frame tick: 3 > 1, a frame is owed; only the frame tick
    // ran: 1 > 1 fails, and the frame it drew is not drawn again.
    if (loop.runUntilIdle() > static_cast<int>(ticks_ - ticks)) dirty_ = true;
    updateTextInput();
    drawIfNeeded();
    return !closed_;
}

void WindowHost::startFrames() {
    if (frameTimer_.isPending()) return;
    frameTimer_ = RunLoop::main().every(kFrameInterval, [this] { frameTick(); });
}

void WindowHost::frameTick() {
    ++ticks_;
    if (renderer_) draw();
    // The frame that showed the end of every motion was the last.
    if (!Animator::shared()->isMoving()) frameTimer_.cancel();
}

// SDL_PushEvent returns 1 only when the event was queued, so any other result gives false.
bool WindowHost::postQuit() {
    if (!sdl_) return false;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    return sdl_->SDL_PushEvent(&quit) == 1;
}

void WindowHost::run() {
    while (runOnce(kTurnWait)) {
    }
}

// Owed when an event or loop work set dirty_, the key window's change count differs from the one
// drawn, or another window became key; with no key window only dirty_ counts.
bool WindowHost::needsFrame() const {
    if (!renderer_) return false;
    if (dirty_) return true;
    auto window = Application::shared().keyWindow();
    return window && (window->changeCount() != drawnChangeCount_ || window.get() != drawnWindow_);
}

void WindowHost::drawIfNeeded() {
    if (needsFrame()) draw();
}

void WindowHost::draw() {
    // Cleared before drawing, so anything that marks the host dirty during this frame is drawn
    // again on the next turn.
    dirty_ = false;
    auto window = Application::shared().keyWindow();
    int outW = 0, outH = 0;
    sdl_->SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    sdl_->SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    sdl_->SDL_RenderClear(renderer_);
    if (window) {
        window->prepareForDisplay();
        Size size = window->bounds().size;
        // Maps window points to output pixels: a 375-point-wide window on 750 output pixels
        // renders at scale 2; a zero-width window falls back to the zoom.
        double scale = size.width > 0 ? outW / size.width : options_.zoom;
        SurfacePtr surface = Renderer::renderWindowSurface(*window, scale);
        drawnChangeCount_ = window->changeCount();
        drawnWindow_ = window.get();
        if (surface && cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS) {
            cairo_surface_flush(surface.get());
            int w = cairo_image_surface_get_width(surface.get());
            int h = cairo_image_surface_get_height(surface.get());
            // The streaming texture is remade only when the surface's size differs from the
            // texture's.
            if (!texture_ || w != textureWidth_ || h != textureHeight_) {
                if (texture_) sdl_->SDL_DestroyTexture(texture_);
                texture_ = sdl_->SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STREAMING, w, h);
                textureWidth_ = w;
                textureHeight_ = h;
            }
            if (texture_) {
                sdl_->SDL_UpdateTexture(texture_, nullptr, cairo_image_surface_get_data(surface.get()),
                                  cairo_image_surface_get_stride(surface.get()));
                sdl_->SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
            }
        }
    } else {
        // With no key window the screen stays black, and a window that becomes key later differs
        // from the null drawnWindow_, so it is drawn at once.
        drawnWindow_ = nullptr;
    }
    sdl_->SDL_RenderPresent(renderer_);
    if (++frames_ == 1 && options_.afterFirstFrame) options_.afterFirstFrame();
}

}  // namespace kit
