#pragma once
// The default notification centre. Observers are called synchronously, in
// the order they were added, on the thread that posts (the main thread).
// addObserver answers the observer's handle: the observer stays while the
// handle does (RunLoop.h, lifetimes). An observer whose handle goes during a
// post is not called afterwards.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/Cancellable.h"
#include "kit/foundation/Value.h"

namespace kit {

struct Notification {
    std::string name;
    const void* object = nullptr;
    Value userInfo;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    [[nodiscard]] Cancellable addObserver(const std::string& name, Handler handler);
    void post(const std::string& name, const void* object = nullptr, Value userInfo = Value());
    std::size_t observerCount(const std::string& name) const;

    struct Observers;

private:
    std::shared_ptr<Observers> observers_;
};

}  // namespace kit
