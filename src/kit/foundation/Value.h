#pragma once
// A dynamic value for the dictionaries and arrays that travel through the
// system: JSON replies, property lists, user defaults, image metadata.
//
// A Value is one of: null (the null object, distinct from a missing key),
// text, integer, real, boolean, date, data, array or dictionary. Values copy
// like plain values; arrays and dictionaries own their elements.
// Dictionaries keep their keys in insertion order (setting an existing key
// replaces its value in place), so written JSON and property lists come out
// in the order they were built.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kit {

class Value;

// Seconds since 1970-01-01 00:00:00 UTC.
struct Date {
    double secondsSince1970 = 0;
    bool operator==(const Date&) const = default;
};

using Data = std::vector<std::uint8_t>;
using Array = std::vector<Value>;

class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;
    Dictionary() = default;
    Dictionary(std::initializer_list<Entry> entries);

    // nullptr when the key is missing.
    const Value* find(const std::string& key) const;
    Value* find(const std::string& key);
    bool contains(const std::string& key) const { return find(key) != nullptr; }
    // Sets or replaces (keeping the key's position).
    void set(const std::string& key, Value value);
    bool remove(const std::string& key);
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const std::vector<Entry>& entries() const { return entries_; }
    std::vector<std::string> keys() const;
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    bool operator==(const Dictionary& other) const;

private:
    std::vector<Entry> entries_;
};

struct Null {
    bool operator==(const Null&) const = default;
};

class Value {
public:
    enum class Type { Null, String, Integer, Real, Bool, Date, Data, Array, Dictionary };

    Value() : v_(Null{}) {}
    Value(Null) : v_(Null{}) {}
    Value(std::nullptr_t) : v_(Null{}) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(int i) : v_(std::int64_t(i)) {}
    Value(long i) : v_(std::int64_t(i)) {}
    Value(long long i) : v_(std::int64_t(i)) {}
    Value(unsigned i) : v_(std::int64_t(i)) {}
    Value(double d) : v_(d) {}
    Value(float f) : v_(double(f)) {}
    Value(bool b) : v_(b) {}
    Value(Date d) : v_(d) {}
    Value(kit::Data d) : v_(std::move(d)) {}
    Value(kit::Array a) : v_(std::move(a)) {}
    Value(kit::Dictionary d) : v_(std::move(d)) {}

    Type type() const { return Type(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isString() const { return type() == Type::String; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isInteger() || isReal() || isBool(); }
    bool isBool() const { return type() == Type::Bool; }
    bool isDate() const { return type() == Type::Date; }
    bool isData() const { return type() == Type::Data; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Checked access: nullptr when the value is of another type.
    const std::string* asString() const { return std::get_if<std::string>(&v_); }
    const kit::Array* asArray() const { return std::get_if<kit::Array>(&v_); }
    kit::Array* asArray() { return std::get_if<kit::Array>(&v_); }
    const kit::Dictionary* asDictionary() const { return std::get_if<kit::Dictionary>(&v_); }
    kit::Dictionary* asDictionary() { return std::get_if<kit::Dictionary>(&v_); }
    const kit::Data* asData() const { return std::get_if<kit::Data>(&v_); }
    const Date* asDate() const { return std::get_if<Date>(&v_); }

    // Numbers as the platform's number objects answer them: integers, reals and
    // booleans convert into each other; anything else is nullopt.
    std::optional<double> toDouble() const;
    std::optional<std::int64_t> toInteger() const;
    std::optional<bool> toBool() const;

    // Lenient reads as the platform's value messages answer them: a text
    // answers its leading number ("12.5abc" -> 12.5), a number its value,
    // anything else 0 / false.
    double doubleValue() const;
    float floatValue() const;
    std::int64_t integerValue() const;
    bool boolValue() const;

    // Dictionary lookup: nullptr when this is not a dictionary or the key is missing.
    const Value* get(const std::string& key) const;
    // Dictionary text lookup: nullptr unless the key holds a text.
    const std::string* getString(const std::string& key) const;

    // The text that "%@" prints for this value (the platform's description).
    std::string description() const;

    bool operator==(const Value& other) const { return v_ == other.v_; }

private:
    std::variant<Null, std::string, std::int64_t, double, bool, Date, kit::Data, kit::Array,
                 kit::Dictionary>
        v_;
};

}  // namespace kit
