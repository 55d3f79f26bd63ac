/*
 * Reads the platform's time: the steady clock gives the monotonic seconds timers use, and the
 * system clock gives dates.
 */
#include "kit/foundation/Clock.h"

#include <chrono>

namespace kit {

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Date SystemClock::date() const {
    using namespace std::chrono;
    return Date{duration<double>(system_clock::now().time_since_epoch()).count()};
}

}  // namespace kit
