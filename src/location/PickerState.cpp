/*
 * Implements the transitions of the picker's waiting state. Every mutator except leave checks
 * left_ first, so after leave the state stays frozen at Stopped with no lookup.
 */
#include "location/PickerState.h"

void PickerState::startAttempt() {
    if (left_) return;
    attempt_ = Attempt::Locating;
    timeOuts_ = 0;
}

PickerState::AfterTimeOut PickerState::timeOut(int maxRetries) {
    if (left_ || attempt_ != Attempt::Locating) return AfterTimeOut::GiveUp;
    ++timeOuts_;
    // With maxRetries 2, the first and second time-outs retry, and the third stops the attempt and
    // gives up.
    if (timeOuts_ <= maxRetries) return AfterTimeOut::Retry;
    attempt_ = Attempt::Stopped;
    return AfterTimeOut::GiveUp;
}

void PickerState::stopAttempt() {
    if (left_) return;
    attempt_ = Attempt::Stopped;
}

void PickerState::beginLookup() {
    if (left_ || lookup_ != Lookup::None) return;
    lookup_ = Lookup::Pending;
}

void PickerState::beginSearchPick() {
    if (left_) return;
    lookup_ = Lookup::SearchPick;
    if (attempt_ == Attempt::Stopped) attempt_ = Attempt::AwaitingPick;
}

bool PickerState::lookupAnswered() {
    if (left_ || lookup_ == Lookup::None) return false;
    lookup_ = Lookup::None;
    return true;
}

bool PickerState::endLookup() {
    if (left_ || lookup_ == Lookup::None) return false;
    // Only a search pick that turned a stopped picker into AwaitingPick ends that wait here; a
    // Locating attempt is left running.
    if (lookup_ == Lookup::SearchPick && attempt_ == Attempt::AwaitingPick) attempt_ = Attempt::Stopped;
    lookup_ = Lookup::None;
    return true;
}

void PickerState::leave() {
    left_ = true;
    attempt_ = Attempt::Stopped;
    lookup_ = Lookup::None;
}
