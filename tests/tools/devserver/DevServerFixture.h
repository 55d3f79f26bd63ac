#pragma once
// Helpers of the development server's tests: the real sample data, a
// server started in-process on an ephemeral 127.0.0.1 port, and a plain
// HTTP client to talk to it.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "devserver/DevServer.h"
#include "devserver/SampleData.h"
#include "support/TestEnvironment.h"

namespace devtest {

// resources/sample/places.json of the source tree, loaded once.
std::shared_ptr<const devserver::SampleData> sampleData();
// resources/sample/customers.json of the source tree, loaded once.
std::shared_ptr<const devserver::CustomerData> customerData();
// The sample place with that English name (fails the test when missing).
const devserver::SamplePlace& place(const std::string& nameEn);

struct HttpReply {
    int status = 0;  // 0: no answer
    std::string contentType;
    std::string body;
    // The body as JSON (discarded when it is not JSON).
    nlohmann::json json() const;
};

// "a=1&b=x%20y": each value percent-encoded as UTF-8.
std::string query(const std::vector<std::pair<std::string, std::string>>& items);

class RunningServer {
public:
    // Logs the device log into a fresh temporary folder unless a path is given.
    explicit RunningServer(std::string deviceLogPath = "",
                           std::shared_ptr<const devserver::SampleData> data = sampleData());
    ~RunningServer();

    devserver::DevServer& server() { return *server_; }
    std::string baseURL() const { return server_->baseURL(); }
    const std::string& deviceLogPath() const { return logPath_; }

    HttpReply get(const std::string& pathAndQuery);
    HttpReply post(const std::string& path, const std::string& body,
                   const std::string& contentType = "application/x-www-form-urlencoded");
    // The request lines the server logged, once there are at least count
    // of them (the server logs after it has answered), or after a few
    // seconds of real time.
    std::vector<std::string> logged(std::size_t count);

private:
    testsupport::TempDir dir_;
    std::string logPath_;
    std::mutex logMutex_;
    std::condition_variable logChanged_;
    std::vector<std::string> logged_;
    std::unique_ptr<devserver::DevServer> server_;
};

}  // namespace devtest
