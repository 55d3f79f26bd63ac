#pragma once
// What the system knows about the device and its own installation: the push
// token and the device-log upload to the own server, the data-network type
// from the status bar, the user's preferred language, model names, a device
// path text, a few user-defaults flags and two alerts.
//
// Settings read here:
//   server.base             the own server (see PXHTTPRequestManager); its host
//                           is also the host the reachability alert watches
//   services.appStore.page  the application's page in the application store
//                           (opened by gotoUpdataBtnClicked when no download
//                           address is set); empty: nothing is opened
//
// The user defaults are always the current standard ones
// (kit::UserDefaults::standard()). Main thread only, except getInstance.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/foundation/Value.h"
#include "kit/ui/AlertView.h"

class QVReachability;
namespace kit {
class Reachability;
}

class QVSystemInfo : public kit::AlertViewDelegate, public std::enable_shared_from_this<QVSystemInfo> {
public:
    // User-defaults keys.
    static constexpr const char* kPushTokenKey = "SYSTEM_PUSH_TOKEN";
    static constexpr const char* kUserNameKey = "user_name";
    static constexpr const char* kUserPasswordKey = "user_password";
    static constexpr const char* kIntroPageKey = "SYSTEM_INTRO_PAGE";
    static constexpr const char* kSynchronizeDealKey = "SYSTEM_SYNCHRONIZE_DEAL";
    static constexpr const char* kDisplaySynchronizeKey = "DISPLAY_SYNCHRONIZE_VIEW";
    static constexpr const char* kAppVersionKey = "SYSTEM_BUNDLE_SHOPRT_VERSION";
    static constexpr const char* kNeedSleepKey = "SYSTEM_IS_NEED_SLEEP";
    static constexpr const char* kNeedConfirmKey = "SYSTEM_IS_NEED_CONFIRM";
    static constexpr const char* kAllCustomerNumKey = "all_customer_num";
    static constexpr const char* kLanguagesKey = "AppleLanguages";

    // The shared instance, made on first use. Any thread.
    static std::shared_ptr<QVSystemInfo> getInstance();

    QVSystemInfo();
    ~QVSystemInfo() override;
    QVSystemInfo(const QVSystemInfo&) = delete;
    QVSystemInfo& operator=(const QVSystemInfo&) = delete;

    // The push token as text: each byte as two lower-case hexadecimal digits,
    // in order; nil for no token or an empty one.
    static std::optional<std::string> pushTokenText(const kit::Data* token);

    // Stores the text under "SYSTEM_PUSH_TOKEN" (nil removes it).
    void setPushToken(const std::optional<std::string>& token);
    std::optional<std::string> getPushToken() const;

    // POSTs the device log to "/devicelog/create" on the own server: deviceid
    // (the vendor identifier's bare UUID text, "" when the device has none),
    // localizedModel, osModel, osVersion, pnsToken ("" when none) and
    // systemName (the device's name). The reply is not interpreted; a
    // failure is dropped.
    void upLoadDevInfo();

    // Opens the download page (appDownurl) or else the store page.
    void gotoUpdataBtnClicked();

    // The hardware model identifier ("iPhone7,2").
    static std::string getDeviceVersion();
    // The model name of getDeviceVersion(); unknown identifiers unchanged.
    std::string platformString() const;
    static std::string platformName(const std::string& machine);

    // The device path text, with the prefix first when it is a non-empty text.
    static std::string getDevUrlInfo(const std::optional<std::string>& prefix);
    // Percent-escapes as UTF-8 every byte but letters, digits and - . _ ~.
    static std::string URLEncodeStringFromString(const std::string& text);

    // Starts watching the network for the HTTP client's status (0 not
    // reachable, 1 mobile data, 2 Wi-Fi) and answers the status known now;
    // the first report arrives later on the run loop.
    long getNetworkStatus();

    // The data-network type of the status bar: "无网络", "2G", "3G", "4G",
    // "WIFI", or "" without a data-network item; the flag form answers
    // whether a data network is up.
    static std::string getNetWorkStates();
    static bool getNetWorkStatesFlag();

    // Watches the own server's host and shows "提醒" / "不能访问<host>" when
    // it becomes unreachable. The monitor is kept by this instance.
    void getReachNetworkStatus();
    void reachabilityChanged(const kit::Notification& notification);

    static std::optional<kit::Value> getUserName();
    static std::optional<kit::Value> getUserPassword();

    void setHideIntroPageEnable(bool enable);
    bool getHideIntroPageEnable() const;
    void setSpecialSynchronizeUnEnable(bool enable);
    bool getSpecialSynchronizeUnEnable() const;
    void setDisplaySynchronizeEnable(bool enable);
    bool getDisplaySynchronizeEnable() const;

    static std::vector<std::string> getGuideTypes();

    // nil removes the value.
    void setAppVersionValue(const std::optional<kit::Value>& value);
    std::optional<kit::Value> getAppVersionValue() const;
    // The bundle's "CFBundleShortVersionString".
    std::optional<std::string> getAppVersion() const;

    // The first entry of "AppleLanguages" in the user defaults (the device's
    // languages when the key was never registered); nil for an empty list.
    static std::optional<std::string> getPreferredLanguage();
    // The one rule for the map services: "zh-Hans" and "zh-Hans-CN" select
    // AMap, any other language (and nil) Google.
    static bool selectsAMap(const std::optional<std::string>& language);
    // Whether the current preferred language selects AMap.
    static bool prefersAMap();

    static void setIsNeedSleep(bool value);
    static bool getIsNeedSleep();
    static void setIsNeedConfirm(bool value);
    static bool getIsNeedConfirm();

    // The key for the current user; this system has no user, so the key.
    static std::string getDefaultsKeyWith(const std::string& key);

    // Shows "设备信息" with the build, version, channel and push token.
    void showDeviceInfo();

    long afNetworkStatus() const { return afNetworkStatus_; }
    void setAfNetworkStatus(long value) { afNetworkStatus_ = value; }
    long currentCityCustomerNum() const { return currentCityCustomerNum_; }
    void setCurrentCityCustomerNum(long value) { currentCityCustomerNum_ = value; }
    const std::optional<std::string>& appDownurl() const { return appDownurl_; }
    void setAppDownurl(std::optional<std::string> value) { appDownurl_ = std::move(value); }
    kit::UserDefaults& userDefaults() const { return kit::UserDefaults::standard(); }

    // The host the reachability alert watches ("" when the own server is not set).
    static std::string reachabilityHostName();
    // "1" when the bundle is the product's own, else "2".
    static std::string channel();

private:
    static void setFlag(const std::string& key, bool value);
    static bool flag(const std::string& key);

    long afNetworkStatus_ = 0;
    long currentCityCustomerNum_ = 0;
    std::optional<std::string> appDownurl_;
    std::shared_ptr<QVReachability> hostReachability_;
    std::shared_ptr<kit::Reachability> clientReachability_;
    kit::Cancellable reachabilityObserver_;
    kit::Cancellables uploads_;  // every upload goes out, also when several overlap
};
