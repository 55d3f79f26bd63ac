#include "kit/foundation/Log.h"

#include <glib.h>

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

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The UTF-16 unit of a "\Uxxxx" escape at `at`, or -1.
long escapedUnitAt(const std::string& text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'U') return -1;
    long unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int d = hexDigit(text[i]);
        if (d < 0) return -1;
        unit = unit * 16 + d;
    }
    return unit;
}

void appendUtf8(std::string& out, char32_t cp) {
    gchar bytes[6];
    out.append(bytes, std::size_t(g_unichar_to_utf8(gunichar(cp), bytes)));
}

// The "%@" text of a collection writes every character beyond ASCII as
// "\Uxxxx" (UTF-16 units, a pair for a character beyond the BMP). The log
// is read by people: those become the characters again. An escaped
// backslash ("\\") stays as it is, so "\\U4e2d" is left alone, and so are
// ASCII units and lone halves of a pair.
std::string readableEscapes(const std::string& text) {
    if (text.find("\\U") == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            out.append(text, i, 2);
            i += 2;
            continue;
        }
        const long unit = escapedUnitAt(text, i);
        if (unit >= 0xd800 && unit < 0xdc00) {
            const long low = escapedUnitAt(text, i + 6);
            if (low >= 0xdc00 && low < 0xe000) {
                appendUtf8(out, char32_t(0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00)));
                i += 12;
                continue;
            }
        } else if (unit >= 0x80 && (unit < 0xdc00 || unit >= 0xe000)) {
            appendUtf8(out, char32_t(unit));
            i += 6;
            continue;
        }
        out.push_back(text[i++]);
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
    std::string safe = redact(readableEscapes(text));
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
