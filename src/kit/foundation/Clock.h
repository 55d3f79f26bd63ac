#pragma once
// The kit's clock. Every timer, time-out and animation reads time from the
// run loop's clock, so tests swap in a ManualClock and advance it instead of
// sleeping.

#include <memory>

#include "kit/foundation/Value.h"

namespace kit {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic seconds from an arbitrary origin; timers are scheduled on it.
    virtual double now() const = 0;
    // Wall-clock date ("now" as the platform's dates answer it).
    virtual Date date() const = 0;
    // True for a clock that only moves when told to.
    virtual bool isManual() const { return false; }
};

class SystemClock : public Clock {
public:
    double now() const override;
    Date date() const override;
};

// A clock that moves only when the run loop's advance() moves it.
class ManualClock : public Clock {
public:
    // Starts at monotonic 0 and at the given date (default 2026-01-01 00:00 UTC).
    explicit ManualClock(Date start = Date{1767225600.0}) : startDate_(start) {}
    double now() const override { return now_; }
    Date date() const override { return Date{startDate_.secondsSince1970 + now_}; }
    bool isManual() const override { return true; }
    void set(double monotonicSeconds) { now_ = monotonicSeconds; }

private:
    Date startDate_;
    double now_ = 0;
};

}  // namespace kit
