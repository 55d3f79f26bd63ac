#pragma once
// The default notification centre. Observers are called synchronously, in
// the order they were added, on the thread that posts (the main thread).
// An observer removed during a post is not called afterwards.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
    using Token = std::uint64_t;

    static NotificationCenter& defaultCenter();

    // owner keys removeObserver(owner); it is never dereferenced.
    Token addObserver(const void* owner, const std::string& name, Handler handler);
    void removeObserver(Token token);
    void removeObserver(const void* owner);
    void removeObserver(const void* owner, const std::string& name);
    void post(const std::string& name, const void* object = nullptr, Value userInfo = Value());
    std::size_t observerCount(const std::string& name) const;

private:
    struct Entry {
        Token token;
        const void* owner;
        std::string name;
        Handler handler;
    };
    std::vector<Entry> entries_;
    Token next_ = 1;
};

}  // namespace kit
