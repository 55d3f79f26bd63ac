/*
 * Answers the simulated device's questions from the "device." settings, which are read on every
 * call with a built-in fallback, and keeps per-installation identifiers in a JSON identity file.
 * The constructor loads that file, fills in any identifier that is missing or malformed, and
 * writes the file back only in that case; settings may still override the values in memory.
 * Permission requests fix the simulated user's answer at once but apply it through
 * RunLoop::main().defer. The deferred handles are kept in answers_ for location and photos, or
 * returned to the caller for remote notifications.
 */
#include "kit/device/Device.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "kit/foundation/AppHome.h"
#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/SharedInstances.h"
#include "kit/foundation/UUID.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/device/NetworkStatus.h"

namespace kit {

namespace {

// The process-wide slot behind current(); a function-local static, so it is built on first use.
SharedInstance<Device>& slot() {
    static SharedInstance<Device> device;
    return device;
}

// Every device key lives under "device.", so key "model" looks up "device.model"; the result is
// null when the setting is absent.
const Value* setting(const std::string& key) { return Settings::shared().find("device." + key); }

// Two digits per byte, high nibble first: byte 0xA7 gives "a7", or "A7" when upper is set; an
// empty input gives an empty string.
std::string hex(const Data& bytes, bool upper) {
    static const char* lower = "0123456789abcdef";
    static const char* capital = "0123456789ABCDEF";
    const char* digits = upper ? capital : lower;
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

// Inverse of hex and accepts either case: "0aFF" gives bytes 0x0A, 0xFF. An odd length or any
// character outside 0-9, a-f and A-F fails the whole text; an empty text gives an empty result,
// not a failure.
std::optional<Data> fromHex(const std::string& text) {
    if (text.size() % 2 != 0) return std::nullopt;
    Data out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(std::uint8_t(hi * 16 + lo));
    }
    return out;
}

// Each byte is the low eight bits of one std::random_device draw.
Data randomBytes(std::size_t count) {
    std::random_device rd;
    Data out(count);
    for (auto& b : out) b = std::uint8_t(rd() & 0xFF);
    return out;
}

// Only the exact text "deny" refuses; an absent value, a non-text value or any other text
// (including "Deny") counts as allowing.
bool allowAnswer(const std::string& key) {
    const Value* v = setting(key);
    if (!v || !v->isString()) return true;
    return *v->asString() != "deny";
}

}  // namespace

Device& Device::current() { return *slot().get(); }

Device::Device(std::string identityFile) {
    if (identityFile.empty())
        identityFile = AppHome::shared().preferences() + "/device-identity.json";
    loadIdentity(identityFile);
}

void Device::loadIdentity(const std::string& file) {
    // The installation's identity: read what was kept, make what is missing,
    // and keep it again when anything was made.
    Dictionary kept;
    {
        // A missing or unreadable file, or JSON that is not an object, leaves kept empty, so every
        // identifier below is regenerated; other keys already in the file are carried over when it
        // is rewritten.
        std::ifstream in(file);
        if (in) {
            std::stringstream text;
            text << in.rdbuf();
            if (auto v = Json::parse(text.str()); v && v->isDictionary()) kept = *v->asDictionary();
        }
    }
    bool changed = false;
    auto keptText = [&](const std::string& key) -> std::string {
        // Yields "" for an absent key or a non-text value, which the checks below treat as
        // malformed.
        const std::string* s = kept.find(key) ? kept.find(key)->asString() : nullptr;
        return s ? *s : std::string();
    };

    std::string vendor = keptText("vendorIdentifier");
    if (!UUID::isWellFormed(vendor, true)) {
        vendor = UUID::make();
        kept.set("vendorIdentifier", vendor);
        changed = true;
    }
    std::string advertising = keptText("advertisingIdentifier");
    if (!UUID::isWellFormed(advertising, true)) {
        advertising = UUID::make();
        kept.set("advertisingIdentifier", advertising);
        changed = true;
    }
    auto token = fromHex(keptText("pushToken"));
    // The token must decode to exactly 32 bytes; "" decodes to zero bytes and odd-length text
    // fails, so both are replaced.
    if (!token || token->size() != 32) {
        token = randomBytes(32);
        kept.set("pushToken", hex(*token, false));
        changed = true;
    }
    // Writing only when something was generated leaves a complete file untouched across launches.
    if (changed) {
        std::error_code ec;
        // Directory errors go into ec and are not reported here; a missing directory shows up as a
        // failed write below.
        std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
        bool ok = false;
        if (auto json = Json::write(Value(kept), true)) ok = AtomicFile::write(file, *json);  // private: 0600
        // A failed write is only logged: the generated values still serve this run, but the next
        // launch finds the file incomplete and generates new ones.
        if (!ok) Log::line("Device: could not keep the installation identity in " + file);
    }

    // The settings may pin any of them.
    vendorId_ = text("vendorIdentifier", vendor);
    advertisingId_ = text("advertisingIdentifier", advertising);
    // Values pinned by settings live in memory only and are never written to the identity file. A
    // pinned token must decode to at least one byte; "" or malformed hex falls back to the kept or
    // generated token.
    auto pinned = fromHex(text("pushToken", ""));
    pushToken_ = (pinned && !pinned->empty()) ? *pinned : *token;
}

// A setting that is present but not text, such as a number given for systemVersion, yields the
// fallback rather than its digits.
std::string Device::text(const std::string& key, const std::string& fallback) const {
    const Value* v = setting(key);
    if (v && v->isString()) return *v->asString();
    return fallback;
}

std::string Device::systemVersion() const { return text("systemVersion", "9.3"); }
std::string Device::systemName() const { return text("systemName", "iPhone OS"); }
std::string Device::model() const { return text("model", "iPhone"); }
std::string Device::localizedModel() const { return text("localizedModel", "iPhone"); }
std::string Device::name() const { return text("name", "iPhone"); }
std::string Device::machine() const { return text("machine", "iPhone7,2"); }

// An array keeps its text entries in order and drops the others, so ["zh-Hans", 3] gives
// ["zh-Hans"]. A single text counts as a one-item list. Anything that leaves the list empty gives
// ["en"].
std::vector<std::string> Device::preferredLanguages() const {
    std::vector<std::string> out;
    const Value* v = setting("languages");
    if (v && v->isArray()) {
        for (const auto& e : *v->asArray())
            if (e.isString()) out.push_back(*e.asString());
    } else if (v && v->isString()) {
        out.push_back(*v->asString());
    }
    if (out.empty()) out.push_back("en");
    return out;
}

void Device::seedUserDefaults() const {
    Array languages;
    for (const auto& l : preferredLanguages()) languages.push_back(Value(l));
    UserDefaults::standard().registerDefaults(Dictionary{{"AppleLanguages", Value(languages)}});
}

std::vector<int> Device::statusBarDataNetworkTypes() const {
    const Value* v = setting("statusBar.dataNetworkType");
    std::vector<int> out;
    // Only a missing key follows the live network: None gives 0, WWAN gives 3 and WiFi gives 5.
    if (!v) {
        NetworkStatus::Kind network = NetworkStatus::current();
        out.push_back(network == NetworkStatus::Kind::None ? 0 : network == NetworkStatus::Kind::WWAN ? 3 : 5);
        return out;
    }
    // A present value yields only the integers toInteger accepts. An array's other entries are
    // skipped, and a value that gives no integer leaves the list empty, which hides the item.
    if (v->isArray()) {
        for (const auto& e : *v->asArray())
            if (auto n = e.toInteger()) out.push_back(int(*n));
    } else if (auto n = v->toInteger()) {
        out.push_back(int(*n));
    }
    return out;
}

// Defaults to true when the key is absent or toBool gives no answer.
bool Device::locationServicesEnabled() const {
    const Value* v = setting("locationServicesEnabled");
    auto b = v ? v->toBool() : std::nullopt;
    return b.value_or(true);
}

// An answer from the simulated user overrides the setting from then on; an unrecognised setting
// text counts as NotDetermined.
AuthorizationStatus Device::locationAuthorization() const {
    if (locationStatus_) return *locationStatus_;
    return parseAuthorization(text("locationAuthorization", "notDetermined"))
        .value_or(AuthorizationStatus::NotDetermined);
}

void Device::requestLocationAuthorization(bool always) {
    // One prompt at a time; the status stays "not determined" until the
    // simulated user has answered (on the run loop).
    if (locationPromptPending_ || locationAuthorization() != AuthorizationStatus::NotDetermined) return;
    // The answer comes from the setting at request time, not at delivery: allow gives
    // AuthorizedAlways or AuthorizedWhenInUse depending on always, and deny gives Denied.
    AuthorizationStatus answer = allowAnswer("locationPromptAnswer")
                                     ? (always ? AuthorizationStatus::AuthorizedAlways
                                               : AuthorizationStatus::AuthorizedWhenInUse)
                                     : AuthorizationStatus::Denied;
    // Set before deferring, so a second request made before the answer arrives returns early
    // instead of queuing another prompt.
    locationPromptPending_ = true;
    answers_ += RunLoop::main().defer([this, answer] {
        // The flag is cleared and the status stored before observers run, so they read the new
        // status from locationAuthorization().
        locationPromptPending_ = false;
        locationStatus_ = answer;
        // The last use of this device here: an observer may end it.
        locationObservers_.notify(answer);
    });
}

// The observer hears only answers delivered after it was added; it is not called with the current
// status.
Cancellable Device::observeLocationAuthorization(AuthorizationObserver observer) {
    return locationObservers_.add(std::move(observer));
}

// Defaults to "authorized", so with no setting a request stores nothing and just reports that
// status.
AuthorizationStatus Device::photoAuthorization() const {
    if (photoStatus_) return *photoStatus_;
    return parseAuthorization(text("photoAuthorization", "authorized"))
        .value_or(AuthorizationStatus::NotDetermined);
}

void Device::requestPhotoAuthorization(std::function<void(AuthorizationStatus)> handler) {
    // Taken now: only a request made while the status is undecided may store an answer, so a
    // status already decided by the settings is left alone.
    bool ask = photoAuthorization() == AuthorizationStatus::NotDetermined;
    AuthorizationStatus answer =
        allowAnswer("photoPromptAnswer") ? AuthorizationStatus::Authorized : AuthorizationStatus::Denied;
    answers_ += RunLoop::main().defer([this, ask, answer, handler = std::move(handler)] {
        // The first answer holds: a second request made before it came
        // finds the status decided by then.
        if (ask && photoAuthorization() == AuthorizationStatus::NotDetermined) photoStatus_ = answer;
        // The handler gets whatever status holds at delivery, which may come from an earlier
        // request's answer.
        if (handler) handler(photoAuthorization());
    });
}

// As for location services: an absent or unconvertible value counts as available.
bool Device::cameraAvailable() const {
    const Value* v = setting("cameraAvailable");
    auto b = v ? v->toBool() : std::nullopt;
    return b.value_or(true);
}

// No stored answer overrides this; the setting is parsed on each call.
AuthorizationStatus Device::cameraAuthorization() const {
    return parseAuthorization(text("cameraAuthorization", "authorized"))
        .value_or(AuthorizationStatus::NotDetermined);
}

Cancellable Device::registerForRemoteNotifications(RegistrationHandler handler) {
    // A null handler gets nothing scheduled and an empty handle.
    if (!handler) return Cancellable();
    const Value* v = setting("remoteNotifications");
    // Only a setting that converts to false refuses; absent or unconvertible values allow.
    bool available = v ? v->toBool().value_or(true) : true;
    // The token is copied now, so the handler receives the value held at registration. The
    // returned handle belongs to the deferred call and is not kept in answers_.
    Data token = pushToken_;
    return RunLoop::main().defer([handler = std::move(handler), available, token] {
        if (available)
            handler(token, std::nullopt);
        else
            handler(std::nullopt, std::string("remote notifications are not available on this device"));
    });
}

// AuthorizedAlways shares Authorized's value, so it is named "authorized"; the trailing return
// covers values outside the listed cases.
std::string Device::authorizationName(AuthorizationStatus status) {
    switch (status) {
        case AuthorizationStatus::NotDetermined: return "notDetermined";
        case AuthorizationStatus::Restricted: return "restricted";
        case AuthorizationStatus::Denied: return "denied";
        case AuthorizationStatus::Authorized: return "authorized";
        case AuthorizationStatus::AuthorizedWhenInUse: return "authorizedWhenInUse";
    }
    return "notDetermined";
}

std::optional<AuthorizationStatus> Device::parseAuthorization(const std::string& name) {
    if (name == "notDetermined") return AuthorizationStatus::NotDetermined;
    if (name == "restricted") return AuthorizationStatus::Restricted;
    if (name == "denied") return AuthorizationStatus::Denied;
    // Both names map to one value, because AuthorizedAlways equals Authorized; every comparison
    // here is case-sensitive.
    if (name == "authorized" || name == "authorizedAlways") return AuthorizationStatus::Authorized;
    if (name == "authorizedWhenInUse") return AuthorizationStatus::AuthorizedWhenInUse;
    return std::nullopt;
}

}  // namespace kit
