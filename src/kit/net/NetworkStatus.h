#pragma once
// The simulated device's network: Wi-Fi, the mobile data network (WWAN) or
// none. It lives in the setting "device.network" ("wifi", "wwan" or "none";
// default "wifi"), so the status bar of the simulated device and this layer
// read the same value. set() changes it at run time and tells the observers.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kit {

class NetworkStatus {
public:
    enum class Kind { None = 0, WWAN = 1, WiFi = 2 };
    using Observer = std::function<void(Kind)>;
    using Token = std::uint64_t;

    // Reads the setting (an unknown text counts as "wifi").
    static Kind current();
    // Main thread: writes the setting and calls every observer at once when
    // the kind changed.
    static void set(Kind kind);
    static Token observe(Observer observer);
    static void removeObserver(Token token);

    static std::string name(Kind kind);
    static std::optional<Kind> parse(const std::string& text);
};

}  // namespace kit
