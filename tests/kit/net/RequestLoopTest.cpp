/*
 * Checks that an HTTP completion belongs to the run loop of the thread that issued the request. A
 * completion runs on that loop. When a request is cancelled or its task is dropped, the
 * completion, and anything it captured, is destroyed on that thread. Probe notes the thread that
 * destroys it, and a completion captures it as the only owner. drain waits until the shared
 * session has no active transfers, then runs the main loop so queued completions run or are
 * released before the checks.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "kit/foundation/RunLoop.h"
#include "kit/net/HttpClient.h"
#include "kit/net/HttpSession.h"
#include "support/LoopbackServer.h"
#include "support/TestEnvironment.h"

namespace {

using testsupport::LoopbackServer;
using testsupport::Reply;

// Records the thread its destructor ran on; a completion captures it as its
// only owner, so it dies exactly when the completion does.
class Probe {
public:
    explicit Probe(std::shared_ptr<std::pair<std::mutex, std::thread::id>> record) : record_(std::move(record)) {}
    // The lock is needed because destruction may happen on a transfer or canceller thread while
    // the test reads the record through diedOn.
    ~Probe() {
        std::lock_guard<std::mutex> lock(record_->first);
        record_->second = std::this_thread::get_id();
    }

private:
    std::shared_ptr<std::pair<std::mutex, std::thread::id>> record_;
};

class RequestLoopTest : public testsupport::KitTest {
protected:
    void TearDown() override {
        // Draining before the base teardown lets queued completions finish while the server and
        // the loop still exist.
        drain();
        KitTest::TearDown();
    }
    void drain() {
        EXPECT_TRUE(waitOffLoop([] { return kit::HttpSession::shared().activeTransfers() == 0; }));
        runUntilIdle();
    }
    kit::HttpRequest get(const std::string& path) {
        kit::HttpRequest r;
        r.url = server.url(path);
        return r;
    }

    std::shared_ptr<std::pair<std::mutex, std::thread::id>> record_ =
        std::make_shared<std::pair<std::mutex, std::thread::id>>();
    std::thread::id diedOn() {
        std::lock_guard<std::mutex> lock(record_->first);
        return record_->second;
    }
    LoopbackServer server;
};

TEST_F(RequestLoopTest, ACompletionRunsOnTheLoopThatMadeTheRequest) {
    server.reply("GET", "/a", LoopbackServer::json(R"({"n":1})"));
    kit::HttpClient client(server.baseURL());
    std::thread::id ranOn;
    std::thread::id loopThread;
    int calls = 0;
    // This thread has its own RunLoop on a ManualClock, and runUntil spins only that loop until
    // one callback has fired.
    std::thread other([&] {
        kit::RunLoop own(std::make_shared<kit::ManualClock>());
        loopThread = std::this_thread::get_id();
        auto task = client.GET(
            "/a", {},
            [&](const kit::Value&) {
                ranOn = std::this_thread::get_id();
                ++calls;
            },
            [&](const kit::HttpError&) { ++calls; });
        EXPECT_TRUE(own.runUntil([&] { return calls > 0; }));
    });
    other.join();
    // Running the main loop after the join, with calls still at 1, shows that nothing of the
    // request was posted to it.
    runUntilIdle();  // nothing of that request waits on the main loop
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ranOn, loopThread);
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST_F(RequestLoopTest, ACancelledRequestsCompletionIsDestroyedOnTheRequestingThread) {
    // The gates "0" and "2" match the How values of the two cancelling cases. The server holds
    // those replies until release(gate), and DroppedWhileQueued uses the ungated "/quick".
    for (const char* gate : {"0", "2"}) {
        Reply held = LoopbackServer::json("{}");
        held.gate = gate;
        server.reply("GET", std::string("/held") + gate, held);
    }
    server.reply("GET", "/quick", LoopbackServer::json("{}"));

    enum class How { CancelledInFlight, DroppedWhileQueued, CancelledFromAnotherThread };
    for (How how : {How::CancelledInFlight, How::DroppedWhileQueued, How::CancelledFromAnotherThread}) {
        SCOPED_TRACE(int(how));
        record_->second = std::thread::id();
        int calls = 0;
        std::string gate = std::to_string(int(how));
        std::size_t before = server.requestCount();
        auto probe = std::make_shared<Probe>(record_);
        auto task = kit::HttpSession::shared().send(get(how == How::DroppedWhileQueued ? "/quick" : "/held" + gate),
                                                    [probe, &calls](const kit::HttpResponse&) { ++calls; });
        // After the reset, the completion's capture is the Probe's only owner, so diedOn records
        // where the completion itself is destroyed.
        probe.reset();
        switch (how) {
            case How::CancelledInFlight:
                // Waiting until the server has seen the request makes the cancel hit an in-flight
                // transfer; releasing afterwards lets the held reply finish.
                ASSERT_TRUE(waitOffLoop([&] { return server.requestCount() > before; }));
                task.cancel();
                server.release(gate);
                break;
            case How::DroppedWhileQueued:
                // The reply arrived and its completion waits on the loop.
                ASSERT_TRUE(waitOffLoop([] { return kit::HttpSession::shared().activeTransfers() == 0; }));
                // Assigning an empty task drops the request while its completion sits queued on
                // the loop.
                task = kit::HttpTask();
                break;
            case How::CancelledFromAnotherThread: {
                ASSERT_TRUE(waitOffLoop([&] { return server.requestCount() > before; }));
                std::thread canceller([&] { task.cancel(); });
                canceller.join();
                // The canceller thread has joined, yet the Probe is not yet destroyed, so cancel()
                // did not release the completion on that thread.
                EXPECT_EQ(diedOn(), std::thread::id()) << "handed back to the loop, not destroyed there";
                server.release(gate);
                break;
            }
        }
        drain();
        EXPECT_EQ(calls, 0);
        // Across all three cases the completion never runs, and it is destroyed on the test thread
        // once drain runs the main loop.
        EXPECT_EQ(diedOn(), std::this_thread::get_id());
    }
}

}  // namespace
