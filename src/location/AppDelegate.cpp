#include "location/AppDelegate.h"

#include "kit/device/Device.h"
#include "kit/foundation/Format.h"
#include "location/Location.h"
#include "location/PXHomeViewController.h"
#include "shell/QVSystemInfo.h"

// Launch order: notification registration first, then the window and the welcome overlay, then the
// map services are taken, and the status bar is restyled last.
bool AppDelegate::didFinishLaunching(kit::Application& app, const kit::Dictionary&) {
    setNotificationSettingsWith(app);
    setUpWindow();
    showWelcomeImage();
    services_ = kit::MapServices::sharedServices();
    app.setStatusBarStyle(kit::StatusBarStyle::LightContent, false);
    return true;
}

void AppDelegate::didRegisterForRemoteNotifications(kit::Application&, const kit::Data* token) {
    setApplicationDeviceToken(token);
}

void AppDelegate::setNotificationSettingsWith(kit::Application& app) {
    // The version is parsed as a number, so "10.3" reads as 10.3 and is correctly not below 8;
    // "7.1" takes the older path.
    const float version = kit::fmt::parseFloat(kit::Device::current().systemVersion());
    if (version < 8) {
        app.registerForRemoteNotificationTypes(kNotificationTypes);
        return;
    }
    app.registerUserNotificationSettings(kit::UserNotificationSettings{kNotificationTypes});
    app.registerForRemoteNotifications();
}

void AppDelegate::setApplicationDeviceToken(const kit::Data* token) {
    // A nullopt text means no token could be read, and then nothing is stored or uploaded.
    std::optional<std::string> text = QVSystemInfo::pushTokenText(token);
    if (!text) return;
    auto info = QVSystemInfo::getInstance();
    info->setPushToken(text);
    info->upLoadDevInfo();
}

void AppDelegate::getUserLocation() {
    auto location = Location::shareInstance();
    // The address callback ignores both its arguments; only openLocation's side effects remain.
    location->setGetAddress([](const std::optional<kit::Dictionary>&, const std::optional<std::string>&) {});
    location->openLocation();
}

std::shared_ptr<kit::ViewController> AppDelegate::rootViewController() {
    return std::make_shared<PXHomeViewController>();
}
