/*
 * Parses strings files into key-value maps and answers lookups from them. Parser walks the text
 * with a single index, alternating skipSpace with quoted strings and the '=' and ';' separators.
 * Any failure records a message with its line number and stops the whole parse. load turns a
 * language into a checked file path and returns an empty table on any problem. The constructor
 * tries the first preferred language and its shorter forms, then loads English, and lookup
 * searches those two tables in that order.
 */
#include "kit/ui/LocalizedStrings.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "kit/device/Device.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/SharedInstances.h"
#include "kit/ui/Resources.h"

namespace kit {

namespace {

// Encodes a code point as 1 to 4 UTF-8 bytes by range: 0xE9 gives 0xC3 0xA9. The parser only
// passes values up to 0x10FFFF, from four hex digits or a joined pair.
void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Keeps a reference to the text, so it must not outlive the string it was built from; parse keeps
// both in one scope.
class Parser {
public:
    explicit Parser(const std::string& s) : s_(s) {
        // A UTF-8 byte-order mark is allowed.
        if (s_.compare(0, 3, "\xEF\xBB\xBF") == 0) i_ = 3;
    }

    bool run(LocalizedStrings::Table& table, std::string& error) {
        while (true) {
            if (!skipSpace(error)) return false;
            // Reaching the end after spaces and comments, between entries, is success, so empty
            // text gives an empty table.
            if (i_ >= s_.size()) return true;
            std::string key, value;
            if (!quoted(key, error)) return false;
            if (!skipSpace(error)) return false;
            if (!expect('=', error)) return false;
            if (!skipSpace(error)) return false;
            if (!quoted(value, error)) return false;
            if (!skipSpace(error)) return false;
            if (!expect(';', error)) return false;
            // A repeated key keeps its last value.
            table[key] = value;
        }
    }

private:
    bool fail(std::string& error, const std::string& what) {
        std::size_t line = 1;
        for (std::size_t k = 0; k < i_ && k < s_.size(); ++k) line += s_[k] == '\n';
        error = what + " on line " + std::to_string(line);
        return false;
    }

    bool skipSpace(std::string& error) {
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++i_;
            } else if (s_.compare(i_, 2, "/*") == 0) {
                auto end = s_.find("*/", i_ + 2);
                if (end == std::string::npos) return fail(error, "unterminated comment");
                i_ = end + 2;
            } else if (s_.compare(i_, 2, "//") == 0) {
                auto end = s_.find('\n', i_);
                // A line comment at the end of the text with no newline runs to the end.
                i_ = end == std::string::npos ? s_.size() : end + 1;
            } else {
                break;
            }
        }
        return true;
    }

    bool expect(char c, std::string& error) {
        if (i_ >= s_.size() || s_[i_] != c) return fail(error, std::string("expected '") + c + "'");
        ++i_;
        return true;
    }

    // Reads exactly n hex digits. On too few or a bad digit it returns false without moving i_ or
    // setting a message, so each caller reports its own error.
    bool hex(std::size_t n, unsigned& out) {
        if (i_ + n > s_.size()) return false;
        out = 0;
        for (std::size_t k = 0; k < n; ++k) {
            char c = s_[i_ + k];
            out <<= 4;
            if (c >= '0' && c <= '9') out |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') out |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') out |= unsigned(c - 'A' + 10);
            else return false;
        }
        i_ += n;
        return true;
    }

    bool quoted(std::string& out, std::string& error) {
        if (!expect('"', error)) return false;
        while (true) {
            if (i_ >= s_.size()) return fail(error, "unterminated text");
            // Raw bytes, newlines included, are copied unchanged; only a backslash starts an
            // escape.
            char c = s_[i_++];
            if (c == '"') return true;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (i_ >= s_.size()) return fail(error, "unterminated text");
            char e = s_[i_++];
            switch (e) {
                case 'n': out.push_back('\n'); break;
                case 't': out.push_back('\t'); break;
                case 'r': out.push_back('\r'); break;
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '\'': out.push_back('\''); break;
                case 'u':
                case 'U': {
                    unsigned cp = 0;
                    if (!hex(4, cp)) return fail(error, "bad \\u escape");
                    if (cp >= 0xD800 && cp <= 0xDBFF && s_.compare(i_, 2, "\\u") != 0 &&
                        s_.compare(i_, 2, "\\U") != 0) {
                        return fail(error, "lone surrogate");
                    }
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        // Skips the backslash and letter of the second escape before reading its
                        // digits.
                        i_ += 2;
                        unsigned lo = 0;
                        if (!hex(4, lo) || lo < 0xDC00 || lo > 0xDFFF)
                            return fail(error, "bad surrogate pair");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return fail(error, "lone surrogate");
                    }
                    appendUtf8(out, cp);
                    break;
                }
                // Any other escaped character is kept as itself: \q gives q.
                default: out.push_back(e); break;
            }
        }
    }

    const std::string& s_;
    std::size_t i_ = 0;
};

// The static slot is created on the first call, with a factory that builds the tables from
// resourcesDir() and the device's preferred languages.
SharedInstance<LocalizedStrings>& sharedSlot() {
    static SharedInstance<LocalizedStrings> slot(
        [] { return std::make_shared<LocalizedStrings>(resourcesDir(), Device::current().preferredLanguages()); });
    return slot;
}

}  // namespace

std::optional<LocalizedStrings::Table> LocalizedStrings::parse(const std::string& text,
                                                               std::string* error) {
    Table table;
    std::string message;
    Parser parser(text);
    if (!parser.run(table, message)) {
        // error may be null, in which case the message is dropped.
        if (error) *error = message;
        return std::nullopt;
    }
    return table;
}

LocalizedStrings::Table LocalizedStrings::load(const std::string& resourcesDir,
                                               const std::string& language) {
    if (resourcesDir.empty() || language.empty()) return {};
    // The language names a folder: keep it a plain name.
    for (char c : language) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
        if (!ok) return {};
    }
    std::filesystem::path path =
        std::filesystem::path(resourcesDir) / (language + ".lproj") / "Localizable.strings";
    // Binary mode hands the parser the bytes unchanged, including a byte-order mark and any \r.
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string error;
    auto table = parse(buffer.str(), &error);
    if (!table) {
        // A malformed file is logged with its path and then treated as missing.
        Log::line("kit: " + path.string() + ": " + error);
        return {};
    }
    return *table;
}

LocalizedStrings& LocalizedStrings::shared() { return *sharedSlot().get(); }

LocalizedStrings::LocalizedStrings(std::string dir, std::vector<std::string> languages) {
    // Only the first preferred language is tried; the later ones are never used.
    if (!languages.empty()) {
        std::string lang = languages.front();
        while (!lang.empty()) {
            Table t = load(dir, lang);
            // A file that parses to no entries counts as missing, and the next shorter form is
            // tried.
            if (!t.empty()) {
                primary_ = std::move(t);
                language_ = lang;
                break;
            }
            // Cuts at the last '-' or '_': "zh-Hans-CN" tries "zh-Hans" and then "zh", and the
            // loop stops when no separator is left.
            auto dash = lang.find_last_of("-_");
            if (dash == std::string::npos) break;
            lang = lang.substr(0, dash);
        }
    }
    // When the primary table is English it is not loaded a second time; english_ stays empty and
    // primary_ answers.
    if (language_ != "en") english_ = load(dir, "en");
    // With no primary table but an English one, language() reports "en".
    if (language_.empty() && !english_.empty()) language_ = "en";
}

std::string LocalizedStrings::lookup(const std::string& key, const std::string& fallback) const {
    if (auto it = primary_.find(key); it != primary_.end()) return it->second;
    if (auto it = english_.find(key); it != english_.end()) return it->second;
    // With an empty fallback the key itself is the answer.
    return fallback.empty() ? key : fallback;
}

std::string localizedString(const std::string& key, const std::string& fallback) {
    return LocalizedStrings::shared().lookup(key, fallback);
}

}  // namespace kit
