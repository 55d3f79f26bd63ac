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
    std::weak_ptr<Tasks> tasks = tasks_;
    auto task = HttpSession::shared().send(
        std::move(request), [tasks, id, completion = std::move(completion)](const HttpResponse& r) {
            auto live = tasks.lock();
            if (!live || !live->erase(id)) return;  // cancelled meanwhile
            completion(r);
        });
    // Completions are posted, never run inside send(), so the task is
    // registered before its completion can look for it.
    (*tasks_)[id] = std::move(task);
}

void ServiceRequests::cancelAll() {
    Tasks tasks;
    tasks.swap(*tasks_);
    for (auto& [id, task] : tasks)
        if (task) task->cancel();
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
