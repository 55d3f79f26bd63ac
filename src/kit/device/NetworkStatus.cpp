/*
 * Holds the simulated network kind in one process-wide atomic, read lazily from the
 * "device.network" setting. Changes fan out to observers kept in a mutex-guarded list of token and
 * callback pairs. current() uses double-checked locking so that the setting is read once, and it
 * registers a reset hook with SharedInstances the first time. set() takes a snapshot of the list
 * under the lock and calls each observer outside it; Registration handles remove their entries by
 * token.
 */
#include "kit/device/NetworkStatus.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "kit/foundation/Settings.h"
#include "kit/foundation/SharedInstances.h"

namespace kit {

namespace {
// Tokens start at 1 and only increase, so a later observer does not get a cancelled observer's
// token.
struct Observers {
    std::mutex mutex;
    std::vector<std::pair<NetworkStatus::Token, NetworkStatus::Observer>> list;
    NetworkStatus::Token next = 1;
};
// Never destroyed: handles held in other statics may still cancel at exit.
Observers& observers() {
    static Observers* o = new Observers;
    return *o;
}

// The network now, as a Kind's number; kUnread until the setting was read.
constexpr int kUnread = -1;
std::atomic<int>& state() {
    static std::atomic<int> s{kUnread};
    return s;
}
std::mutex& readMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

NetworkStatus::Kind NetworkStatus::current() {
    // Fast path without the lock once a kind is stored; the reload under readMutex keeps two
    // threads from both reading the setting.
    int now = state().load(std::memory_order_acquire);
    if (now != kUnread) return Kind(now);
    std::lock_guard<std::mutex> lock(readMutex());
    now = state().load(std::memory_order_acquire);
    if (now == kUnread) {
        // Registered once only: the hook drops the state back to kUnread, so the next call reads
        // the setting again.
        static const bool registered = [] {
            SharedInstances::add([] { state().store(kUnread, std::memory_order_release); });
            return true;
        }();
        (void)registered;
        // An unrecognised text such as "WiFi" falls back to WiFi.
        now = int(parse(Settings::shared().string("device.network", "wifi")).value_or(Kind::WiFi));
        state().store(now, std::memory_order_release);
    }
    return Kind(now);
}

void NetworkStatus::set(Kind kind) {
    // Reading first also loads the setting, so calling set(WWAN) when the setting already says
    // "wwan" notifies no one.
    Kind before = current();
    state().store(int(kind), std::memory_order_release);
    if (before == kind) return;
    std::vector<std::pair<Token, Observer>> list;
    {
        std::lock_guard<std::mutex> lock(observers().mutex);
        // Observers run on the copy outside the lock, because the mutex is not recursive and an
        // observer may observe or cancel.
        list = observers().list;
    }
    for (const auto& [token, observer] : list) {
        bool still;
        {
            // Checked again for each observer, so one that an earlier observer cancelled during
            // this round is skipped.
            std::lock_guard<std::mutex> lock(observers().mutex);
            still = std::any_of(observers().list.begin(), observers().list.end(),
                                [&](const auto& e) { return e.first == token; });
        }
        if (still) observer(kind);
    }
}

namespace {
// An observer's registration; cancelling takes it off the list.
class Registration : public Cancellable::Target {
public:
    explicit Registration(NetworkStatus::Token token) : token_(token) {}
    // Cancelling twice, or after the entry is gone, finds nothing to erase.
    void cancel() override {
        std::lock_guard<std::mutex> lock(observers().mutex);
        auto& list = observers().list;
        list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& e) { return e.first == token_; }),
                   list.end());
    }
    bool isPending() const override {
        std::lock_guard<std::mutex> lock(observers().mutex);
        const auto& list = observers().list;
        return std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.first == token_; });
    }

private:
    NetworkStatus::Token token_;
};
}  // namespace

Cancellable NetworkStatus::observe(Observer observer) {
    std::lock_guard<std::mutex> lock(observers().mutex);
    Token token = observers().next++;
    observers().list.emplace_back(token, std::move(observer));
    return Cancellable(std::make_shared<Registration>(token));
}

std::string NetworkStatus::name(Kind kind) {
    switch (kind) {
        case Kind::None: return "none";
        case Kind::WWAN: return "wwan";
        case Kind::WiFi: return "wifi";
    }
    return "wifi";
}

std::optional<NetworkStatus::Kind> NetworkStatus::parse(const std::string& text) {
    // Only exact lowercase names match.
    if (text == "none") return Kind::None;
    if (text == "wwan") return Kind::WWAN;
    if (text == "wifi") return Kind::WiFi;
    return std::nullopt;
}

}  // namespace kit
