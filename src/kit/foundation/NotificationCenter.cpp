#include "kit/foundation/NotificationCenter.h"

#include <algorithm>

namespace kit {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const void* owner, const std::string& name,
                                                          Handler handler) {
    Token t = next_++;
    entries_.push_back(Entry{t, owner, name, std::move(handler)});
    return t;
}

void NotificationCenter::removeObserver(Token token) {
    std::erase_if(entries_, [&](const Entry& e) { return e.token == token; });
}

void NotificationCenter::removeObserver(const void* owner) {
    std::erase_if(entries_, [&](const Entry& e) { return e.owner == owner; });
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name) {
    std::erase_if(entries_, [&](const Entry& e) { return e.owner == owner && e.name == name; });
}

void NotificationCenter::post(const std::string& name, const void* object, Value userInfo) {
    Notification note{name, object, std::move(userInfo)};
    std::vector<Token> tokens;
    for (const auto& e : entries_)
        if (e.name == name) tokens.push_back(e.token);
    for (Token t : tokens) {
        // Look the observer up again: an earlier handler may have removed it.
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.token == t; });
        if (it == entries_.end()) continue;
        Handler h = it->handler;
        h(note);
    }
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
    return std::count_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.name == name; });
}

}  // namespace kit
