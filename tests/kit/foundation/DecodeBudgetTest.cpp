#include "kit/foundation/DecodeBudget.h"
#include "kit/foundation/DecodeCancel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using kit::DecodeBudget;

constexpr long long MB = 1ll << 20;

// Bytes a decode takes for the coefficients of a progressive JPEG: 2 bytes
// a sample, 3 samples a pixel in 4:4:4, 1.5 in 4:2:0.
long long coefficients(long long pixels, bool fullChroma) { return pixels * (fullChroma ? 6 : 3); }

// What may be decoded follows the file's size: real photos of every kind up
// to 100 megapixels (too large to make in a test) are let through by their
// size, and the same claims from small files are not.
TEST(DecodeBudgetTest, TheAllowanceFollowsTheFileNotTheClaim) {
    struct Case {
        const char* what;
        long long needed;
        long long fileBytes;
        bool allowed;
    };
    const Case cases[] = {
        {"48 MP progressive 4:4:4 at quality 92 (15 MB)", coefficients(8000ll * 6000, true) + 8 * MB,
         15 * MB, true},
        {"100 MP progressive 4:2:0 (12 MB)", coefficients(12000ll * 8400, false) + 8 * MB, 12 * MB, true},
        {"100 MP progressive 4:4:4 (25 MB)", coefficients(12000ll * 8400, true) + 8 * MB, 25 * MB, true},
        {"a baseline photo's scaled decode, from any file", 12 * MB, 0, true},
        {"15 KB claiming 55000 x 55000: an eighth is 180 MB", 6875ll * 6875 * 4, 15 << 10, false},
        {"1 KB claiming 16000 x 16000 progressive", coefficients(16000ll * 16000, false), 1 << 10, false},
        {"more than the shared budget, whatever the file", DecodeBudget::kSharedBytes + 1, 1ll << 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto refusal = DecodeBudget::refusal(c.needed, c.fileBytes);
        EXPECT_EQ(!refusal, c.allowed) << refusal.value_or("");
    }
    EXPECT_EQ(*DecodeBudget::refusal(6875ll * 6875 * 4, 15 << 10),
              "the picture needs 180 MB to decode, more than a file of 15 KB may take");
    EXPECT_NE(DecodeBudget::refusal(DecodeBudget::kSharedBytes + 1, 1ll << 40)->find("than a photo may take"),
              std::string::npos);
}

// Decodes past the free amount wait for room in the shared budget, in the
// order they asked; small ones never wait.
TEST(DecodeBudgetTest, LargeDecodesWaitForRoomAndSmallOnesNever) {
    DecodeBudget budget(100 * MB, 10 * MB);
    auto first = budget.reserve(60 * MB);
    EXPECT_EQ(budget.inUse(), 60 * MB);
    auto small = budget.reserve(10 * MB);  // within the free amount
    EXPECT_EQ(budget.inUse(), 60 * MB);

    std::atomic<int> done{0};
    std::thread second([&] {
        auto r = budget.reserve(50 * MB);
        done += 1;
    });
    while (budget.waiting() < 1) std::this_thread::yield();
    // Asked after the waiting one: though it would fit, it waits its turn.
    std::thread third([&] {
        auto r = budget.reserve(20 * MB);
        done += 10;
    });
    while (budget.waiting() < 2) std::this_thread::yield();
    EXPECT_EQ(done.load(), 0);
    EXPECT_EQ(budget.inUse(), 60 * MB);

    first = DecodeBudget::Reservation();  // given back
    second.join();
    third.join();
    EXPECT_EQ(done.load(), 11);
    EXPECT_EQ(budget.inUse(), 0);
    EXPECT_EQ(budget.waiting(), 0);
}

// A decode cancelled while it waits leaves the line at once, and the ones
// behind it are served in their turn as if it had never asked.
TEST(DecodeBudgetTest, ACancelledWaiterLeavesTheLineAndTheOthersKeepTheirTurn) {
    DecodeBudget budget(100 * MB, 10 * MB);
    auto first = budget.reserve(60 * MB);
    auto token = kit::DecodeCancel::makeToken();
    std::atomic<int> cancelledGot{-1};
    std::thread cancelled([&] {
        kit::DecodeCancel::Watch watch(token);
        auto r = budget.reserve(50 * MB);
        cancelledGot = r.bytes() == 0 && kit::DecodeCancel::requested() ? 1 : 0;
    });
    while (budget.waiting() < 1) std::this_thread::yield();
    std::atomic<bool> thirdDone{false};
    std::thread third([&] {
        auto r = budget.reserve(30 * MB);
        thirdDone = r.bytes() == 30 * MB;
    });
    while (budget.waiting() < 2) std::this_thread::yield();

    token->store(true);
    budget.wakeWaiters();
    cancelled.join();
    EXPECT_EQ(cancelledGot.load(), 1);
    // The one behind it fits beside the first now that the line moved on.
    third.join();
    EXPECT_TRUE(thirdDone.load());
    EXPECT_EQ(budget.waiting(), 0);

    // A thread without a watch is never cancelled.
    EXPECT_FALSE(kit::DecodeCancel::requested());
    first = DecodeBudget::Reservation();
    EXPECT_EQ(budget.reserve(90 * MB).bytes(), 90 * MB);
}

}  // namespace
