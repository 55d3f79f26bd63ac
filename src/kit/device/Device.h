#pragma once
// The simulated phone: the device's own facts, read from the settings file
// the way a simulator reads its device settings.
//
// Settings keys (all under "device."; every key is optional):
//   systemVersion            text   "9.3"          the system version text
//   systemName               text   "iPhone OS"    the operating system's name
//   model                    text   "iPhone"       the model kind
//   localizedModel           text   "iPhone"       the localized model kind
//   name                     text   "iPhone"       the device name its owner chose
//   machine                  text   "iPhone7,2"    the hardware model identifier
//   languages                list   ["en"]         preferred languages, first is
//                                                  the user's choice; seeded into
//                                                  the user defaults as
//                                                  "AppleLanguages" (["zh-Hans"]
//                                                  selects the AMap road)
//   network                  text   "wifi"         "wifi", "wwan" or "none": the
//                                                  network at start (NetworkStatus)
//   statusBar.dataNetworkType number or list of numbers, or null
//                                                  the data-network item views of
//                                                  the status bar, in order (codes
//                                                  0 none, 1 2G, 2 3G, 3 4G, 4 LTE
//                                                  placeholder, 5 Wi-Fi); null or
//                                                  [] = no item view; absent =
//                                                  one item following the network
//                                                  (wifi 5, wwan 3, none 0)
//   locationServicesEnabled  bool   true
//   locationAuthorization    text   "notDetermined"  one of "notDetermined",
//                                                  "restricted", "denied",
//                                                  "authorizedAlways",
//                                                  "authorizedWhenInUse"
//   locationPromptAnswer     text   "allow"        what the simulated user answers
//                                                  to the permission prompt:
//                                                  "allow" or "deny"
//   photoAuthorization       text   "authorized"   "notDetermined", "restricted",
//                                                  "denied" or "authorized"
//   photoPromptAnswer        text   "allow"        as for location
//   cameraAvailable          bool   true
//   cameraAuthorization      text   "authorized"   as photoAuthorization
//   vendorIdentifier         text   generated      UUID text; generated once per
//   advertisingIdentifier    text   generated      installation and kept in the
//                                                  application home when not set
//   pushToken                text   generated      64 hexadecimal digits (32 bytes);
//                                                  generated once and kept likewise
//   remoteNotifications      bool   true           false: registration fails
//   position                 object {"mode":"fixed",...}  the position source; see
//                                                  PositionSource.h
//   installedSchemes         list   []             URL schemes of installed outside
//                                                  apps (Application.h)
//   openURLsOnHost           bool   false          opened URLs also go to the
//                                                  desktop's xdg-open (Application.h)
//
// All operations run on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Cancellable.h"
#include "kit/foundation/ObserverList.h"
#include "kit/foundation/Value.h"

namespace kit {

enum class AuthorizationStatus {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    // Photos and camera answer Authorized; location answers Always or WhenInUse.
    Authorized = 3,
    AuthorizedAlways = 3,
    AuthorizedWhenInUse = 4,
};

class Device {
public:
    // The simulated device of this process, made from Settings::shared() and
    // AppHome::shared() on first use (a SharedInstance).
    static Device& current();

    // Reads the settings now; the identifiers are loaded from (or generated
    // into) identityFile, "" meaning the default file in the application home.
    explicit Device(std::string identityFile = "");

    std::string systemVersion() const;
    std::string systemName() const;
    std::string model() const;
    std::string localizedModel() const;
    std::string name() const;
    std::string machine() const;
    std::vector<std::string> preferredLanguages() const;
    // Registers "AppleLanguages" in the standard user defaults.
    void seedUserDefaults() const;

    // The data-network type codes of the status bar's item views, in order;
    // empty when the status bar shows no such item.
    std::vector<int> statusBarDataNetworkTypes() const;

    // Location services and permissions.
    bool locationServicesEnabled() const;
    AuthorizationStatus locationAuthorization() const;
    // Asks the simulated user when the status is not determined; the status
    // changes when the answer arrives on the run loop, and the observers
    // below hear it then. always: asks for "always" rather than "when in use".
    void requestLocationAuthorization(bool always);
    using AuthorizationObserver = std::function<void(AuthorizationStatus)>;
    // Observes while the handle lasts (it may outlive the device).
    [[nodiscard]] Cancellable observeLocationAuthorization(AuthorizationObserver observer);

    AuthorizationStatus photoAuthorization() const;
    // Asks the simulated user when not determined; the handler gets the
    // resulting status on the run loop (also when it was already decided).
    void requestPhotoAuthorization(std::function<void(AuthorizationStatus)> handler);
    bool cameraAvailable() const;
    AuthorizationStatus cameraAuthorization() const;

    // Identifiers: stable per installation (kept in the identity file).
    const std::string& identifierForVendor() const { return vendorId_; }
    const std::string& advertisingIdentifier() const { return advertisingId_; }
    const Data& pushToken() const { return pushToken_; }

    // Remote notifications: on success the handler gets the 32-byte token and
    // no error; on failure no token and the error text. Delivered on the run
    // loop, never inside the call, unless the handle is gone first.
    using RegistrationHandler =
        std::function<void(std::optional<Data> token, std::optional<std::string> error)>;
    [[nodiscard]] Cancellable registerForRemoteNotifications(RegistrationHandler handler);

    static std::string authorizationName(AuthorizationStatus status);
    static std::optional<AuthorizationStatus> parseAuthorization(const std::string& name);

private:
    std::string text(const std::string& key, const std::string& fallback) const;
    void loadIdentity(const std::string& file);

    std::string vendorId_;
    std::string advertisingId_;
    Data pushToken_;
    std::optional<AuthorizationStatus> locationStatus_;  // set once the user answered
    std::optional<AuthorizationStatus> photoStatus_;
    bool locationPromptPending_ = false;
    ObserverList<AuthorizationStatus> locationObservers_;
    Cancellables answers_;  // the simulated user's answers on their way
};

}  // namespace kit
