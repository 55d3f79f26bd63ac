#include "kit/foundation/Cancellable.h"

#include <algorithm>

namespace kit {

Cancellable& Cancellable::operator=(Cancellable&& other) noexcept {
    if (this != &other) {
        cancel();
        target_ = std::move(other.target_);
    }
    return *this;
}

Cancellable::~Cancellable() { cancel(); }

void Cancellable::cancel() {
    // The target stays, so a handle can still answer about its work (a
    // request's state) after cancelling.
    if (target_) target_->cancel();
}

Cancellables& Cancellables::operator=(Cancellables&& other) noexcept {
    if (this != &other) {
        cancelAll();
        handles_ = std::move(other.handles_);
    }
    return *this;
}

void Cancellables::add(Cancellable handle) {
    std::erase_if(handles_, [](const Cancellable& h) { return !h.isPending(); });
    handles_.push_back(std::move(handle));
}

void Cancellables::cancelAll() {
    // Cancelling may destroy callbacks whose destructors add to this bag.
    auto doomed = std::move(handles_);
    handles_.clear();
    for (auto& h : doomed) h.cancel();
}

std::size_t Cancellables::pending() const {
    return std::count_if(handles_.begin(), handles_.end(), [](const Cancellable& h) { return h.isPending(); });
}

}  // namespace kit
