#pragma once
// The transport under every HTTP client: libcurl transfers driven by one
// I/O thread of the process on a single multi handle.
//
// - send() may be called from any thread; it never blocks on the network.
// - Each request ends in exactly one completion, posted to the loop that
//   sent it (RunLoop::current() when send() runs), unless its task was
//   cancelled or destroyed first: then none (see HttpTask.h).
// - Certificates and host names are verified (the system's trust store);
//   only http and https are spoken, also across redirects, which are
//   followed as the platform follows them.
// - The time-out covers the whole exchange and runs in real time.
// - With the simulated network down (NetworkStatus none) every request fails
//   at once with "The Internet connection appears to be offline.".
// - Every request and its outcome are logged through Log::line, which hides
//   the values of key=, token= and other secret parameters.

#include <cstddef>
#include <functional>
#include <memory>

#include "kit/net/HttpMessage.h"
#include "kit/net/HttpTask.h"

namespace kit {

class HttpSession {
public:
    using Completion = HttpTask::Completion;

    static HttpSession& shared();

    [[nodiscard]] HttpTask send(HttpRequest request, Completion completion);
    // Transfers started and not yet finished. When it drops, the finished
    // transfer's completion is already posted (tests wait for 0).
    std::size_t activeTransfers() const;
    // Replies larger than this fail (guards memory); default 64 MiB.
    static constexpr std::size_t kMaximumReplySize = 64u << 20;
    // The schemes a request to url may be redirected to: "https" for an
    // https request (a redirect never lowers the scheme), else "http,https".
    static std::string redirectProtocols(const std::string& url);

private:
    HttpSession() = default;
};

}  // namespace kit
