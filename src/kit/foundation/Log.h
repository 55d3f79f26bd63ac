#pragma once
// The developer log: the system's log lines go to a sink (standard error by
// default; tests capture them). Thread-safe.
//
// Secrets never reach the sink in the clear: every line passes through
// redact(), which hides the values of secret query parameters (key, token,
// pnsToken, sig, signature, password, secret, access_token) in any URL or
// query text, and the values of any text registered with addSecret(). It
// reads the line once, front to back (no backtracking), and cuts a line
// longer than 4096 bytes, so a reply text of any length is safe to log.
//
// Lines are written in UTF-8 for people to read: the "\Uxxxx" escapes that
// a collection's "%@" text (Value::description) gives characters beyond
// ASCII become those characters again in the line; the "%@" text itself
// keeps them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class Log {
public:
    using Sink = std::function<void(const std::string& line)>;

    static void line(const std::string& text);
    // Replaces the sink; an empty function restores standard error.
    static void setSink(Sink sink);
    // Texts (API keys from the settings) that are hidden wherever they appear.
    static void addSecret(const std::string& secret);
    static std::string redact(const std::string& text);
};

// Collects log lines while alive (tests).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> lines() const;
    bool contains(const std::string& fragment) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace kit
