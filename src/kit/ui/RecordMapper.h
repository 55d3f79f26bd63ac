#pragma once
// The dictionary-to-record mapper: fills a record's fields from a
// dictionary (a JSON reply's object) by a table of key -> field, makes
// arrays of records from arrays of dictionaries, and turns a record back
// into a dictionary (one entry per mapped field that is not nil).
//
// Values are taken as the platform's mapper takes them:
// - a missing key leaves the field as it is; a null value makes it nil;
// - text fields take texts; numbers become their text ("25", "25.5");
//   other kinds (arrays, dictionaries, data, dates) leave the field nil;
// - number fields take numbers (booleans count as 0 / 1); a text is read
//   only when it is a number as a whole ("12.5", not "12abc"); anything
//   else leaves the field nil;
// - value fields keep the value as it came (arrays stay arrays of
//   dictionaries);
// - record and record-array fields use another mapper; elements that are
//   not dictionaries are skipped.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/foundation/Value.h"

namespace kit {

// The conversions every mapper shares.
class RecordValues {
public:
    static std::optional<std::string> text(const Value& value);
    static std::optional<double> number(const Value& value);
    static std::optional<long long> integer(const Value& value);
    static std::optional<bool> flag(const Value& value);
};

template <class Record>
class RecordMapper {
public:
    using Setter = std::function<void(Record&, const Value&)>;
    using Getter = std::function<std::optional<Value>(const Record&)>;

    // A field of any kind, by setter (and getter for the way back).
    RecordMapper& field(std::string key, Setter set, Getter get = {}) {
        entries_.push_back(Entry{std::move(key), std::move(set), std::move(get)});
        return *this;
    }
    RecordMapper& text(std::string key, std::optional<std::string> Record::*member) {
        return field(
            std::move(key), [member](Record& r, const Value& v) { r.*member = RecordValues::text(v); },
            [member](const Record& r) -> std::optional<Value> {
                if (!(r.*member)) return std::nullopt;
                return Value(*(r.*member));
            });
    }
    RecordMapper& number(std::string key, std::optional<double> Record::*member) {
        return field(
            std::move(key), [member](Record& r, const Value& v) { r.*member = RecordValues::number(v); },
            [member](const Record& r) -> std::optional<Value> {
                if (!(r.*member)) return std::nullopt;
                return Value(*(r.*member));
            });
    }
    RecordMapper& integer(std::string key, std::optional<long long> Record::*member) {
        return field(
            std::move(key), [member](Record& r, const Value& v) { r.*member = RecordValues::integer(v); },
            [member](const Record& r) -> std::optional<Value> {
                if (!(r.*member)) return std::nullopt;
                return Value(*(r.*member));
            });
    }
    RecordMapper& flag(std::string key, std::optional<bool> Record::*member) {
        return field(
            std::move(key), [member](Record& r, const Value& v) { r.*member = RecordValues::flag(v); },
            [member](const Record& r) -> std::optional<Value> {
                if (!(r.*member)) return std::nullopt;
                return Value(*(r.*member));
            });
    }
    RecordMapper& value(std::string key, Value Record::*member) {
        return field(
            std::move(key), [member](Record& r, const Value& v) { r.*member = v; },
            [member](const Record& r) -> std::optional<Value> {
                if ((r.*member).isNull()) return std::nullopt;
                return r.*member;
            });
    }
    template <class Sub>
    RecordMapper& record(std::string key, std::optional<Sub> Record::*member, RecordMapper<Sub> mapper) {
        return field(
            std::move(key),
            [member, mapper](Record& r, const Value& v) {
                if (v.isDictionary()) r.*member = mapper.fill(*v.asDictionary());
                else r.*member = std::nullopt;
            },
            [member, mapper](const Record& r) -> std::optional<Value> {
                if (!(r.*member)) return std::nullopt;
                return Value(mapper.dictionary(*(r.*member)));
            });
    }
    template <class Sub>
    RecordMapper& records(std::string key, std::vector<Sub> Record::*member, RecordMapper<Sub> mapper) {
        return field(
            std::move(key), [member, mapper](Record& r, const Value& v) { r.*member = mapper.array(v); },
            [member, mapper](const Record& r) -> std::optional<Value> {
                Array out;
                for (const auto& sub : r.*member) out.push_back(Value(mapper.dictionary(sub)));
                return Value(std::move(out));
            });
    }

    // Fills the mapped fields of record from the dictionary.
    void fill(Record& record, const Dictionary& dictionary) const {
        for (const auto& e : entries_) {
            if (const Value* v = dictionary.find(e.key)) e.set(record, *v);
        }
    }
    Record fill(const Dictionary& dictionary) const {
        Record record{};
        fill(record, dictionary);
        return record;
    }
    // A record per dictionary of the array (other elements skipped); an
    // empty list when the value is not an array.
    std::vector<Record> array(const Value& value) const {
        std::vector<Record> out;
        const Array* a = value.asArray();
        if (!a) return out;
        for (const auto& element : *a)
            if (const Dictionary* d = element.asDictionary()) out.push_back(fill(*d));
        return out;
    }
    Dictionary dictionary(const Record& record) const {
        Dictionary d;
        for (const auto& e : entries_) {
            if (!e.get) continue;
            if (auto v = e.get(record)) d.set(e.key, std::move(*v));
        }
        return d;
    }

private:
    struct Entry {
        std::string key;
        Setter set;
        Getter get;
    };
    std::vector<Entry> entries_;
};

}  // namespace kit
