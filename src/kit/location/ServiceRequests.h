#pragma once
// The GET requests of one web-service client, whose handles it keeps so that
// they are cancelled together. A completion runs once, on the loop that made
// the request, unless its request was cancelled first (cancelAll or
// destruction): then never.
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
#include "kit/net/HttpTask.h"

namespace kit {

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
    std::size_t pending() const { return tasks_.size(); }

    // "name=value&name=value", in the given order.
    static std::string query(const Parameters& parameters);
    // base without its trailing "/" followed by path (which starts with "/").
    static std::string join(const std::string& base, const std::string& path);
    // The shortest decimal text of a coordinate ("116.3975", "-33.868").
    static std::string number(double value);

private:
    std::map<std::uint64_t, HttpTask> tasks_;
    std::uint64_t next_ = 1;
};

}  // namespace kit
