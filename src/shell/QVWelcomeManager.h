#pragma once
// The welcome overlay shown once at start-up: one of the pictures "welcome0",
// "welcome1" and "welcome2" of the resources, chosen at random, over the
// whole of the application delegate's window, hidden on a timer and faded
// out. Also the user-defaults accessors and helpers of the scheduled welcome
// pictures, which nothing calls.
//
// Timing (all on the main run loop's clock):
//   show            status bar hidden (only with a picture); the launch
//                   screen covers the window
//   show + 0.5 s    the launch screen goes and the overlay goes onto the
//                   window (the launch pause; see showWelcomeView)
//   + 2.2 s         status bar shown, "QVWelcomeDidHiddenNotification"
//                   posted, the overlay fades for 0.3 s and is removed
// A second showWelcomeView removes the first overlay at once and cancels its
// timers, so each overlay hides on its own timer.
//
// One shared instance, made on first use. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Cancellable.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Value.h"

namespace kit {
class Image;
class View;
class Window;
}  // namespace kit
class QVWelcomeModel;

class QVWelcomeManager : public std::enable_shared_from_this<QVWelcomeManager> {
public:
    static constexpr const char* kDidHiddenNotification = "QVWelcomeDidHiddenNotification";
    static constexpr const char* kIsShowWelcomeKey = "SYSTEM_IS_SHOW_WELCOME";
    static constexpr const char* kWelcomeVersionKey = "SYSTEM_WELCOME_VERSION";
    static constexpr const char* kWelcomeUUIDKey = "SYSTEM_WELCOME_IMAGE_UUID";
    static constexpr const char* kWelcomeUpdateTimeKey = "SYSTEM_WELCOME_UPDATE_TIME";
    static constexpr double kPauseSeconds = 0.5;
    static constexpr double kShowSeconds = 2.2;
    static constexpr double kFadeSeconds = 0.3;

    static std::shared_ptr<QVWelcomeManager> shareInstance();

    QVWelcomeManager() = default;
    ~QVWelcomeManager();
    QVWelcomeManager(const QVWelcomeManager&) = delete;
    QVWelcomeManager& operator=(const QVWelcomeManager&) = delete;

    // Does nothing.
    void getWelcomeImageUrl();
    // Makes an image view and the MD5 digest text of the address and drops
    // both (the download itself was never built).
    static void downloadWelcomeImage(const std::optional<std::string>& url);
    // One of the three welcome pictures at random; nullptr when missing.
    static std::shared_ptr<kit::Image> getWelcomeImage();
    // The picture name a random number picks: "welcome" and random % 3.
    static std::string welcomeImageName(std::uint32_t random);
    // The weights of the valid records added up to and including position
    // index; 0 for an empty list or a position outside it.
    static long getIndexNum(long index);
    static long cumulativeWeight(const std::vector<std::shared_ptr<QVWelcomeModel>>& records,
                                 long index);

    // User defaults (each setter synchronizes at once).
    static bool isShowWelcome();
    static void setWelcomeVersion(long version);
    static long getWelcomeVersion();
    // nullopt removes the key.
    static void setWelcomeUUID(const std::optional<kit::Value>& uuid);
    static std::optional<kit::Value> getWelcomeUUID();
    static std::optional<kit::Value> getWelcomeUpdateTime();
    static void setWelcomeUpdateTime(const std::optional<kit::Value>& time);

    // Shows the overlay with the picture (nullptr: an empty overlay that
    // still swallows touches; the status bar is then left alone).
    //
    // The launch pauses 0.5 s before the overlay goes onto the window. The
    // run loop is not blocked for it: the rest of the overlay is put up by a
    // timer of 0.5 s on the run loop's clock, so the pause costs the same
    // time while posted work and network replies go on. As long as the
    // launch would still be held, the window shows nothing but the launch
    // screen (launchView), which takes every touch: the screens below are
    // neither seen nor reached before the overlay covers them.
    void showWelcomeView(std::shared_ptr<kit::Image> image);
    // Shows the status bar, posts the notification and fades the overlay
    // out; nothing when there has been no overlay.
    void hiddenWelcomeView();

    // The latest overlay; kept after it has left the window.
    const std::shared_ptr<kit::View>& welcomeView() const { return welcomeView_; }
    void setWelcomeView(std::shared_ptr<kit::View> view) { welcomeView_ = std::move(view); }
    // True from showWelcomeView until its overlay is on the window.
    bool isPausing() const;
    // The launch screen on the window during the pause (nullptr otherwise):
    // a plain white view of the screen's size, topmost on the window.
    const std::shared_ptr<kit::View>& launchView() const { return launchView_; }

private:
    void putUp(const std::shared_ptr<kit::Image>& image);
    void cancelTimers();
    void removeLaunchView();
    static std::shared_ptr<kit::Window> delegateWindow();

    std::shared_ptr<kit::View> welcomeView_;
    std::shared_ptr<kit::View> launchView_;
    kit::Cancellable pauseTimer_;  // the launch pause
    kit::Cancellable hideTimer_;   // the overlay's own hide
};
