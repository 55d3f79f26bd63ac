#pragma once
// What a place picker (PXLocationBaseViewController) is waiting for: its
// position attempt, its lookup, and whether it has left. One value instead of
// loose flags, so that states that cannot happen cannot be written: a search
// pick is always a pending lookup, the time-outs belong to an attempt, and
// nothing changes once the picker has left.
//
// Attempt:
//   Stopped       no attempt runs; a result only refreshes the list and map
//                 moves are handled (the picker's "isStopLocation").
//   Locating      locationCheckStart asked for a fix; the picker's 20-second
//                 time-out is armed exactly in this state; the first result
//                 centres the map.
//   AwaitingPick  a search pick asked for the places around the picked place;
//                 its result centres the map (no time-out).
// Lookup:
//   None, Pending (a map-centre lookup: map moves start nothing),
//   SearchPick (a search pick's lookup; its answer keeps the picked place).
//
// Transitions (every one is a no-op once left):
//   startAttempt     -> Locating, time-outs 0
//   timeOut          Locating: counts one; beyond the retries -> Stopped
//   stopAttempt      -> Stopped (a result after its centring, a failure,
//                    the service ending the attempt on its own)
//   beginLookup      None -> Pending (a pending lookup stays what it is)
//   beginSearchPick  -> SearchPick; Stopped -> AwaitingPick (a running
//                    attempt keeps running and its result serves the pick)
//   lookupAnswered   -> None (a result arrived; the attempt is left as is)
//   endLookup        -> None without an answer (failure, guard); a search
//                    pick given up ends AwaitingPick (a Locating attempt
//                    runs on to its own end)
//   leave            final: Stopped, no lookup

class PickerState {
public:
    enum class Attempt { Stopped, Locating, AwaitingPick };
    enum class Lookup { None, Pending, SearchPick };
    enum class AfterTimeOut { Retry, GiveUp };

    Attempt attempt() const { return attempt_; }
    Lookup lookup() const { return lookup_; }
    bool hasLeft() const { return left_; }
    // Time-outs of the current (or last) attempt.
    int timeOuts() const { return timeOuts_; }
    // The next result is the first one an attempt or a search pick waits for.
    bool awaitsFirstResult() const { return attempt_ != Attempt::Stopped; }
    bool isLookupPending() const { return lookup_ != Lookup::None; }
    bool isSearchPickPending() const { return lookup_ == Lookup::SearchPick; }

    void startAttempt();
    // Only a Locating attempt times out; otherwise GiveUp and no change.
    AfterTimeOut timeOut(int maxRetries);
    void stopAttempt();
    void beginLookup();
    void beginSearchPick();
    // Whether a lookup was pending.
    bool lookupAnswered();
    bool endLookup();
    void leave();

private:
    Attempt attempt_ = Attempt::Stopped;
    Lookup lookup_ = Lookup::None;
    int timeOuts_ = 0;
    bool left_ = false;
};
