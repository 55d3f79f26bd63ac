/*
 * Sets the memory and block-walk limits of a decode from its file's size, and runs the shared
 * budget that the larger decodes draw from. reserve hands out tickets in the order callers ask.
 * Each caller waits on one condition variable until it is cancelled, or until its ticket is being
 * served and its bytes fit. A Reservation gives its bytes back through give(), which wakes the
 * waiters. Waiters cancelled before their turn are kept in abandoned_ so the line can pass over
 * them.
 */
#include "kit/foundation/DecodeBudget.h"

#include <algorithm>
#include <utility>

#include "kit/foundation/DecodeCancel.h"

namespace kit {

namespace {

// A size in the largest unit that keeps it readable: "189 MB", "15 KB".
std::string sizeText(long long bytes) {
    // Adding half a unit before shifting rounds to the nearest unit. Sizes from 10 MB up are shown
    // in MB, and sizes from 10 KB up in KB.
    if (bytes >= (10ll << 20)) return std::to_string((bytes + (1ll << 19)) >> 20) + " MB";
    if (bytes >= (10ll << 10)) return std::to_string((bytes + 512) >> 10) + " KB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

long long DecodeBudget::allowance(long long fileBytes, long long floor) {
    // The file size is clamped to [0, kSharedBytes] before multiplying, so the product cannot
    // overflow. A 15 KB file gets 15360*64 = 983040 bytes on top of 16 MiB. A 15 MB file grows
    // past 768 MiB and is capped there.
    const long long grown = std::max(0ll, std::min(fileBytes, kSharedBytes)) * kBytesPerFileByte;
    return std::min(kSharedBytes, std::max(floor, kFreeBytes + grown));
}

std::optional<std::string> DecodeBudget::refusal(long long needed, long long fileBytes,
                                                 long long floor) {
    // This case fails for any file size, so its text does not name one.
    if (needed > kSharedBytes)
        return "the picture needs more memory to decode than a photo may take (" + sizeText(needed) +
               ")";
    if (needed > allowance(fileBytes, floor))
        return "the picture needs " + sizeText(needed) + " to decode, more than a file of " +
               sizeText(fileBytes) + " may take";
    return std::nullopt;
}

long long DecodeBudget::blockWalks(long long fileBytes) {
    return kFreeBlockWalks + std::max(0ll, fileBytes) * kBlockWalksPerFileByte;
}

DecodeBudget& DecodeBudget::shared() {
    // Never destroyed: decoding threads may still hold reservations at exit.
    static DecodeBudget* budget = new DecodeBudget();
    return *budget;
}

DecodeBudget::DecodeBudget(long long sharedBytes, long long freeBytes)
    : sharedBytes_(sharedBytes), freeBytes_(freeBytes) {}

DecodeBudget::Reservation::Reservation(Reservation&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

DecodeBudget::Reservation& DecodeBudget::Reservation::operator=(Reservation&& other) noexcept {
    if (this != &other) {
        release();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

DecodeBudget::Reservation::~Reservation() { release(); }

void DecodeBudget::Reservation::release() {
    if (budget_) budget_->give(bytes_);
    budget_ = nullptr;
    bytes_ = 0;
}

DecodeBudget::Reservation DecodeBudget::reserve(long long bytes) {
    // Decodes within the free amount, and decodes larger than the whole budget, return an empty
    // reservation at once without taking the lock.
    if (bytes <= freeBytes_ || bytes > sharedBytes_) return Reservation();
    std::unique_lock<std::mutex> lock(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    ++waiting_;
    // The caller must hold the head of the line and also fit. A smaller decode that asked later
    // waits behind a larger one, which keeps the order fair.
    room_.wait(lock, [&] {
        return DecodeCancel::requested() ||
               (serving_ == ticket && used_ + bytes <= sharedBytes_);
    });
    --waiting_;
    // Only cancellation can end the wait without both conditions holding.
    if (serving_ != ticket || used_ + bytes > sharedBytes_) {
        // Cancelled while waiting: give up the place in line.
        if (serving_ == ticket) {
            ++serving_;
            skipAbandoned();
        } else {
            // The place is not being served yet, so it is recorded to be skipped when serving_
            // reaches it.
            abandoned_.insert(ticket);
        }
        // The turn may have passed to someone else, so every waiter rechecks.
        room_.notify_all();
        return Reservation();
    }
    ++serving_;
    // Moving past this ticket may land on abandoned places, which are skipped at once.
    skipAbandoned();
    used_ += bytes;
    // The next in line may fit beside this one.
    room_.notify_all();
    return Reservation(this, bytes);
}

void DecodeBudget::skipAbandoned() {
    while (!abandoned_.empty() && *abandoned_.begin() == serving_) {
        abandoned_.erase(abandoned_.begin());
        ++serving_;
    }
}

void DecodeBudget::wakeWaiters() {
    { std::lock_guard<std::mutex> lock(mutex_); }
    room_.notify_all();
}

void DecodeBudget::give(long long bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        used_ -= bytes;
    }
    room_.notify_all();
}

long long DecodeBudget::inUse() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return used_;
}

int DecodeBudget::waiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
}

}  // namespace kit
