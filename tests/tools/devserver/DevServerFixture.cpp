/*
 * Implements the test helpers: the sample places and customers loaded once from the source tree, a
 * query-string builder, and RunningServer, which owns a DevServer bound to an ephemeral loopback
 * port. The server's log callback appends each request line to a mutex-guarded list and wakes any
 * waiter. logged() waits on that list for at most five seconds. get and post open a new httplib
 * client on the server's port for each call and flatten the result into an HttpReply.
 */
#include "DevServerFixture.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cctype>

#include "kit/foundation/PercentEncoding.h"

namespace devtest {

std::shared_ptr<const devserver::SampleData> sampleData() {
    // The function-local static is initialised once, on the first call. A load failure is recorded
    // as a test failure, and the empty pointer is then returned by every later call.
    static std::shared_ptr<const devserver::SampleData> data = [] {
        std::string error;
        auto loaded =
            devserver::SampleData::load(testsupport::sourceDir() + "/resources/sample/places.json", &error);
        if (!loaded) ADD_FAILURE() << "sample data: " << error;
        return loaded;
    }();
    return data;
}

std::shared_ptr<const devserver::CustomerData> customerData() {
    static std::shared_ptr<const devserver::CustomerData> data = [] {
        std::string error;
        auto loaded =
            devserver::CustomerData::load(testsupport::sourceDir() + "/resources/sample/customers.json", &error);
        if (!loaded) ADD_FAILURE() << "sample customers: " << error;
        return loaded;
    }();
    return data;
}

// Searches the places one by one by English name. When none matches, it records a failure and
// returns the first place so the caller still has a reference.
const devserver::SamplePlace& place(const std::string& nameEn) {
    for (const auto& p : sampleData()->places())
        if (p.nameEn == nameEn) return p;
    ADD_FAILURE() << "no sample place named " << nameEn;
    return sampleData()->places().front();
}

// Parsing with exceptions turned off yields a discarded value for non-JSON bodies, which callers
// test with is_discarded().
nlohmann::json HttpReply::json() const { return nlohmann::json::parse(body, nullptr, false); }

std::string query(const std::vector<std::pair<std::string, std::string>>& items) {
    std::string out;
    for (const auto& [name, value] : items) {
        if (!out.empty()) out += "&";
        // Only values go through the encoder; names are appended as given, so they must already be
        // URL-safe.
        out += name + "=" + kit::PercentEncoding::encode(value, "-._~,");
    }
    return out;
}

RunningServer::RunningServer(std::string deviceLogPath, std::shared_ptr<const devserver::SampleData> data)
    : logPath_(deviceLogPath.empty() ? dir_.file("devicelog.jsonl") : std::move(deviceLogPath)) {
    // The callback takes the lock because logged() reads the same list from the test's thread.
    server_ = std::make_unique<devserver::DevServer>(std::move(data), logPath_, [this](const std::string& line) {
        std::lock_guard<std::mutex> lock(logMutex_);
        logged_.push_back(line);
        logChanged_.notify_all();
    });
    server_->setCustomerData(customerData());
    std::string error;
    // Port 0 lets the system pick any free port. A failed bind is recorded as a failure, yet
    // start() is still called.
    if (!server_->bind(0, &error)) ADD_FAILURE() << error;
    server_->start();
}

// server_ is the last member, so it is destroyed first, after this stop. The mutex and list its
// callback touches still exist at that point.
RunningServer::~RunningServer() { server_->stop(); }

namespace {

HttpReply replyOf(const httplib::Result& result) {
    HttpReply r;
    // With no result, for example a refused connection, the reply keeps status 0 and empty fields.
    if (!result) return r;
    r.status = result->status;
    r.contentType = result->get_header_value("Content-Type");
    r.body = result->body;
    return r;
}

}  // namespace

HttpReply RunningServer::get(const std::string& pathAndQuery) {
    httplib::Client client("127.0.0.1", server_->port());
    return replyOf(client.Get(pathAndQuery));
}

HttpReply RunningServer::post(const std::string& path, const std::string& body, const std::string& contentType) {
    httplib::Client client("127.0.0.1", server_->port());
    return replyOf(client.Post(path, body, contentType));
}

std::vector<std::string> RunningServer::logged(std::size_t count) {
    std::unique_lock<std::mutex> lock(logMutex_);
    // Returns whatever has been logged once count lines exist or five seconds pass. A shorter list
    // means the server logged fewer lines in that time.
    logChanged_.wait_for(lock, std::chrono::seconds(5), [&] { return logged_.size() >= count; });
    return logged_;
}

}  // namespace devtest
