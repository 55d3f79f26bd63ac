#pragma once
// A handle to work that is waiting to run: a timer, a delayed call, a
// notification observer, an HTTP request. The handle is the work's only
// owner on the caller's side: destroying (or reassigning) it cancels the
// work, so an object that holds its handles needs nothing else when it goes.
//
// - Move-only. A moved-from or default handle holds nothing.
// - cancel() and the destructor are idempotent and harmless after the work
//   ran; once either returns, the work never runs (see RunLoop.h for the
//   rule on threads).
// - isPending() holds while the work may still run: a scheduled timer, an
//   observer still registered, a request whose completion has not run.
// - Cancellables is a bag of handles that cancels them all together.
//
// Handles of loop work (timers, deferred calls, observers, requests) are
// used and destroyed on the thread of the loop that made them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kit {

class Cancellable {
public:
    // What a handle points at; implemented by the loop, the notification
    // centre, the HTTP transport and other sources of callbacks.
    class Target {
    public:
        virtual ~Target() = default;
        virtual void cancel() = 0;
        virtual bool isPending() const = 0;
    };

    Cancellable() noexcept = default;
    explicit Cancellable(std::shared_ptr<Target> target) noexcept : target_(std::move(target)) {}
    Cancellable(Cancellable&& other) noexcept = default;
    // Cancels what this handle held before taking over other's work.
    Cancellable& operator=(Cancellable&& other) noexcept;
    Cancellable(const Cancellable&) = delete;
    Cancellable& operator=(const Cancellable&) = delete;
    ~Cancellable();

    void cancel();
    bool isPending() const { return target_ && target_->isPending(); }

    // Lets the work run with no owner: the handle lets go without
    // cancelling. Only for work whose owner is the loop itself (an
    // animation's completion block, which the platform always calls).
    void detach() noexcept { target_.reset(); }

protected:
    const std::shared_ptr<Target>& target() const { return target_; }

private:
    std::shared_ptr<Target> target_;
};

// The handle of an entry in a registry that its owner holds by shared
// pointer (observer and subscriber lists): cancelling calls
// remove(token), and the entry is pending while contains(token) holds;
// once the registry has gone, the handle holds nothing.
template <class Registry>
class RegistryEntry : public Cancellable::Target {
public:
    RegistryEntry(std::weak_ptr<Registry> registry, std::uint64_t token)
        : registry_(std::move(registry)), token_(token) {}
    void cancel() override {
        if (auto registry = registry_.lock()) registry->remove(token_);
    }
    bool isPending() const override {
        auto registry = registry_.lock();
        return registry && registry->contains(token_);
    }

private:
    std::weak_ptr<Registry> registry_;
    std::uint64_t token_;
};

// A bag of handles, all cancelled when the bag is destroyed or cancelAll()
// runs. Handles whose work has finished are dropped as new ones arrive.
class Cancellables {
public:
    Cancellables() = default;
    Cancellables(Cancellables&&) noexcept = default;
    Cancellables& operator=(Cancellables&& other) noexcept;
    ~Cancellables() { cancelAll(); }

    void add(Cancellable handle);
    Cancellables& operator+=(Cancellable handle) {
        add(std::move(handle));
        return *this;
    }
    void cancelAll();
    // Handles whose work may still run.
    std::size_t pending() const;

private:
    std::vector<Cancellable> handles_;
};

}  // namespace kit
