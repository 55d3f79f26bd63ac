#pragma once
// The application object: its delegate, windows and key window, the status
// bar, opening URLs, remote-notification registration, and the alerts on
// screen.
//
// Opening URLs: canOpenURL() answers yes for the schemes the device has
// apps for: "http", "https", the Settings page (openSettingsURLString) and
// the schemes listed in the setting "device.installedSchemes" (names without
// "://", e.g. ["iosamap", "baidumap"]). openURL() records every URL it opens
// (openedURLs()). Only with the setting "device.openURLsOnHost" (off by
// default, and in tests) does it also hand the URL to the desktop
// (HostURLOpener: xdg-open, never a shell), and then only http, https, geo
// and the installed schemes, and the Settings page as the settings file
// (a file URL of Settings::filePath(), when that file exists).
//
// Directions handed to the maps app (MapItem::openMapsWithItems) are
// recorded as they are given (mapsHandOffs()), with the URL they became;
// that URL goes to the desktop under the same setting and rules.
//
// Remote notifications: registerForRemoteNotifications() asks the device;
// its answer reaches the delegate later on the run loop (token or error).
//
// Life cycle: launch() makes the application active; the host reports
// enterBackground() (the desktop window minimised or losing the focus) and
// enterForeground() (restored or focused again). Each change tells the
// delegate and then posts the matching notification on the default centre
// with the application as its object: didBecomeActiveNotification after
// launching and on every return to the foreground. A report that does not
// change the state (background twice, foreground while active) does nothing.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/device/Device.h"
#include "kit/foundation/Value.h"

namespace kit {

class AlertView;
class Application;
class Window;

enum class StatusBarStyle { Default = 0, LightContent = 1 };
enum class StatusBarAnimation { None = 0, Fade = 1, Slide = 2 };

namespace UserNotificationType {
constexpr unsigned None = 0;
constexpr unsigned Badge = 1 << 0;
constexpr unsigned Sound = 1 << 1;
constexpr unsigned Alert = 1 << 2;
}  // namespace UserNotificationType

struct UserNotificationSettings {
    unsigned types = UserNotificationType::None;
    bool operator==(const UserNotificationSettings&) const = default;
};

// The application delegate; every method is optional.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunching(Application& /*app*/, const Dictionary& /*options*/) {
        return true;
    }
    virtual void willResignActive(Application&) {}
    virtual void didEnterBackground(Application&) {}
    virtual void willEnterForeground(Application&) {}
    virtual void didBecomeActive(Application&) {}
    virtual void willTerminate(Application&) {}
    virtual void didRegisterUserNotificationSettings(Application&, const UserNotificationSettings&) {}
    // token is nullptr when the system hands over no data.
    virtual void didRegisterForRemoteNotifications(Application&, const Data* /*token*/) {}
    virtual void didFailToRegisterForRemoteNotifications(Application&, const std::string& /*error*/) {}
};

// One hand-off of directions to the maps app: the stops in order (start
// first), the launch options and the URL that stands for them on Linux.
struct MapsHandOff {
    struct Stop {
        double latitude = 0;
        double longitude = 0;
        std::optional<std::string> name;
        bool operator==(const Stop&) const = default;
    };
    std::vector<Stop> items;
    std::optional<std::string> directionsMode;  // "driving", "walking", ...
    std::optional<bool> showsTraffic;
    std::string url;
};
enum class ApplicationState { NotRunning = 0, Active = 1, Background = 2 };

class Application {
public:
    static constexpr const char* openSettingsURLString = "app-settings:";
    static constexpr const char* didBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
    static constexpr const char* willResignActiveNotification = "UIApplicationWillResignActiveNotification";
    static constexpr const char* didEnterBackgroundNotification =
        "UIApplicationDidEnterBackgroundNotification";
    static constexpr const char* willEnterForegroundNotification =
        "UIApplicationWillEnterForegroundNotification";

    // Made on first use (a SharedInstance).
    static Application& shared();

    const std::shared_ptr<ApplicationDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    // Launch: didFinishLaunching, then didBecomeActive. Answers the first.
    bool launch(const Dictionary& options = Dictionary());
    // State changes the host reports (see the top of this file).
    void enterBackground();
    void enterForeground();
    void terminate();
    ApplicationState applicationState() const { return state_; }

    // Visible windows, in the order they were shown.
    std::vector<std::shared_ptr<Window>> windows() const;
    std::shared_ptr<Window> keyWindow() const;

    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle style, bool animated = false);
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden, StatusBarAnimation animation = StatusBarAnimation::None);
    bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
    void setNetworkActivityIndicatorVisible(bool on) { networkActivity_ = on; }
    long applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(long n) { badge_ = n; }

    bool canOpenURL(const std::string& url) const;
    // Answers whether it was opened; only openable URLs are opened.
    bool openURL(const std::string& url);
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    // Records a hand-off to the maps app and opens its URL on the host when
    // that is switched on. Answers true (the maps app is always there).
    bool openMaps(MapsHandOff handOff);
    const std::vector<MapsHandOff>& mapsHandOffs() const { return mapsHandOffs_; }
    // Whether the URL would be handed to the desktop (setting and scheme).
    static bool opensOnHost(const std::string& url);
    // What the desktop would be handed for the URL; nullopt when nothing.
    static std::optional<std::string> hostURL(const std::string& url);

    void registerUserNotificationSettings(UserNotificationSettings settings);
    std::optional<UserNotificationSettings> currentUserNotificationSettings() const {
        return notificationSettings_;
    }
    // The older registration with a type mask; registers like
    // registerForRemoteNotifications() and records the mask.
    void registerForRemoteNotificationTypes(unsigned types);
    std::optional<unsigned> registeredNotificationTypes() const { return legacyTypes_; }
    void registerForRemoteNotifications();
    bool isRegisteredForRemoteNotifications() const { return registeredRemote_; }
    int remoteNotificationRequestCount() const { return remoteRequests_; }
    // Replaces how registration reaches the device (default: Device::current()).
    // Answers the pending registration's handle, which the application keeps.
    using Registrar = std::function<Cancellable(Device::RegistrationHandler)>;
    void setRemoteNotificationRegistrar(Registrar registrar) { registrar_ = std::move(registrar); }

    // The alerts on screen, oldest first.
    const std::vector<std::shared_ptr<AlertView>>& visibleAlerts() const { return alerts_; }

    // Kit-internal bookkeeping.
    void windowDidShow(const std::shared_ptr<Window>& window);
    void windowDidHide(const std::shared_ptr<Window>& window);
    void setKeyWindow(const std::shared_ptr<Window>& window);
    void alertDidShow(const std::shared_ptr<AlertView>& alert);
    void alertDidHide(const AlertView* alert);

private:
    void post(const char* name);

    std::shared_ptr<ApplicationDelegate> delegate_;
    ApplicationState state_ = ApplicationState::NotRunning;
    std::vector<std::weak_ptr<Window>> windows_;
    std::weak_ptr<Window> keyWindow_;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    bool statusBarHidden_ = false;
    bool networkActivity_ = false;
    long badge_ = 0;
    std::vector<std::string> openedURLs_;
    std::vector<MapsHandOff> mapsHandOffs_;
    std::optional<UserNotificationSettings> notificationSettings_;
    std::optional<unsigned> legacyTypes_;
    bool registeredRemote_ = false;
    int remoteRequests_ = 0;
    Registrar registrar_;
    std::vector<std::shared_ptr<AlertView>> alerts_;
    // Answers on their way (settings, registrations): they end with this
    // application.
    Cancellables pending_;
};

}  // namespace kit
