#pragma once
// Reachability of a host name or an IPv4 address through the simulated
// device's network (NetworkStatus), answered as the platform's reachability
// flags, with a change callback on the main run loop.
//
// Flags by network: none gives 0 for every target. Wi-Fi gives Reachable
// (plus IsDirect for a link-local address 169.254.x.x, plus IsLocalAddress
// and IsDirect for a loopback address or "localhost"). The mobile data
// network gives Reachable, TransientConnection and IsWWAN, except that a
// link-local address is then unreachable (no local Wi-Fi) and loopback
// stays local.
// The setting "device.reachability" may pin a target's flags:
// {"example.com": 7, "10.0.0.1": null} (null: the flags cannot be read).
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Cancellable.h"

namespace kit {

class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    enum Flag : std::uint32_t {
        TransientConnection = 1u << 0,
        Reachable = 1u << 1,
        ConnectionRequired = 1u << 2,
        ConnectionOnTraffic = 1u << 3,
        InterventionRequired = 1u << 4,
        ConnectionOnDemand = 1u << 5,
        IsLocalAddress = 1u << 16,
        IsDirect = 1u << 17,
        IsWWAN = 1u << 18,
    };
    using Callback = std::function<void(std::uint32_t flags)>;

    // nullptr for an empty host name.
    static std::shared_ptr<Reachability> forHostName(const std::string& host);
    // address: IPv4 in network byte order (as in a socket address).
    static std::shared_ptr<Reachability> forAddress(std::uint32_t address);
    // "a.b.c.d", first the lowest-addressed byte of the network-order value.
    static std::string addressText(std::uint32_t address);

    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    // The host name or the dotted address.
    const std::string& target() const { return target_; }
    bool isHostName() const { return isHost_; }

    // The current flags; nullopt when they cannot be read.
    std::optional<std::uint32_t> flags() const;

    // Calls back (posted on the main run loop) whenever the flags change,
    // until stop() or the monitor's end; false when already started or
    // without a callback. A callback never runs after stop().
    bool start(Callback callback);
    void stop();
    bool isStarted() const { return started_; }

    // Re-reads every started monitor's flags and reports changes (after a
    // change of the pinned flags in the settings).
    static void refreshAll();

private:
    Reachability(std::string target, bool isHost, std::uint32_t address);
    std::uint32_t computeFlags() const;
    void check();

    std::string target_;
    bool isHost_;
    std::uint32_t address_;  // network order; 0 for host names
    bool started_ = false;
    Cancellables reports_;  // changes on their way to the callback; stop() drops them
    Callback callback_;
    std::optional<std::uint32_t> last_;
};

}  // namespace kit
