#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/SharedInstances.h"
#include "support/TestEnvironment.h"

namespace {

// Never destroyed: instances the tests' static slots still hold end at exit
// and note it here, after the statics made later are gone.
std::vector<std::string>& journal() {
    static auto* j = new std::vector<std::string>();
    return *j;
}

// An instance that notes when it ends.
struct Noted {
    explicit Noted(std::string name) : name(std::move(name)) {}
    ~Noted() { journal().push_back("end " + name); }
    std::string name;
    int value = 0;
};

class SharedInstancesTest : public testsupport::KitTest {};

TEST_F(SharedInstancesTest, AnInstanceIsMadeOnFirstUseAndAfreshAfterAReset) {
    static kit::SharedInstance<Noted> slot([] { return std::make_shared<Noted>("a"); });
    auto first = slot.get();
    first->value = 7;
    EXPECT_EQ(slot.get(), first) << "one instance until a reset";

    journal().clear();
    kit::SharedInstances::resetAll();
    EXPECT_TRUE(journal().empty()) << "a holder keeps the old instance alive";
    auto second = slot.get();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->value, 0);
    EXPECT_EQ(first->value, 7) << "the old one is untouched, just no longer shared";
    first.reset();
    EXPECT_EQ(journal(), (std::vector<std::string>{"end a"}));
}

TEST_F(SharedInstancesTest, ResetsRunLatestRegisteredFirstAndEndHooksSeeTheOldInstance) {
    static kit::SharedInstance<Noted> early([] { return std::make_shared<Noted>("early"); });
    static kit::SharedInstance<Noted> late([] { return std::make_shared<Noted>("late"); },
                                           [](Noted& old) { journal().push_back("leave " + old.name); });
    static bool registered = [] {
        kit::SharedInstances::add([] { journal().push_back("state"); });
        return true;
    }();
    (void)registered;
    early.get();
    late.get();
    journal().clear();
    kit::SharedInstances::resetAll();
    // The plain reset registered before both slots' first use (in this
    // process) goes last; the later slot goes before the earlier one.
    const std::vector<std::string> expected = {"leave late", "end late", "end early", "state"};
    EXPECT_EQ(journal(), expected);

    // A slot is registered once: resetting twice ends each instance once.
    early.get();
    journal().clear();
    kit::SharedInstances::resetAll();
    kit::SharedInstances::resetAll();
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "end early"), 1);
}

TEST_F(SharedInstancesTest, WhatAnEndingInstanceAsksForIsAFreshOne) {
    static std::shared_ptr<Noted> askedDuringEnd;
    static kit::SharedInstance<Noted> slot([] { return std::make_shared<Noted>("slot"); },
                                           [](Noted&) { askedDuringEnd = slot.get(); });
    slot.get()->value = 3;
    kit::SharedInstances::resetAll();
    ASSERT_TRUE(askedDuringEnd);
    EXPECT_EQ(askedDuringEnd->value, 0);
    EXPECT_EQ(slot.get(), askedDuringEnd) << "and it stays the shared one";
    askedDuringEnd.reset();
}

}  // namespace
