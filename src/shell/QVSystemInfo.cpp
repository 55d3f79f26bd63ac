/*
 * Holds device and installation facts for the shell, behind one shared instance. Flags, the push
 * token and the application-version value are written to the standard user defaults, and every
 * write is followed by synchronize. The network is watched in two separate ways. getNetworkStatus
 * lazily starts a kit::Reachability on the wildcard address and keeps afNetworkStatus_ updated
 * through clientStatusForFlags. getReachNetworkStatus starts a QVReachability on the server's
 * host, and its change notification can raise an alert. Other methods build the device path text,
 * read the status bar's data-network type, upload the device log and open the update page.
 */
#include "shell/QVSystemInfo.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>

#include "kit/foundation/SharedInstances.h"
#include "kit/device/Device.h"
#include "kit/foundation/Format.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/net/Reachability.h"
#include "kit/net/Url.h"
#include "kit/ui/Application.h"
#include "kit/ui/Resources.h"
#include "shell/GWGlobalInfo.h"
#include "shell/PXHTTPRequestManager.h"
#include "shell/QVReachability.h"
#include "shell/StringExtension.h"

namespace {

// The product's own bundle identifier: builds under it count as channel 1.
constexpr const char* kProductBundleIdentifier = "org.placetag.placetag";


// The function-local static is initialised once, and that initialisation is thread-safe, so
// getInstance can be called from any thread.
kit::SharedInstance<QVSystemInfo>& instanceSlot() {
    static kit::SharedInstance<QVSystemInfo> slot;
    return slot;
}

// "%@" of a possibly missing object, as the platform prints nil.
std::string describe(const std::optional<std::string>& text) { return text ? *text : "(null)"; }
std::string describe(const kit::Value* value) { return value ? value->description() : "(null)"; }

// A text of the bundle's information file; nil when missing.
std::optional<std::string> bundleText(const std::string& key) {
    // Reads and parses the file on every call, without caching. A missing directory, missing file,
    // bad JSON, or a key that is absent or not a string all give nil.
    const std::string dir = kit::resourcesDir();
    if (dir.empty()) return std::nullopt;
    std::ifstream in(dir + "/Info.json", std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream buffer;
    buffer << in.rdbuf();
    auto info = kit::Json::parse(buffer.str());
    if (!info) return std::nullopt;
    if (const std::string* s = info->getString(key)) return *s;
    return std::nullopt;
}

// The status the HTTP client's reachability monitor reports for flags.
long clientStatusForFlags(std::uint32_t flags) {
    using F = kit::Reachability::Flag;
    // Unlike networkStatusForFlags, this also weighs InterventionRequired.
    // Reachable|ConnectionRequired|ConnectionOnTraffic connects without the user and gives 2.
    // Adding InterventionRequired makes it 0.
    bool reachable = flags & F::Reachable;
    bool needsConnection = flags & F::ConnectionRequired;
    bool automatic = flags & (F::ConnectionOnDemand | F::ConnectionOnTraffic);
    bool withoutUser = automatic && !(flags & F::InterventionRequired);
    if (!reachable || (needsConnection && !withoutUser)) return 0;
    if (flags & F::IsWWAN) return 1;
    return 2;
}

}  // namespace

std::shared_ptr<QVSystemInfo> QVSystemInfo::getInstance() { return instanceSlot().get(); }

QVSystemInfo::QVSystemInfo() = default;

QVSystemInfo::~QVSystemInfo() {
    // Stops the callbacks registered by getNetworkStatus. The callback only holds a weak pointer,
    // so it would find nothing to update anyway.
    if (clientReachability_) clientReachability_->stop();
}

std::optional<std::string> QVSystemInfo::pushTokenText(const kit::Data* token) {
    if (!token || token->empty()) return std::nullopt;
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(token->size() * 2);
    for (std::uint8_t b : *token) {
        // The high nibble comes first: the byte 0x3A becomes "3a".
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

void QVSystemInfo::setPushToken(const std::optional<std::string>& token) {
    kit::UserDefaults& defaults = userDefaults();
    if (token) {
        defaults.set(kPushTokenKey, kit::Value(*token));
    } else {
        defaults.remove(kPushTokenKey);
    }
    defaults.synchronize();
}

std::optional<std::string> QVSystemInfo::getPushToken() const { return userDefaults().string(kPushTokenKey); }

void QVSystemInfo::upLoadDevInfo() {
    kit::Device& device = kit::Device::current();
    std::string machine = getDeviceVersion();
    // A missing token is sent as an empty text, not left out.
    std::string token = getPushToken().value_or("");
    const std::string path = "/devicelog/create";
    kit::Dictionary fields{
        {"deviceid", kit::Value(device.identifierForVendor())},
        {"localizedModel", kit::Value(device.localizedModel())},
        {"osModel", kit::Value(machine)},
        {"osVersion", kit::Value(device.systemVersion())},
        {"pnsToken", kit::Value(token)},
        {"systemName", kit::Value(device.name())},
    };
    // The request's handle is kept in uploads_, so it lives as long as this instance.
    uploads_ += PXHTTPRequestManager::getInstance()->POST(
        path, fields,
        [](const kit::Value& reply) {
            // Any reply counts as done; "result" is looked up and not used.
            (void)reply.get("result");
        },
        [](const kit::HttpError&) {});
}

void QVSystemInfo::gotoUpdataBtnClicked() {
    std::string target;
    // An empty download address counts as unset and falls through to the store page from the
    // settings.
    if (appDownurl_ && !appDownurl_->empty()) {
        target = *appDownurl_;
    } else {
        target = kit::Settings::shared().string("services.appStore.page");
    }
    if (target.empty()) return;
    kit::Application::shared().openURL(target);
}

std::string QVSystemInfo::getDeviceVersion() { return kit::Device::current().machine(); }

std::string QVSystemInfo::platformString() const { return platformName(getDeviceVersion()); }

std::string QVSystemInfo::platformName(const std::string& machine) {
    static const std::pair<const char*, const char*> names[] = {
        {"iPhone1,1", "iPhone 2G (A1203)"},
        {"iPhone1,2", "iPhone 3G (A1241/A1324)"},
        {"iPhone2,1", "iPhone 3GS (A1303/A1325)"},
        {"iPhone3,1", "iPhone 4 (A1332)"},
        {"iPhone3,2", "iPhone 4 (A1332)"},
        {"iPhone3,3", "iPhone 4 (A1349)"},
        {"iPhone4,1", "iPhone 4S (A1387/A1431)"},
        {"iPhone5,1", "iPhone 5 (A1428)"},
        {"iPhone5,2", "iPhone 5 (A1429/A1442)"},
        {"iPhone5,3", "iPhone 5c (A1456/A1532)"},
        {"iPhone5,4", "iPhone 5c (A1507/A1516/A1526/A1529)"},
        {"iPhone6,1", "iPhone 5s (A1453/A1533)"},
        {"iPhone6,2", "iPhone 5s (A1457/A1518/A1528/A1530)"},
        {"iPhone7,1", "iPhone 6 Plus (A1522/A1524)"},
        {"iPhone7,2", "iPhone 6 (A1549/A1586)"},
        {"iPod1,1", "iPod Touch 1G (A1213)"},
        {"iPod2,1", "iPod Touch 2G (A1288)"},
        {"iPod3,1", "iPod Touch 3G (A1318)"},
        {"iPod4,1", "iPod Touch 4G (A1367)"},
        {"iPod5,1", "iPod Touch 5G (A1421/A1509)"},
        {"iPad1,1", "iPad 1G (A1219/A1337)"},
        {"iPad2,1", "iPad 2 (A1395)"},
        {"iPad2,2", "iPad 2 (A1396)"},
        {"iPad2,3", "iPad 2 (A1397)"},
        {"iPad2,4", "iPad 2 (A1395+New Chip)"},
        {"iPad2,5", "iPad Mini 1G (A1432)"},
        {"iPad2,6", "iPad Mini 1G (A1454)"},
        {"iPad2,7", "iPad Mini 1G (A1455)"},
        {"iPad3,1", "iPad 3 (A1416)"},
        {"iPad3,2", "iPad 3 (A1403)"},
        {"iPad3,3", "iPad 3 (A1430)"},
        {"iPad3,4", "iPad 4 (A1458)"},
        {"iPad3,5", "iPad 4 (A1459)"},
        {"iPad3,6", "iPad 4 (A1460)"},
        {"iPad4,1", "iPad Air (A1474)"},
        {"iPad4,2", "iPad Air (A1475)"},
        {"iPad4,3", "iPad Air (A1476)"},
        {"iPad4,4", "iPad Mini 2G (A1489)"},
        {"iPad4,5", "iPad Mini 2G (A1490)"},
        {"iPad4,6", "iPad Mini 2G (A1491)"},
        {"i386", "iPhone Simulator"},
        {"x86_64", "iPhone Simulator"},
    };
    // Exact, case-sensitive match in a linear scan. An unknown identifier such as "iPhone8,1" is
    // returned unchanged.
    for (const auto& [id, name] : names) {
        if (machine == id) return name;
    }
    return machine;
}

std::string QVSystemInfo::channel() {
    const auto& bundle = GWGlobalInfo::packageName();
    // A missing package name also gives "2".
    return bundle && *bundle == kProductBundleIdentifier ? "1" : "2";
}

std::string QVSystemInfo::getDevUrlInfo(const std::optional<std::string>& prefix) {
    kit::Device& device = kit::Device::current();
    // Each value pairs with the name at the same index, and both lists have ten entries. Only the
    // model and OS version are percent-escaped; the others go in as they are. A missing version
    // appears as "(null)".
    std::vector<std::string> values{
        "101",
        describe(GWGlobalInfo::versionName()),
        device.identifierForVendor(),
        URLEncodeStringFromString(getDeviceVersion()),
        URLEncodeStringFromString(device.systemVersion()),
        getNetWorkStates(),
        "0",
        "quvel",
        channel(),
        device.advertisingIdentifier(),
    };
    static const char* names[] = {"source", "app_version", "deviceid", "peeros", "osversion",
                                  "edge",   "debug",       "useragent", "channel", "idfa"};
    std::string out;
    // With a nil or empty prefix there is no leading slash. With "p" the text starts
    // "p/source/101/app_version/…".
    if (prefix && !prefix->empty()) out = *prefix + "/";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += "/";
        out += names[i];
        out += "/";
        out += values[i];
    }
    return out;
}

std::string QVSystemInfo::URLEncodeStringFromString(const std::string& text) {
    return StringExtension::urlEncode(text);
}

long QVSystemInfo::getNetworkStatus() {
    // The monitor is created on the first call only. Later calls just return the cached status.
    if (!clientReachability_) {
        clientReachability_ = kit::Reachability::forAddress(0);
        std::weak_ptr<QVSystemInfo> weak = weak_from_this();
        if (clientReachability_) {
            // The callback refreshes the status on every flag change. It goes through a weak
            // pointer so it does not keep the instance alive.
            clientReachability_->start([weak](std::uint32_t flags) {
                if (auto self = weak.lock()) self->afNetworkStatus_ = clientStatusForFlags(flags);
            });
            // The monitor's first report comes after it started.
            auto monitor = clientReachability_;
            // Reads the flags once after starting, because the monitor's first report may not come
            // at once. The identity check skips the update if the monitor has since been replaced.
            kit::RunLoop::main().post([weak, monitor] {
                auto self = weak.lock();
                if (!self || self->clientReachability_ != monitor) return;
                self->afNetworkStatus_ = clientStatusForFlags(monitor->flags().value_or(0));
            });
        }
    }
    // On the first call this is the stored value, 0 unless setAfNetworkStatus changed it.
    return afNetworkStatus_;
}

std::string QVSystemInfo::getNetWorkStates() {
    std::string answer;
    // Every status-bar item is visited and the last recognised code wins; codes such as 4 leave
    // the answer as it was. The codes {5, 3} give "4G".
    for (int code : kit::Device::current().statusBarDataNetworkTypes()) {
        switch (code) {
            case 0: answer = "无网络"; break;
            case 1: answer = "2G"; break;
            case 2: answer = "3G"; break;
            case 3: answer = "4G"; break;
            case 5: answer = "WIFI"; break;
            default: break;
        }
    }
    return answer;
}

bool QVSystemInfo::getNetWorkStatesFlag() {
    bool answer = false;
    // Same order rule as getNetWorkStates, so a later code 0 turns an earlier true back to false.
    for (int code : kit::Device::current().statusBarDataNetworkTypes()) {
        switch (code) {
            case 0: answer = false; break;
            case 1:
            case 2:
            case 3:
            case 5: answer = true; break;
            default: break;
        }
    }
    return answer;
}

std::string QVSystemInfo::reachabilityHostName() {
    std::string base = PXHTTPRequestManager::configuredBaseURL();
    // Without a configured base the host is "", and the monitor below is then not created.
    return base.empty() ? "" : kit::Url::host(base);
}

void QVSystemInfo::getReachNetworkStatus() {
    // Held by this instance: replacing the handle drops the earlier observer.
    reachabilityObserver_ = kit::NotificationCenter::defaultCenter().addObserver(
        kQVReachabilityChangedNotification, [this](const kit::Notification& n) { reachabilityChanged(n); });
    // The old monitor is stopped first, so only one host monitor reports at a time.
    if (hostReachability_) hostReachability_->stopNotifier();
    // If no monitor can be made, hostReachability_ stays null and reachabilityChanged ignores
    // every notification.
    hostReachability_ = QVReachability::reachabilityWithHostName(reachabilityHostName());
    if (hostReachability_) hostReachability_->startNotifier();
}

void QVSystemInfo::reachabilityChanged(const kit::Notification& notification) {
    // Only the monitor this instance started is known to be a monitor.
    if (!hostReachability_ || notification.object != hostReachability_.get()) return;
    // The alert shows only when the watched host is not reachable; its key is the host name it was
    // built with.
    if (hostReachability_->currentReachabilityStatus() != QVNotReachable) return;
    // The empty weak pointer leaves the alert without a delegate.
    auto alert = kit::AlertView::create(std::string("提醒"), "不能访问" + hostReachability_->key(),
                                        std::weak_ptr<kit::AlertViewDelegate>(), std::string("YES"));
    alert->show();
}

std::optional<kit::Value> QVSystemInfo::getUserName() {
    const kit::Value* v = kit::UserDefaults::standard().object(kUserNameKey);
    return v ? std::optional<kit::Value>(*v) : std::nullopt;
}

std::optional<kit::Value> QVSystemInfo::getUserPassword() {
    const kit::Value* v = kit::UserDefaults::standard().object(kUserPasswordKey);
    return v ? std::optional<kit::Value>(*v) : std::nullopt;
}

void QVSystemInfo::setFlag(const std::string& key, bool value) {
    kit::UserDefaults& defaults = kit::UserDefaults::standard();
    defaults.set(key, kit::Value(value));
    defaults.synchronize();
}

bool QVSystemInfo::flag(const std::string& key) {
    const kit::Value* v = kit::UserDefaults::standard().object(key);
    // A missing key reads as false.
    return v && v->boolValue();
}

void QVSystemInfo::setHideIntroPageEnable(bool enable) { setFlag(kIntroPageKey, enable); }
bool QVSystemInfo::getHideIntroPageEnable() const { return flag(kIntroPageKey); }
void QVSystemInfo::setSpecialSynchronizeUnEnable(bool enable) { setFlag(kSynchronizeDealKey, enable); }
bool QVSystemInfo::getSpecialSynchronizeUnEnable() const { return flag(kSynchronizeDealKey); }
void QVSystemInfo::setDisplaySynchronizeEnable(bool enable) {
    // getDefaultsKeyWith returns the key unchanged, so this flag is stored under
    // "DISPLAY_SYNCHRONIZE_VIEW" itself.
    setFlag(getDefaultsKeyWith(kDisplaySynchronizeKey), enable);
}
bool QVSystemInfo::getDisplaySynchronizeEnable() const { return flag(getDefaultsKeyWith(kDisplaySynchronizeKey)); }

std::vector<std::string> QVSystemInfo::getGuideTypes() {
    return {"guide_map.png",   "guide_contactReminder.png", "guide_schedule.png", "guide_ask.png",
            "guide_login.png", "guide_note.png",            "guide_card.png",     "guide_scan.png"};
}

void QVSystemInfo::setAppVersionValue(const std::optional<kit::Value>& value) {
    kit::UserDefaults& defaults = userDefaults();
    // A null value removes the key, just as nil does.
    if (value && !value->isNull()) {
        defaults.set(kAppVersionKey, *value);
    } else {
        defaults.remove(kAppVersionKey);
    }
    defaults.synchronize();
}

std::optional<kit::Value> QVSystemInfo::getAppVersionValue() const {
    const kit::Value* v = userDefaults().object(kAppVersionKey);
    return v ? std::optional<kit::Value>(*v) : std::nullopt;
}

std::optional<std::string> QVSystemInfo::getAppVersion() const { return GWGlobalInfo::versionName(); }

std::optional<std::string> QVSystemInfo::getPreferredLanguage() {
    // The device's languages are used only when the key is absent. A stored value that is not an
    // array, is empty, or starts with a non-text gives nil.
    const kit::Value* list = kit::UserDefaults::standard().object(kLanguagesKey);
    if (!list) {
        auto languages = kit::Device::current().preferredLanguages();
        if (languages.empty()) return std::nullopt;
        return languages.front();
    }
    const kit::Array* items = list->asArray();
    if (!items || items->empty()) return std::nullopt;
    if (const std::string* first = items->front().asString()) return *first;
    return std::nullopt;
}

bool QVSystemInfo::selectsAMap(const std::optional<std::string>& language) {
    // Exact texts only: "zh-Hant" or "zh-Hans-HK" select Google.
    return language && (*language == "zh-Hans" || *language == "zh-Hans-CN");
}

bool QVSystemInfo::prefersAMap() { return selectsAMap(getPreferredLanguage()); }

void QVSystemInfo::setIsNeedSleep(bool value) { setFlag(kNeedSleepKey, value); }
bool QVSystemInfo::getIsNeedSleep() { return flag(kNeedSleepKey); }
void QVSystemInfo::setIsNeedConfirm(bool value) { setFlag(kNeedConfirmKey, value); }
bool QVSystemInfo::getIsNeedConfirm() { return flag(kNeedConfirmKey); }

std::string QVSystemInfo::getDefaultsKeyWith(const std::string& key) {
    // This system has no signed-in user, so there is no per-user suffix.
    return key;
}

void QVSystemInfo::showDeviceInfo() {
    // Nine arguments fill the nine placeholders in order: build date, build time, debug flag,
    // version, build number, channel, push token, an empty server text and the stored customer
    // count.
    std::string message = kit::fmt::format(
        "编译时间: %s %s\n调试模式:%d 版本号:%@ 编译号:%@\n渠道:%@\npushtoken:%@\nServer:%@\n客户数量：%@",
        {__DATE__, __TIME__, "0", describe(GWGlobalInfo::versionName()), describe(bundleText("CFBundleVersion")),
         channel(), describe(getPushToken()), "", describe(userDefaults().object(kAllCustomerNumKey))});
    // weak_from_this makes this instance the alert's delegate. That works only because the
    // instance is owned by a shared_ptr.
    auto alert = kit::AlertView::create(std::string("设备信息"), message, weak_from_this(), std::string("确定"));
    alert->show();
}
