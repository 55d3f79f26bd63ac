#pragma once
// The GET requests of one web-service client, kept so that they can be
// cancelled together. A completion runs once, on the main run loop, unless
// its request was cancelled first (cancelAll or destruction): then never.
//
// Query texts are built from name / value pairs, each percent-encoded on its
// own, so a value holding "&", "=", "#", "+" or a blank can neither add nor
// cut parameters. Requests name the application in their User-Agent (the
// setting "services.userAgent", default "placetag"). Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/net/HttpMessage.h"

namespace kit {

class HttpTask;

class ServiceRequests {
public:
    using Completion = std::function<void(const HttpResponse&)>;
    using Parameters = std::vector<std::pair<std::string, std::string>>;

    ServiceRequests() = default;
    ~ServiceRequests();
    ServiceRequests(const ServiceRequests&) = delete;
    ServiceRequests& operator=(const ServiceRequests&) = delete;

    void get(const std::string& url, Completion completion);
    void cancelAll();
    std::size_t pending() const { return tasks_->size(); }

    // "name=value&name=value", in the given order.
    static std::string query(const Parameters& parameters);
    // base without its trailing "/" followed by path (which starts with "/").
    static std::string join(const std::string& base, const std::string& path);
    // The shortest decimal text of a coordinate ("116.3975", "-33.868").
    static std::string number(double value);

private:
    using Tasks = std::map<std::uint64_t, std::shared_ptr<HttpTask>>;
    std::shared_ptr<Tasks> tasks_ = std::make_shared<Tasks>();
    std::uint64_t next_ = 1;
};

}  // namespace kit
