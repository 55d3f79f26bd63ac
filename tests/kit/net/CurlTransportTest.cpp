/*
 * Runs kit::CurlTransport with a loader that the test passes in, so a test can make loading
 * libcurl fail, or count how often it happens and on which thread. add wraps a URL in a Job whose
 * finished callback appends the URL and its response to ended_ under mutex_. settle polls the
 * transport's count until it reaches zero, within ten seconds of real time, and then runs the
 * loop. ended copies the results under the same lock. start must come before add, since add uses
 * transport_.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kit/net/CurlLibrary.h"
#include "kit/net/CurlTransport.h"
#include "support/LoopbackServer.h"
#include "support/TestEnvironment.h"

namespace {

using testsupport::LoopbackServer;

// A transport of the test's own, and what its transfers ended with (on
// its I/O thread).
class CurlTransportTest : public testsupport::KitTest {
protected:
    // The transport calls the loader; on failure the loader writes a message through its pointer
    // and returns null.
    void start(kit::CurlTransport::Loader load) { transport_ = std::make_unique<kit::CurlTransport>(std::move(load)); }

    std::shared_ptr<kit::HttpTask::Exchange> add(const std::string& url) {
        kit::CurlTransport::Job job;
        job.request.url = url;
        // ++ids_ gives each task its own id, starting at 1.
        job.task = std::make_shared<kit::HttpTask::Exchange>(++ids_, nullptr);
        job.finished = [this, url](kit::HttpResponse response) {
            // Locked because finished runs on the transport's I/O thread while the test reads
            // ended_ from its own thread.
            std::lock_guard<std::mutex> lock(mutex_);
            ended_.emplace_back(url, std::move(response));
        };
        // Copied before the job is moved into the transport.
        auto task = job.task;
        transport_->add(std::move(job));
        return task;
    }

    // Waits, bounded in real time, until every transfer has ended.
    bool settle() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (transport_->count() > 0) {
            // Returning false lets the test fail through ASSERT_TRUE instead of hanging.
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        runUntilIdle();
        return true;
    }

    std::vector<std::pair<std::string, kit::HttpResponse>> ended() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ended_;
    }

    void TearDown() override {
        // Members are destroyed in reverse order, which would end mutex_ and ended_ before
        // transport_; resetting transport_ first keeps both alive while it shuts down.
        transport_.reset();
        KitTest::TearDown();
    }

    std::unique_ptr<kit::CurlTransport> transport_;
    std::mutex mutex_;
    std::vector<std::pair<std::string, kit::HttpResponse>> ended_;
    std::uint64_t ids_ = 0;
};

TEST_F(CurlTransportTest, WithoutLibcurlEveryTransferFailsNamingIt) {
    std::atomic<int> loads{0};
    start([&loads](std::string* error) -> const kit::CurlLibrary* {
        ++loads;
        *error = "cannot load libcurl.so.4 (libcurl.so.4: cannot open shared object file)";
        return nullptr;
    });
    auto cancelled = add("http://127.0.0.1:9/cancelled");
    // Cancelled before it can run, so it must never show up in ended().
    cancelled->cancel();
    add("http://127.0.0.1:9/first");
    // Two separate batches show that a failed load is not tried again for a later transfer.
    ASSERT_TRUE(settle());
    add("http://127.0.0.1:9/second");
    ASSERT_TRUE(settle());

    auto results = ended();
    // Three transfers were added and one was cancelled, so there are two ends.
    ASSERT_EQ(results.size(), 2u) << "one end for each transfer not cancelled";
    for (const auto& [url, response] : results) {
        ASSERT_TRUE(response.error) << url;
        EXPECT_EQ(response.error->code, kit::HttpError::Code::Unknown);
        EXPECT_NE(response.error->detail.find("cannot load libcurl.so.4"), std::string::npos) << response.error->detail;
        EXPECT_EQ(response.error->url, url);
        EXPECT_EQ(response.statusCode, 0);
    }
    // The cancelled transfer left no entry, so the first result belongs to the first transfer that
    // was added.
    EXPECT_EQ(results[0].first, "http://127.0.0.1:9/first");
    EXPECT_EQ(loads.load(), 1) << "the library is looked for once";
}

TEST_F(CurlTransportTest, TheLibraryIsLoadedByTheFirstTransferAndCarriesIt) {
    LoopbackServer server;
    server.reply("GET", "/hello", LoopbackServer::json(R"({"hello":1})"));
    std::atomic<int> loads{0};
    std::atomic<bool> onMainThread{false};
    start([&](std::string* error) {
        ++loads;
        // Recorded inside the loader, so it shows which thread the first transfer loaded the
        // library on.
        onMainThread = loop().isMainThread();
        return kit::CurlLibrary::get(error);
    });
    add(server.url("/hello"));
    ASSERT_TRUE(settle());
    add(server.url("/hello"));
    ASSERT_TRUE(settle());

    auto results = ended();
    ASSERT_EQ(results.size(), 2u);
    for (const auto& [url, response] : results) {
        EXPECT_FALSE(response.error) << (response.error ? response.error->detail : "");
        EXPECT_EQ(response.statusCode, 200);
        EXPECT_EQ(response.body, R"({"hello":1})");
    }
    EXPECT_EQ(loads.load(), 1);
    EXPECT_FALSE(onMainThread.load()) << "libcurl is loaded on the I/O thread";
}

}  // namespace
