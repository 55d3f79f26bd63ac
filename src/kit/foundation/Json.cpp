#include "kit/foundation/Json.h"

#include <cmath>
#include <exception>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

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
    // Unsigned numbers that fit int64 stay integers; larger ones, up to 2^64 - 1, become reals and
    // may lose precision.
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
        // keys_ runs parallel to stack_: the slot of the innermost object holds the name of the
        // member whose value comes next, and add() reads it.
        keys_.back() = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Value(Array())); }
    bool end_array() override { return close(); }
    // Returning false stops the parse; sax_parse then returns false and Json::parse reports this
    // message.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        error_ = ex.what();
        return false;
    }

    std::optional<Value> result() { return done_ ? std::optional<Value>(std::move(root_)) : std::nullopt; }
    const std::string& error() const { return error_; }

private:
    [[gnu::noinline]] bool add(Value v) {
        // An empty stack means this value is the whole document, so done_ records that a complete
        // root has been seen.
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
        // The check comes before the push, so at most kMaxDepth containers are open; the 513th
        // nested level fails here.
        if (stack_.size() >= kMaxDepth) {
            error_ = "JSON nests deeper than " + std::to_string(kMaxDepth) + " levels";
            return false;
        }
        stack_.push_back(std::move(container));
        keys_.emplace_back();
        return true;
    }
    bool close() {
        // The finished container is moved off the stack first and then handed to add(), so it
        // lands in its parent or becomes the root.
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

using Document = nlohmann::ordered_json;

// The document of a value; false when it holds something JSON cannot.
bool toDocument(const Value& v, Document& out) {
    switch (v.type()) {
        case Value::Type::Null: out = nullptr; return true;
        case Value::Type::Bool: out = *v.toBool(); return true;
        case Value::Type::Integer: out = static_cast<std::int64_t>(*v.toInteger()); return true;
        case Value::Type::Real: {
            const double d = *v.toDouble();
            // NaN and infinities have no JSON form, so the whole conversion fails.
            if (!std::isfinite(d)) return false;
            out = d;
            return true;
        }
        case Value::Type::String: out = *v.asString(); return true;
        case Value::Type::Date:
        case Value::Type::Data: return false;
        case Value::Type::Array: {
            out = Document::array();
            for (const Value& element : *v.asArray()) {
                Document item;
                // A single element that cannot convert, at any depth, fails the whole value.
                if (!toDocument(element, item)) return false;
                out.push_back(std::move(item));
            }
            return true;
        }
        case Value::Type::Dictionary: {
            out = Document::object();
            // Dictionary keys are unique: append in order, without the
            // ordered map's search for an existing key.
            auto& members = out.get_ref<Document::object_t&>();
            for (const auto& [key, value] : *v.asDictionary()) {
                Document item;
                if (!toDocument(value, item)) return false;
                members.emplace_back(key, std::move(item));
            }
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
        // A failure for which the builder left no message is reported with the generic text "not
        // JSON".
        if (error) *error = builder.error().empty() ? "not JSON" : builder.error();
        return std::nullopt;
    }
    return builder.result();
}

std::optional<std::string> Json::write(const Value& value, bool pretty) {
    try {
        Document document;
        // The conversion runs inside the try, so an exception while building the document also
        // yields nullopt.
        if (!toDocument(value, document)) return std::nullopt;
        // Text that is not UTF-8 throws (strict), and is refused below.
        return document.dump(pretty ? 2 : -1, ' ', false, Document::error_handler_t::strict);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace kit
