/*
 * Lets a decode be stopped from another thread. A thread-local pointer holds the flag of the
 * innermost Watch on each thread. Watch saves and restores the previous pointer, requested() reads
 * it, and cancel() sets the flag and wakes decodes waiting for budget.
 */
#include "kit/foundation/DecodeCancel.h"

#include <utility>

#include "kit/foundation/DecodeBudget.h"

namespace kit {

namespace {
thread_local const std::atomic<bool>* watched = nullptr;
}  // namespace

void DecodeCancel::cancel(const Token& token) {
    if (!token) return;
    token->store(true, std::memory_order_relaxed);
    DecodeBudget::shared().wakeWaiters();
}

DecodeCancel::Watch::Watch(Token token) : token_(std::move(token)), previous_(watched) {
    watched = token_.get();
}

DecodeCancel::Watch::~Watch() { watched = previous_; }

bool DecodeCancel::requested() {
    return watched && watched->load(std::memory_order_relaxed);
}

}  // namespace kit
