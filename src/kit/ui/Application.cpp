/*
 * Keeps the shared application's state and turns host reports into delegate calls followed by
 * default-centre notifications. URL handling has two separate decisions: canOpenURL decides
 * whether openURL records the URL, and hostURL decides, from settings and scheme, what reaches
 * HostURLOpener. Windows are held weakly and pruned of expired entries whenever one is shown or
 * hidden, while alerts are held strongly until alertDidHide. Pending delegate answers for
 * notification settings and remote registration sit in pending_, whose handles end with the
 * application.
 */
#include "kit/ui/Application.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/PercentEncoding.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/SharedInstances.h"
#include "kit/foundation/Log.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/HostURLOpener.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {

SharedInstance<Application>& sharedSlot() {
    static SharedInstance<Application> app;
    return app;
}

// The URL's scheme in lower case; "" when the text has none.
std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return "";
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) return "";
        scheme.push_back(static_cast<char>(std::tolower(c)));
    }
    return scheme;
}

}  // namespace

Application& Application::shared() { return *sharedSlot().get(); }

void Application::post(const char* name) { NotificationCenter::defaultCenter().post(name, this); }

bool Application::launch(const Dictionary& options) {
    // The local copy keeps the delegate alive through the calls even if a callback replaces it
    // with setDelegate.
    auto d = delegate_;
    // Without a delegate, launching counts as success. The state becomes Active whatever
    // didFinishLaunching answers.
    bool ok = d ? d->didFinishLaunching(*this, options) : true;
    state_ = ApplicationState::Active;
    if (d) d->didBecomeActive(*this);
    post(didBecomeActiveNotification);
    return ok;
}

void Application::enterBackground() {
    // Only an Active application goes to the background; from NotRunning or Background nothing
    // happens.
    if (state_ != ApplicationState::Active) return;
    auto d = delegate_;
    if (d) d->willResignActive(*this);
    post(willResignActiveNotification);
    state_ = ApplicationState::Background;
    if (d) d->didEnterBackground(*this);
    post(didEnterBackgroundNotification);
}

void Application::enterForeground() {
    if (state_ != ApplicationState::Background) return;
    auto d = delegate_;
    if (d) d->willEnterForeground(*this);
    post(willEnterForegroundNotification);
    state_ = ApplicationState::Active;
    if (d) d->didBecomeActive(*this);
    post(didBecomeActiveNotification);
}

void Application::terminate() {
    // terminate only tells the delegate: it changes no state and posts nothing.
    if (auto d = delegate_) d->willTerminate(*this);
}

std::vector<std::shared_ptr<Window>> Application::windows() const {
    std::vector<std::shared_ptr<Window>> out;
    for (auto& w : windows_) {
        if (auto s = w.lock()) out.push_back(std::move(s));
    }
    return out;
}

std::shared_ptr<Window> Application::keyWindow() const { return keyWindow_.lock(); }

void Application::windowDidShow(const std::shared_ptr<Window>& window) {
    // Removing expired entries and any earlier entry for this window before appending moves a
    // window that is shown again to the end, so the order follows the latest show.
    std::erase_if(windows_, [&](const auto& w) {
        auto s = w.lock();
        return !s || s == window;
    });
    windows_.push_back(window);
}

void Application::windowDidHide(const std::shared_ptr<Window>& window) {
    std::erase_if(windows_, [&](const auto& w) {
        auto s = w.lock();
        return !s || s == window;
    });
}

void Application::setKeyWindow(const std::shared_ptr<Window>& window) { keyWindow_ = window; }

void Application::setStatusBarStyle(StatusBarStyle style, bool) { statusBarStyle_ = style; }

void Application::setStatusBarHidden(bool hidden, StatusBarAnimation) { statusBarHidden_ = hidden; }

namespace {

bool isInstalledScheme(const std::string& scheme) {
    if (const Value* list = Settings::shared().find("device.installedSchemes")) {
        if (const Array* a = list->asArray()) {
            for (const Value& v : *a) {
                // Appending ":" lets schemeOf parse a bare listed name, so "Baidumap" matches
                // "baidumap". Entries that are not strings, or not valid schemes, never match.
                if (const std::string* s = v.asString(); s && schemeOf(*s + ":") == scheme)
                    return true;
            }
        }
    }
    return false;
}

}  // namespace

bool Application::canOpenURL(const std::string& url) const {
    std::string scheme = schemeOf(url);
    if (scheme.empty()) return false;
    // These three schemes are always openable, with no need to be in the installed list.
    if (scheme == "http" || scheme == "https" || scheme == "app-settings") return true;
    return isInstalledScheme(scheme);
}

std::optional<std::string> Application::hostURL(const std::string& url) {
    if (!Settings::shared().flag("device.openURLsOnHost")) return std::nullopt;
    std::string scheme = schemeOf(url);
    if (scheme.empty()) return std::nullopt;
    std::string target = url;
    // The settings page goes to the host as a file URL of the settings file, with unreserved
    // characters and slashes left unencoded.
    if (scheme == "app-settings") {
        // The desktop's Settings page is the settings file.
        std::error_code ec;
        const std::string& path = Settings::shared().filePath();
        if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return std::nullopt;
        std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
        if (ec) return std::nullopt;
        target = "file://" + PercentEncoding::encode(absolute, "-._~/");
    } else if (scheme != "http" && scheme != "https" && scheme != "geo" && !isInstalledScheme(scheme)) {
        return std::nullopt;
    }
    if (!HostURLOpener::isAcceptable(target)) return std::nullopt;
    return target;
}

bool Application::opensOnHost(const std::string& url) { return hostURL(url).has_value(); }

bool Application::openURL(const std::string& url) {
    if (!canOpenURL(url)) return false;
    // The URL is recorded even when nothing goes to the host.
    openedURLs_.push_back(url);
    if (auto target = hostURL(url)) HostURLOpener::open(*target);
    return true;
}

bool Application::openMaps(MapsHandOff handOff) {
    std::string url = handOff.url;
    // The url is copied first because handOff is moved into the list. No canOpenURL check is made
    // here, so a geo maps URL can reach the host under the setting alone.
    mapsHandOffs_.push_back(std::move(handOff));
    if (auto target = hostURL(url)) HostURLOpener::open(*target);
    return true;
}

void Application::registerUserNotificationSettings(UserNotificationSettings settings) {
    notificationSettings_ = settings;
    // The settings are stored at once, but the delegate hears later on the main loop. The deferred
    // call ends with pending_, so it never outlives the captured this.
    pending_ += RunLoop::main().defer([this, settings] {
        if (auto d = delegate_) d->didRegisterUserNotificationSettings(*this, settings);
    });
}

void Application::registerForRemoteNotificationTypes(unsigned types) {
    legacyTypes_ = types;
    registerForRemoteNotifications();
}

void Application::registerForRemoteNotifications() {
    ++remoteRequests_;
    // A success passes a pointer to the token that is valid only during the call. A failure
    // without error text reports "registration failed".
    Device::RegistrationHandler handler = [this](std::optional<Data> token, std::optional<std::string> error) {
        if (token) {
            registeredRemote_ = true;
            if (auto d = delegate_) d->didRegisterForRemoteNotifications(*this, &*token);
        } else {
            registeredRemote_ = false;
            if (auto d = delegate_)
                d->didFailToRegisterForRemoteNotifications(*this, error.value_or("registration failed"));
        }
    };
    // A registrar set with setRemoteNotificationRegistrar replaces the device. Either way the
    // handle joins pending_, and each call counts as a new request even while an earlier one is
    // pending.
    pending_ += registrar_ ? registrar_(std::move(handler))
                           : Device::current().registerForRemoteNotifications(std::move(handler));
}

void Application::alertDidShow(const std::shared_ptr<AlertView>& alert) {
    alerts_.push_back(alert);
}

void Application::alertDidHide(const AlertView* alert) {
    // Alerts are matched by address, because hiding passes a raw pointer.
    std::erase_if(alerts_, [&](const auto& a) { return a.get() == alert; });
}

}  // namespace kit
