#pragma once
// The application delegate: on launch it registers for remote notifications,
// builds the one window with a navigation controller whose root is the home
// screen (PXHomeViewController), shows the welcome overlay, takes the map
// kit's shared services (kept in services() for the life of the process, so
// the maps' tile store outlives each map) and sets the status bar to light
// content. The push token the system then delivers is
// stored as text and uploaded with the device information (QVSystemInfo).
// Background, foreground and termination events do nothing.
//
// It lives here rather than in the shell because its root screen belongs to
// this layer; the shell's part of the start-up (window, welcome overlay) is
// inherited from ShellAppDelegate.
//
// Main thread only.

#include <memory>

#include "kit/foundation/Value.h"
#include "kit/maps/MapServices.h"
#include "kit/ui/Application.h"
#include "shell/ShellAppDelegate.h"

class AppDelegate : public ShellAppDelegate {
public:
    // Notification type mask of the registration: badge, sound and alert.
    static constexpr unsigned kNotificationTypes = kit::UserNotificationType::Badge |
                                                   kit::UserNotificationType::Sound |
                                                   kit::UserNotificationType::Alert;

    // Registration, window, welcome overlay, map services, light status
    // bar; answers true.
    bool didFinishLaunching(kit::Application& app, const kit::Dictionary& options) override;
    void didRegisterForRemoteNotifications(kit::Application& app, const kit::Data* token) override;
    // A failed registration is ignored: no message, no retry.
    void didFailToRegisterForRemoteNotifications(kit::Application&, const std::string&) override {}

    // Below system version 8 the older registration with the type mask;
    // from 8 on, notification settings with the mask and at once the
    // registration for remote notifications.
    void setNotificationSettingsWith(kit::Application& app);
    // Stores the token's text (its bytes as lower-case hexadecimal) and
    // uploads the device information; a missing or empty token does nothing.
    void setApplicationDeviceToken(const kit::Data* token);
    // Asks the home-screen position service for an address and ignores the
    // answer; nothing calls it.
    void getUserLocation();

    // The map kit's shared services, taken at launch (nullptr before).
    const std::shared_ptr<kit::MapServices>& services() const { return services_; }

protected:
    std::shared_ptr<kit::ViewController> rootViewController() override;

private:
    std::shared_ptr<kit::MapServices> services_;
};
