#pragma once
// The process-wide single instances (the application, the device, the
// position source, the user defaults, each layer's shared services and
// screens' holders) and the one way to drop them all.
//
// A single instance is made on first use and then stays until resetAll();
// the next use after that makes a fresh one from the settings, home and run
// loop of that moment. Each kind keeps its instance in a SharedInstance<T>,
// which registers itself here the first time it makes one; process-wide
// state that is not an object registers its own reset with add().
//
// resetAll() drops the instances in the reverse order of their registration
// (a later instance may use an earlier one, as with statics at exit). Who
// still holds an old instance keeps it alive; it is just no longer the shared
// one. Only the test environment (testsupport::KitTest) calls resetAll(),
// before and after every test; the application never does.
//
// get() and add() may be called on any thread; resetAll() runs on the main
// thread.

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace kit {

class SharedInstances {
public:
    using Reset = std::function<void()>;

    // Registers one kind's reset; each kind registers once.
    static void add(Reset reset);
    // Runs every registered reset, the latest registered first.
    static void resetAll();
};

template <class T>
class SharedInstance {
public:
    using Make = std::function<std::shared_ptr<T>()>;
    // What a dropped instance does before its holders let it go (leave the
    // view tree, say); nothing by default.
    using End = std::function<void(T&)>;

    SharedInstance() : make_([] { return std::make_shared<T>(); }) {}
    explicit SharedInstance(Make make, End end = nullptr) : make_(std::move(make)), end_(std::move(end)) {}
    SharedInstance(const SharedInstance&) = delete;
    SharedInstance& operator=(const SharedInstance&) = delete;

    // The instance, made (and on the first time registered) when there is
    // none. Any thread.
    std::shared_ptr<T> get() {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (!instance_) {
            if (!registered_) {
                registered_ = true;
                SharedInstances::add([this] { drop(); });
            }
            instance_ = make_();
        }
        return instance_;
    }

private:
    // The old instance ends after the slot is empty and unlocked, so whatever
    // its end asks for the shared instance gets a fresh one.
    void drop() {
        std::shared_ptr<T> old;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            old = std::move(instance_);
        }
        if (old && end_) end_(*old);
    }

    std::recursive_mutex mutex_;
    Make make_;
    End end_;
    std::shared_ptr<T> instance_;
    bool registered_ = false;
};

}  // namespace kit
