/*
 * Keeps observers as token-tagged entries in one shared list. addObserver appends an entry under
 * the next token and returns a handle bound to the list and that token. post first collects the
 * matching tokens, then looks each one up again before calling it. So observers removed during a
 * post are skipped, and observers added during it wait for the next post.
 */
#include "kit/foundation/NotificationCenter.h"

#include <algorithm>

namespace kit {

struct NotificationCenter::Observers {
    struct Entry {
        std::uint64_t token;
        std::string name;
        Handler handler;
    };
    std::vector<Entry> entries;
    std::uint64_t next = 1;

    void remove(std::uint64_t token) {
        Handler doomed;  // its captures may reach the centre when destroyed
        auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.token == token; });
        if (it == entries.end()) return;
        // Moving the handler out delays its destruction to the end of remove, after the entry has
        // been erased.
        doomed = std::move(it->handler);
        entries.erase(it);
    }
    bool contains(std::uint64_t token) const {
        return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.token == token; });
    }
};

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::NotificationCenter() : observers_(std::make_shared<Observers>()) {}

NotificationCenter::~NotificationCenter() = default;

Cancellable NotificationCenter::addObserver(const std::string& name, Handler handler) {
    std::uint64_t t = observers_->next++;
    observers_->entries.push_back(Observers::Entry{t, name, std::move(handler)});
    return Cancellable(std::make_shared<RegistryEntry<Observers>>(observers_, t));
}

void NotificationCenter::post(const std::string& name, const void* object, Value userInfo) {
    Notification note{name, object, std::move(userInfo)};
    // The local shared reference keeps the list alive through the loop, even if a handler ends the
    // centre.
    auto observers = observers_;
    std::vector<std::uint64_t> tokens;
    for (const auto& e : observers->entries)
        if (e.name == name) tokens.push_back(e.token);
    for (auto t : tokens) {
        // Look the observer up again: an earlier handler may have removed it.
        auto& entries = observers->entries;
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.token == t; });
        if (it == entries.end()) continue;
        // The copy keeps the running handler alive if that handler removes its own observer.
        Handler h = it->handler;
        h(note);
    }
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
    return std::count_if(observers_->entries.begin(), observers_->entries.end(),
                         [&](const auto& e) { return e.name == name; });
}

}  // namespace kit
