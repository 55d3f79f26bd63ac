#pragma once
// The simulated device's network: Wi-Fi, the mobile data network (WWAN) or
// none. The setting "device.network" ("wifi", "wwan" or "none"; default
// "wifi") gives the network the device starts with; set() changes it at run
// time in memory only (the settings keep what the installation chose), tells
// the observers, and the status bar, the reachability monitors and the HTTP
// transport all follow it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "kit/foundation/Cancellable.h"

namespace kit {

class NetworkStatus {
public:
    enum class Kind { None = 0, WWAN = 1, WiFi = 2 };
    using Observer = std::function<void(Kind)>;
    using Token = std::uint64_t;

    // Any thread. The network now: the one last set(), else the setting
    // (read once; an unknown text counts as "wifi"). Dropped back to the
    // setting by SharedInstances::resetAll().
    static Kind current();
    // Main thread: changes the network and calls every observer at once
    // when the kind changed.
    static void set(Kind kind);
    // Calls observer on every change until the handle goes.
    [[nodiscard]] static Cancellable observe(Observer observer);

    static std::string name(Kind kind);
    static std::optional<Kind> parse(const std::string& text);
};

}  // namespace kit
