#pragma once
// Observers of one kind of event, each registered while its handle lasts
// (RunLoop.h, lifetimes). Main thread only.
//
// notify() calls, in the order they were added, the observers registered
// when it starts that are still registered when their turn comes: an
// observer may add or drop observers, or end the list's owner, meanwhile.
// Handles may outlive the list.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kit/foundation/Cancellable.h"

namespace kit {

template <typename... Args>
class ObserverList {
public:
    using Handler = std::function<void(Args...)>;

    ObserverList() : state_(std::make_shared<State>()) {}
    ~ObserverList() { clear(); }
    ObserverList(const ObserverList&) = delete;
    ObserverList& operator=(const ObserverList&) = delete;

    [[nodiscard]] Cancellable add(Handler handler) {
        std::uint64_t id = state_->next++;
        state_->entries.push_back(Entry{id, std::move(handler)});
        return Cancellable(std::make_shared<RegistryEntry<State>>(state_, id));
    }

    void notify(Args... args) const {
        auto state = state_;  // the list may go during a call
        auto entries = state->entries;
        for (const auto& e : entries)
            if (state->contains(e.id) && e.handler) e.handler(args...);
    }

    std::size_t size() const { return state_->entries.size(); }
    bool empty() const { return state_->entries.empty(); }
    // Drops every observer; their handles then hold nothing.
    void clear() {
        auto doomed = std::move(state_->entries);
        state_->entries.clear();
    }

private:
    struct Entry {
        std::uint64_t id;
        Handler handler;
    };
    struct State {
        std::vector<Entry> entries;
        std::uint64_t next = 1;
        bool contains(std::uint64_t id) const {
            return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == id; });
        }
        void remove(std::uint64_t id) {
            auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == id; });
            if (it == entries.end()) return;
            Handler doomed = std::move(it->handler);  // destroyed after the list is consistent
            entries.erase(it);
        }
    };

    std::shared_ptr<State> state_;
};

}  // namespace kit
