#include "kit/foundation/SharedInstances.h"

#include <mutex>
#include <vector>

namespace kit {

namespace {
struct Registry {
    std::mutex mutex;
    std::vector<SharedInstances::Reset> resets;
};
Registry& registry() {
    static Registry r;
    return r;
}
}  // namespace

void SharedInstances::add(Reset reset) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().resets.push_back(std::move(reset));
}

void SharedInstances::resetAll() {
    // A reset may make or register another instance (an old instance's end
    // asking for a shared one): the list is copied, never walked under the lock.
    std::vector<Reset> resets;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        resets = registry().resets;
    }
    for (auto it = resets.rbegin(); it != resets.rend(); ++it) (*it)();
}

}  // namespace kit
