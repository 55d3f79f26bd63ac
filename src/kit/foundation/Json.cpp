#include "kit/foundation/Json.h"

#include <cmath>
#include <exception>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "kit/foundation/Format.h"

namespace kit {

namespace {

// Deeper documents are refused: nothing the system reads nests this far, and
// the limit keeps hostile input from exhausting the stack later on.
constexpr std::size_t kMaxDepth = 512;

// Builds the Value straight from the parser's events, without an
// intermediate document.
class ValueBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return add(Value()); }
    bool boolean(bool v) override { return add(Value(v)); }
    bool number_integer(number_integer_t v) override { return add(Value(static_cast<long long>(v))); }
    bool number_unsigned(number_unsigned_t v) override {
        if (v <= number_unsigned_t(std::numeric_limits<std::int64_t>::max()))
            return add(Value(static_cast<long long>(v)));
        return add(Value(double(v)));
    }
    bool number_float(number_float_t v, const string_t&) override { return add(Value(double(v))); }
    bool string(string_t& v) override { return add(Value(std::move(v))); }
    bool binary(binary_t&) override {
        error_ = "binary values are not JSON";
        return false;
    }
    bool start_object(std::size_t) override { return open(Value(Dictionary())); }
    bool key(string_t& k) override {
        keys_.back() = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Value(Array())); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        error_ = ex.what();
        return false;
    }

    std::optional<Value> result() { return done_ ? std::optional<Value>(std::move(root_)) : std::nullopt; }
    const std::string& error() const { return error_; }

private:
    [[gnu::noinline]] bool add(Value v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            done_ = true;
            return true;
        }
        Value& top = stack_.back();
        if (Array* a = top.asArray()) {
            a->push_back(std::move(v));
        } else {
            top.asDictionary()->set(keys_.back(), std::move(v));
        }
        return true;
    }
    bool open(Value container) {
        if (stack_.size() >= kMaxDepth) {
            error_ = "JSON nests deeper than " + std::to_string(kMaxDepth) + " levels";
            return false;
        }
        stack_.push_back(std::move(container));
        keys_.emplace_back();
        return true;
    }
    bool close() {
        Value done = std::move(stack_.back());
        stack_.pop_back();
        keys_.pop_back();
        return add(std::move(done));
    }

    std::vector<Value> stack_;
    std::vector<std::string> keys_;
    Value root_;
    bool done_ = false;
    std::string error_;
};

// Checks that s is well-formed UTF-8 (no overlong forms, no surrogates).
bool validUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t len;
        char32_t cp;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b >> 5) == 0x6) {
            len = 2, cp = b & 0x1f;
        } else if ((b >> 4) == 0xe) {
            len = 3, cp = b & 0x0f;
        } else if ((b >> 3) == 0x1e) {
            len = 4, cp = b & 0x07;
        } else {
            return false;
        }
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3f);
        }
        const char32_t minimum = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
        if (cp < minimum || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += len;
    }
    return true;
}

bool writeString(std::string& out, const std::string& s) {
    if (!validUtf8(s)) return false;
    static const char* hex = "0123456789abcdef";
    out.push_back('"');
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 0xf]);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
    return true;
}

void newline(std::string& out, bool pretty, int level) {
    if (!pretty) return;
    out.push_back('\n');
    out.append(std::size_t(level) * 2, ' ');
}

bool writeValue(std::string& out, const Value& v, bool pretty, int level) {
    switch (v.type()) {
        case Value::Type::Null: out += "null"; return true;
        case Value::Type::Bool: out += *v.toBool() ? "true" : "false"; return true;
        case Value::Type::Integer: out += fmt::integer(*v.toInteger()); return true;
        case Value::Type::Real: {
            const double d = *v.toDouble();
            if (!std::isfinite(d)) return false;
            std::string text = fmt::number(d);
            // A real keeps a point so that it reads back as a real.
            if (text.find_first_of(".e") == std::string::npos) text += ".0";
            out += text;
            return true;
        }
        case Value::Type::String: return writeString(out, *v.asString());
        case Value::Type::Date:
        case Value::Type::Data: return false;
        case Value::Type::Array: {
            const Array& a = *v.asArray();
            out.push_back('[');
            if (a.empty()) {
                out.push_back(']');
                return true;
            }
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (i > 0) out.push_back(',');
                newline(out, pretty, level + 1);
                if (!writeValue(out, a[i], pretty, level + 1)) return false;
            }
            newline(out, pretty, level);
            out.push_back(']');
            return true;
        }
        case Value::Type::Dictionary: {
            const Dictionary& d = *v.asDictionary();
            out.push_back('{');
            if (d.empty()) {
                out.push_back('}');
                return true;
            }
            bool first = true;
            for (const auto& [key, value] : d) {
                if (!first) out.push_back(',');
                first = false;
                newline(out, pretty, level + 1);
                if (!writeString(out, key)) return false;
                out += pretty ? ": " : ":";
                if (!writeValue(out, value, pretty, level + 1)) return false;
            }
            newline(out, pretty, level);
            out.push_back('}');
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<Value> Json::parse(std::string_view text, std::string* error) {
    ValueBuilder builder;
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const std::exception& ex) {
        if (error) *error = ex.what();
        return std::nullopt;
    }
    if (!ok) {
        if (error) *error = builder.error().empty() ? "not JSON" : builder.error();
        return std::nullopt;
    }
    return builder.result();
}

std::optional<std::string> Json::write(const Value& value, bool pretty) {
    try {
        std::string out;
        if (!writeValue(out, value, pretty, 0)) return std::nullopt;
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace kit
