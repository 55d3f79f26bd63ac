#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "location/PickerState.h"

namespace {

using Attempt = PickerState::Attempt;
using Lookup = PickerState::Lookup;

// Steps by name, so that each case reads as the sequence of events.
void apply(PickerState& s, const std::string& step) {
    if (step == "start") s.startAttempt();
    else if (step == "timeOut") s.timeOut(2);
    else if (step == "stop") s.stopAttempt();
    else if (step == "lookup") s.beginLookup();
    else if (step == "pick") s.beginSearchPick();
    else if (step == "answer") s.lookupAnswered();
    else if (step == "giveUp") s.endLookup();
    else if (step == "leave") s.leave();
    else FAIL() << "unknown step " << step;
}

TEST(PickerStateTest, TransitionsTable) {
    struct Case {
        std::vector<std::string> steps;
        Attempt attempt;
        Lookup lookup;
        int timeOuts;
        bool left;
    };
    const Case cases[] = {
        {{}, Attempt::Stopped, Lookup::None, 0, false},
        {{"start"}, Attempt::Locating, Lookup::None, 0, false},
        {{"start", "timeOut", "timeOut"}, Attempt::Locating, Lookup::None, 2, false},
        // The third time-out ends the attempt; the count stays readable.
        {{"start", "timeOut", "timeOut", "timeOut"}, Attempt::Stopped, Lookup::None, 3, false},
        {{"start", "timeOut", "timeOut", "timeOut", "start"}, Attempt::Locating, Lookup::None, 0, false},
        // Only a locating attempt times out.
        {{"timeOut"}, Attempt::Stopped, Lookup::None, 0, false},
        {{"pick", "timeOut"}, Attempt::AwaitingPick, Lookup::SearchPick, 0, false},
        // A result after the centring stops the attempt; a count stays.
        {{"start", "timeOut", "stop"}, Attempt::Stopped, Lookup::None, 1, false},
        // Lookups: a map-centre lookup leaves the attempt alone.
        {{"lookup"}, Attempt::Stopped, Lookup::Pending, 0, false},
        {{"start", "lookup", "giveUp"}, Attempt::Locating, Lookup::None, 0, false},
        {{"lookup", "answer"}, Attempt::Stopped, Lookup::None, 0, false},
        // A search pick waits for its own result, or shares a running attempt's.
        {{"lookup", "pick"}, Attempt::AwaitingPick, Lookup::SearchPick, 0, false},
        {{"start", "pick"}, Attempt::Locating, Lookup::SearchPick, 0, false},
        {{"pick", "lookup"}, Attempt::AwaitingPick, Lookup::SearchPick, 0, false},
        {{"pick", "answer"}, Attempt::AwaitingPick, Lookup::None, 0, false},
        {{"pick", "answer", "stop"}, Attempt::Stopped, Lookup::None, 0, false},
        // A pick given up (failure, guard) ends the wait for it; an attempt
        // that was running runs on, with its time-outs.
        {{"pick", "giveUp"}, Attempt::Stopped, Lookup::None, 0, false},
        {{"start", "pick", "giveUp"}, Attempt::Locating, Lookup::None, 0, false},
        {{"start", "pick", "giveUp", "timeOut"}, Attempt::Locating, Lookup::None, 1, false},
        // Leaving is final.
        {{"start", "pick", "leave"}, Attempt::Stopped, Lookup::None, 0, true},
        {{"leave", "start", "lookup", "pick", "timeOut"}, Attempt::Stopped, Lookup::None, 0, true},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const auto& step : c.steps) trace += step + " ";
        SCOPED_TRACE(trace);
        PickerState s;
        for (const auto& step : c.steps) apply(s, step);
        EXPECT_EQ(s.attempt(), c.attempt);
        EXPECT_EQ(s.lookup(), c.lookup);
        EXPECT_EQ(s.timeOuts(), c.timeOuts);
        EXPECT_EQ(s.hasLeft(), c.left);
        // The derived questions never disagree with the state.
        EXPECT_EQ(s.awaitsFirstResult(), c.attempt != Attempt::Stopped);
        EXPECT_EQ(s.isLookupPending(), c.lookup != Lookup::None);
        EXPECT_EQ(s.isSearchPickPending(), c.lookup == Lookup::SearchPick);
    }
}

TEST(PickerStateTest, TimeOutsAnswerRetryUntilTheRetriesAreSpent) {
    PickerState s;
    s.startAttempt();
    EXPECT_EQ(s.timeOut(2), PickerState::AfterTimeOut::Retry);
    EXPECT_EQ(s.timeOut(2), PickerState::AfterTimeOut::Retry);
    EXPECT_EQ(s.timeOut(2), PickerState::AfterTimeOut::GiveUp);
    EXPECT_EQ(s.timeOut(2), PickerState::AfterTimeOut::GiveUp) << "nothing left to time out";
    EXPECT_EQ(s.timeOuts(), 3);
}

TEST(PickerStateTest, EndingALookupSaysWhetherOneWasPending) {
    PickerState s;
    EXPECT_FALSE(s.endLookup());
    EXPECT_FALSE(s.lookupAnswered());
    s.beginLookup();
    EXPECT_TRUE(s.lookupAnswered());
    s.beginSearchPick();
    EXPECT_TRUE(s.endLookup());
    s.beginLookup();
    s.leave();
    EXPECT_FALSE(s.endLookup()) << "leaving ended it";
}

}  // namespace
