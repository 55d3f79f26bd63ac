#include "kit/foundation/Log.h"

#include <algorithm>
#include <iostream>
#include <mutex>
#include <string_view>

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

// Names of secret parameters: name=value inside a URL, a query or a form
// body hides the value, which runs to the next separator.
constexpr std::string_view kSecretNames[] = {"key",      "token",  "pnsToken",     "sig",
                                             "signature", "password", "passwd", "secret",
                                             "access_token", "api_key", "apikey"};

// A log line longer than this is cut (after redaction): reply texts can be
// arbitrarily long.
constexpr std::size_t kMaxLineBytes = 4096;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
// What may come before a parameter name.
bool opensParameter(char c) {
    return isSpace(c) || c == '?' || c == '&' || c == ';' || c == '"' || c == '\'' || c == '(';
}
// What ends a parameter value.
bool endsValue(char c) {
    return isSpace(c) || c == '&' || c == '#' || c == '"' || c == '\'' || c == ')';
}
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The length of "name=" of a secret parameter starting at `at`; 0 for none.
std::size_t secretNameAt(const std::string& text, std::size_t at) {
    for (std::string_view name : kSecretNames) {
        if (at + name.size() >= text.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = lower(text[at + i]) == lower(name[i]);
        if (same && text[at + name.size()] == '=') return name.size() + 1;
    }
    return 0;
}

// Hides secret parameter values in one pass over the text.
std::string hideSecretParameters(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t nameLength = 0;
        if (i == 0 || opensParameter(text[i - 1])) nameLength = secretNameAt(text, i);
        if (nameLength == 0) {
            out += text[i++];
            continue;
        }
        out.append(text, i, nameLength);
        out += "***";
        i += nameLength;
        while (i < text.size() && !endsValue(text[i])) ++i;
    }
    return out;
}

// The text cut to at most kMaxLineBytes, not inside a UTF-8 sequence.
void capLength(std::string& text) {
    if (text.size() <= kMaxLineBytes) return;
    std::size_t cut = kMaxLineBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    std::size_t dropped = text.size() - cut;
    text.resize(cut);
    text += "... (" + std::to_string(dropped) + " more bytes)";
}
}  // namespace

std::string Log::redact(const std::string& text) {
    std::string out = hideSecretParameters(text);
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
    capLength(out);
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
