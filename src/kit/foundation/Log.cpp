#include "kit/foundation/Log.h"

#include <algorithm>
#include <iostream>
#include <mutex>
#include <regex>

namespace kit {

namespace {
struct LogState {
    std::mutex mutex;
    Log::Sink sink;
    std::vector<std::string> secrets;
};
// Never destroyed: objects that live until exit may still log from their
// destructors.
LogState& state() {
    static LogState* s = new LogState;
    return *s;
}

const std::regex& secretParameter() {
    // name=value inside a URL, a query or a form body; the value runs to the
    // next separator.
    static const std::regex& re = *new std::regex(
        R"(((?:^|[?&;\s"'(])(?:key|token|pnsToken|sig|signature|password|passwd|secret|access_token|api_key|apikey)=)([^&#\s"')]*))",
        std::regex::icase);
    return re;
}
}  // namespace

std::string Log::redact(const std::string& text) {
    std::string out = std::regex_replace(text, secretParameter(), "$1***");
    std::vector<std::string> secrets;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        secrets = state().secrets;
    }
    for (const auto& s : secrets) {
        if (s.empty()) continue;
        std::size_t pos = 0;
        while ((pos = out.find(s, pos)) != std::string::npos) {
            out.replace(pos, s.size(), "***");
            pos += 3;
        }
    }
    return out;
}

void Log::line(const std::string& text) {
    std::string safe = redact(text);
    Sink sink;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        sink = state().sink;
    }
    if (sink) {
        sink(safe);
    } else {
        std::lock_guard<std::mutex> lock(state().mutex);
        std::cerr << safe << '\n';
    }
}

void Log::setSink(Sink sink) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().sink = std::move(sink);
}

void Log::addSecret(const std::string& secret) {
    // Very short texts would hide ordinary words; keys are long.
    if (secret.size() < 6) return;
    std::lock_guard<std::mutex> lock(state().mutex);
    if (std::find(state().secrets.begin(), state().secrets.end(), secret) == state().secrets.end())
        state().secrets.push_back(secret);
}

struct LogCapture::State {
    std::mutex mutex;
    std::vector<std::string> lines;
};

LogCapture::LogCapture() : state_(std::make_shared<State>()) {
    auto s = state_;
    Log::setSink([s](const std::string& line) {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->lines.push_back(line);
    });
}

LogCapture::~LogCapture() { Log::setSink(nullptr); }

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->lines;
}

bool LogCapture::contains(const std::string& fragment) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return std::any_of(state_->lines.begin(), state_->lines.end(),
                       [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
}

}  // namespace kit
