#include "kit/location/ServiceRequests.h"

#include "kit/foundation/Format.h"
#include "kit/foundation/Settings.h"
#include "kit/net/FormEncoding.h"
#include "kit/net/HttpSession.h"
#include "kit/net/HttpTask.h"

namespace kit {

ServiceRequests::~ServiceRequests() { cancelAll(); }

void ServiceRequests::get(const std::string& url, Completion completion) {
    HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.headers.push_back({"Accept", "application/json"});
    // Public services (Nominatim's usage policy) ask every client to name itself.
    request.headers.push_back({"User-Agent", Settings::shared().string("services.userAgent", "placetag")});
    std::uint64_t id = next_++;
    // This object holds the handle, so the completion never outlives it.
    // Completions are posted, never run inside send(), so the task is
    // registered before its completion removes it.
    tasks_[id] = HttpSession::shared().send(
        std::move(request), [this, id, completion = std::move(completion)](const HttpResponse& r) {
            tasks_.erase(id);
            completion(r);
        });
}

void ServiceRequests::cancelAll() {
    // Cancelling destroys completions, which may reach this object.
    auto doomed = std::move(tasks_);
    tasks_.clear();
}

std::string ServiceRequests::query(const Parameters& parameters) {
    std::string out;
    for (const auto& [name, value] : parameters) {
        if (!out.empty()) out += '&';
        out += FormEncoding::escape(name);
        out += '=';
        out += FormEncoding::escape(value);
    }
    return out;
}

std::string ServiceRequests::join(const std::string& base, const std::string& path) {
    std::string b = base;
    while (!b.empty() && b.back() == '/') b.pop_back();
    return b + path;
}

std::string ServiceRequests::number(double value) { return fmt::number(value); }

}  // namespace kit
