/*
 * Computes simulated reachability flags for a host name or IPv4 address and reports their changes.
 * Started monitors sit in a process-wide registry of weak pointers, so the registry keeps none
 * alive. One NetworkStatus observation calls refreshAll(), whose check() defers a main-loop report
 * when a monitor's flags differ from the last seen; stop() cancels reports not yet run.
 */
#include "kit/net/Reachability.h"

#include <algorithm>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/device/NetworkStatus.h"

namespace kit {

namespace {

struct Registry {
    std::vector<std::weak_ptr<Reachability>> monitors;
    Cancellable observation;  // for the process's life
};
Registry& registry() {
    static Registry r;
    return r;
}

// The bytes of a network-order address, first the lowest-addressed one.
std::uint8_t byteAt(std::uint32_t address, int i) {
    // Reads the value's bytes as stored, which for a network-order address puts the first octet
    // first on any host.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&address);
    return bytes[i];
}

}  // namespace

Reachability::Reachability(std::string target, bool isHost, std::uint32_t address)
    : target_(std::move(target)), isHost_(isHost), address_(address) {}

Reachability::~Reachability() = default;

std::shared_ptr<Reachability> Reachability::forHostName(const std::string& host) {
    if (host.empty()) return nullptr;
    // Uses new rather than make_shared because the constructor is private; the shared_ptr owner is
    // what start()'s weak_from_this() needs.
    return std::shared_ptr<Reachability>(new Reachability(host, true, 0));
}

std::shared_ptr<Reachability> Reachability::forAddress(std::uint32_t address) {
    return std::shared_ptr<Reachability>(new Reachability(addressText(address), false, address));
}

std::string Reachability::addressText(std::uint32_t address) {
    return std::to_string(byteAt(address, 0)) + "." + std::to_string(byteAt(address, 1)) + "." +
           std::to_string(byteAt(address, 2)) + "." + std::to_string(byteAt(address, 3));
}

std::uint32_t Reachability::computeFlags() const {
    NetworkStatus::Kind kind = NetworkStatus::current();
    bool loopback = isHost_ ? target_ == "localhost" : byteAt(address_, 0) == 127;
    bool linkLocal = !isHost_ && byteAt(address_, 0) == 169 && byteAt(address_, 1) == 254;
    if (loopback) return Reachable | IsLocalAddress | IsDirect;
    switch (kind) {
        case NetworkStatus::Kind::None: return 0;
        case NetworkStatus::Kind::WiFi: return linkLocal ? (Reachable | IsDirect) : std::uint32_t(Reachable);
        // A link-local address gets 0 here; any other target gives 1|2|262144 = 262147.
        case NetworkStatus::Kind::WWAN: return linkLocal ? 0 : (Reachable | TransientConnection | IsWWAN);
    }
    return 0;
}

std::optional<std::uint32_t> Reachability::flags() const {
    if (const Value* pinned = Settings::shared().find("device.reachability")) {
        if (const Value* v = pinned->get(target_)) {
            if (v->isNull()) return std::nullopt;
            // A pinned number wins over the network; null means unreadable, and any other value
            // falls back to the computed flags.
            if (auto n = v->toInteger()) return std::uint32_t(*n);
        }
    }
    return computeFlags();
}

bool Reachability::start(Callback callback) {
    if (started_ || !callback) return false;
    started_ = true;
    callback_ = std::move(callback);
    last_ = flags();
    auto& r = registry();
    r.monitors.erase(std::remove_if(r.monitors.begin(), r.monitors.end(),
                                    [](const std::weak_ptr<Reachability>& w) { return w.expired(); }),
                     r.monitors.end());
    r.monitors.push_back(weak_from_this());
    // Only one observation is made for the process; later starts reuse it.
    if (!r.observation.isPending())
        r.observation = NetworkStatus::observe([](NetworkStatus::Kind) { Reachability::refreshAll(); });
    return true;
}

void Reachability::stop() {
    if (!started_) return;
    started_ = false;
    reports_.cancelAll();
    callback_ = nullptr;
}

void Reachability::check() {
    if (!started_) return;
    auto now = flags();
    // nullopt differs from every number, so a change to or from unreadable flags is reported, with
    // 0 passed for unreadable.
    if (now == last_) return;
    last_ = now;
    std::weak_ptr<Reachability> weak = weak_from_this();
    std::uint32_t value = now.value_or(0);
    reports_ += RunLoop::main().defer([weak, value] {
        // Held while reporting: the callback may let the monitor go.
        auto self = weak.lock();
        if (!self) return;
        // A copy, so a callback that calls stop() and clears callback_ does not destroy the
        // function while it is running.
        auto callback = self->callback_;
        if (callback) callback(value);
    });
}

void Reachability::refreshAll() {
    std::vector<std::shared_ptr<Reachability>> live;
    for (const auto& w : registry().monitors)
        if (auto m = w.lock()) live.push_back(m);
    // Locked into strong pointers first, so no monitor ends in the middle of the pass.
    for (const auto& m : live) m->check();
}

}  // namespace kit
