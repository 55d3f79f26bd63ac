/*
 * Converts between Value trees and property lists through libplist. read parses XML or binary
 * bytes into a node tree, and fromNode copies that tree into Values. writeXml and writeBinary
 * build a node tree with toNode and serialize it. Each libplist allocation is either held by a
 * PlistPtr or freed right after it is copied, so no node tree outlives the call that made it.
 * Binary input is screened by binaryHasNulInText before libplist sees it, and nesting is capped by
 * kMaxDepth when reading. The file forms wrap read and writeXml, and writing goes through
 * AtomicFile.
 */
#include "kit/foundation/PropertyList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

#include <plist/plist.h>

#include "kit/foundation/AtomicFile.h"

namespace kit {

namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr double kReferenceDate1970 = 978307200.0;
// Nested deeper than this, a property list is refused (hostile input).
constexpr int kMaxDepth = 512;

// Deleter for PlistPtr. plist_free on the root releases the whole tree, so children already
// appended to an array or dictionary belong to it and are freed with it.
struct PlistFree {
    void operator()(plist_t p) const {
        if (p) plist_free(p);
    }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

bool hasNul(const std::string& s) { return s.find('\0') != std::string::npos; }

// Builds a libplist node; nullptr when the value (or something inside it) has
// no property-list form.
plist_t toNode(const Value& v) {
    // Recurses through arrays and dictionaries. The first child with no property-list form makes
    // the whole result nullptr, and the partly built container is freed by its PlistPtr on that
    // return.
    switch (v.type()) {
        case Value::Type::Null: return nullptr;
        case Value::Type::String: {
            // libplist keeps texts as C strings: a NUL inside would cut it short.
            if (hasNul(*v.asString())) return nullptr;
            return plist_new_string(v.asString()->c_str());
        }
        // The cast keeps the bit pattern of a negative integer in the uint node, and fromNode
        // turns it back with the opposite cast.
        case Value::Type::Integer: return plist_new_uint(std::uint64_t(*v.toInteger()));
        case Value::Type::Real: return plist_new_real(*v.toDouble());
        case Value::Type::Bool: return plist_new_bool(*v.toBool() ? 1 : 0);
        case Value::Type::Date: {
            const double t = v.asDate()->secondsSince1970 - kReferenceDate1970;
            if (!std::isfinite(t)) return nullptr;
            // The split uses floor, so micro ends in 0..999999 after the carry. For example, t =
            // -1.25 gives whole -2 and micro 750000. t = 10.9999996 gives micro round(999999.6) =
            // 1000000, which is carried into whole 11 and micro 0.
            double whole = std::floor(t);
            double micro = std::round((t - whole) * 1e6);
            if (micro >= 1e6) {
                whole += 1;
                micro = 0;
            }
            // The library holds whole seconds in 32 bits; refuse rather than wrap.
            if (whole < double(std::numeric_limits<std::int32_t>::min()) ||
                whole > double(std::numeric_limits<std::int32_t>::max()))
                return nullptr;
            return plist_new_date(std::int32_t(whole), std::int32_t(micro));
        }
        case Value::Type::Data: {
            const Data& d = *v.asData();
            return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
        }
        case Value::Type::Array: {
            // Each appended node belongs to the array at once, so an early nullptr return frees
            // the children already added along with it.
            PlistPtr array(plist_new_array());
            for (const Value& item : *v.asArray()) {
                plist_t node = toNode(item);
                if (!node) return nullptr;
                plist_array_append_item(array.get(), node);
            }
            return array.release();
        }
        case Value::Type::Dictionary: {
            PlistPtr dict(plist_new_dict());
            for (const auto& [key, item] : *v.asDictionary()) {
                // Keys are passed as C strings, so a NUL in any key refuses the whole dictionary,
                // just as one in a text does.
                if (hasNul(key)) return nullptr;
                plist_t node = toNode(item);
                if (!node) return nullptr;
                plist_dict_set_item(dict.get(), key.c_str(), node);
            }
            return dict.release();
        }
    }
    // Reached only for a type value that none of the cases above handles.
    return nullptr;
}

// Copies a text that libplist allocated and frees it; a null pointer becomes an empty string.
std::string takeText(char* text) {
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

std::optional<Value> fromNode(plist_t node, int depth) {
    // depth counts containers from the root at 0. A null node, nesting past kMaxDepth, or any node
    // type not handled below makes the whole read nullopt.
    if (!node || depth > kMaxDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(b != 0);
        }
        case PLIST_UINT: {
            std::uint64_t u = 0;
            plist_get_uint_val(node, &u);
            // The library hands signed integers back in two's complement.
            return Value(static_cast<long long>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return Value(d);
        }
        case PLIST_STRING: {
            std::uint64_t length = 0;
            const char* s = plist_get_string_ptr(node, &length);
            // Copied with its length rather than up to a NUL. The pointer belongs to the node and
            // is not freed here.
            return Value(s ? std::string(s, length) : std::string());
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            std::uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            Data d(reinterpret_cast<std::uint8_t*>(bytes), reinterpret_cast<std::uint8_t*>(bytes) + length);
            // The bytes were allocated by libplist for this call, so they are freed once copied
            // into Data.
            std::free(bytes);
            return Value(std::move(d));
        }
        case PLIST_DATE: {
            std::int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // The library splits the time toward zero and answers the
            // fraction's size: before the reference date it counts backwards.
            const double fraction = std::abs(double(usec)) / 1e6;
            // Only the fraction's size is used, and its sign comes from sec. For example, sec = -1
            // with usec 500000 or -500000 gives t = -1.5.
            const double t = sec < 0 ? sec - fraction : sec + fraction;
            return Value(Date{t + kReferenceDate1970});
        }
        case PLIST_UID: {
            std::uint64_t u = 0;
            plist_get_uid_val(node, &u);
            // A UID has no Value type, so it becomes a one-entry dictionary under CF$UID; toNode
            // writes that back as a dictionary, not as a UID.
            return Value(Dictionary{{"CF$UID", Value(static_cast<long long>(u))}});
        }
        case PLIST_ARRAY: {
            Array out;
            const std::uint32_t n = plist_array_get_size(node);
            out.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                auto item = fromNode(plist_array_get_item(node, i), depth + 1);
                if (!item) return std::nullopt;
                out.push_back(std::move(*item));
            }
            return Value(std::move(out));
        }
        case PLIST_DICT: {
            Dictionary out;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            // No iterator is treated as an empty dictionary.
            if (!it) return Value(std::move(out));
            bool ok = true;
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                // A null item marks the end. The key from that last call is freed here because
                // takeText is not reached.
                if (!item) {
                    std::free(key);
                    break;
                }
                std::string k = takeText(key);
                auto v = fromNode(item, depth + 1);
                if (!v) {
                    ok = false;
                    break;
                }
                out.set(k, std::move(*v));
            }
            // The iterator is freed on both the finished and the failed path, before either
            // answer.
            std::free(it);
            if (!ok) return std::nullopt;
            return Value(std::move(out));
        }
        default: return std::nullopt;
    }
}

// The library aborts the process on a UTF-16 text or key with a NUL inside
// (it checks its own copy with an assertion) and cuts ASCII ones short. Such
// a list is refused before it gets there: this walks the binary format's
// offset table and looks into every text object. An unreadable table is left
// to the library, which refuses it.
bool binaryHasNulInText(const std::string& bytes) {
    const std::size_t size = bytes.size();
    // A binary list needs at least the 8-byte header plus the 32-byte trailer; anything shorter is
    // left to libplist.
    if (size < 8 + 32) return false;
    auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    // Reads a big-endian unsigned integer 1 to 8 bytes wide, and returns false when it would run
    // past the end. For example, width 2 over bytes 0x01 0x02 gives 258.
    auto readInt = [&](std::size_t at, std::size_t width, std::uint64_t& out) {
        if (width == 0 || width > 8 || at > size || size - at < width) return false;
        out = 0;
        for (std::size_t k = 0; k < width; ++k) out = (out << 8) | byteAt(at + k);
        return true;
    };
    // The trailer is the last 32 bytes. It holds the offset width at byte 6, the object count at
    // byte 8 and the offset table's position at byte 24, the last two being 8 bytes wide.
    const std::size_t trailer = size - 32;
    const std::size_t offsetSize = byteAt(trailer + 6);
    std::uint64_t count = 0, tableAt = 0;
    if (!readInt(trailer + 8, 8, count) || !readInt(trailer + 24, 8, tableAt)) return false;
    // The table, count times offsetSize bytes from tableAt, must end before the trailer. The count
    // is checked by division so the product cannot overflow.
    if (offsetSize == 0 || offsetSize > 8 || tableAt > trailer || count > (trailer - tableAt) / offsetSize)
        return false;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t at = 0;
        // An unreadable entry, or an offset outside the object area, skips that entry rather than
        // refusing the list.
        if (!readInt(std::size_t(tableAt + i * offsetSize), offsetSize, at) || at >= trailer) continue;
        const std::uint8_t marker = byteAt(std::size_t(at));
        // The marker's high nibble gives the type (5 for ASCII, 6 for UTF-16) and its low nibble
        // the length in units, where 15 means the length follows. For example, 0x53 is three ASCII
        // bytes.
        const bool ascii = (marker & 0xf0) == 0x50;
        if (!ascii && (marker & 0xf0) != 0x60) continue;
        std::uint64_t units = marker & 0x0f;
        std::size_t start = std::size_t(at) + 1;
        if (units == 0x0f) {
            // The length follows as an integer object: 0x1n, 2^n bytes.
            if (start >= size || (byteAt(start) & 0xf0) != 0x10) continue;
            // For example, 0x5F 0x10 0x14 is an ASCII text of 20 bytes starting after the 0x14,
            // while a second byte of 0x11 would give a 2-byte length.
            const std::size_t width = std::size_t(1) << (byteAt(start) & 0x0f);
            if (!readInt(start + 1, width, units)) continue;
            start += 1 + width;
        }
        const std::size_t unit = ascii ? 1 : 2;
        // Clamps the text to the end of the bytes. units is first capped at size so that a huge
        // claimed length cannot overflow the multiplication.
        const std::size_t end = std::size_t(std::min<std::uint64_t>(
            std::uint64_t(start) + std::min<std::uint64_t>(units, size) * unit, size));
        for (std::size_t k = start; k + unit <= end; k += unit) {
            // Steps through whole units from the start; a UTF-16 NUL is a unit with both bytes
            // zero.
            if (byteAt(k) == 0 && (ascii || byteAt(k + 1) == 0)) return true;
        }
    }
    return false;
}

}  // namespace

std::optional<Value> PropertyList::read(const std::string& bytes) {
    // libplist takes the length as 32 bits, so empty input and anything longer are refused.
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    // Only bytes starting with the binary header are screened; XML goes to libplist unchecked.
    if (bytes.compare(0, 6, "bplist") == 0 && binaryHasNulInText(bytes)) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), std::uint32_t(bytes.size()), &root);
    // owner frees the parsed tree on every return, after fromNode has copied it into Values.
    PlistPtr owner(root);
    if (!root) return std::nullopt;
    return fromNode(root, 0);
}

std::optional<std::string> PropertyList::writeXml(const Value& value) {
    PlistPtr root(toNode(value));
    // nullptr when any part of the value has no property-list form, including a Null anywhere
    // inside it.
    if (!root) return std::nullopt;
    char* text = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root.get(), &text, &length);
    if (!text) return std::nullopt;
    std::string out(text, length);
    plist_to_xml_free(text);
    return out;
}

std::optional<std::string> PropertyList::writeBinary(const Value& value) {
    PlistPtr root(toNode(value));
    if (!root) return std::nullopt;
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root.get(), &bytes, &length);
    if (!bytes) return std::nullopt;
    std::string out(bytes, length);
    plist_to_bin_free(bytes);
    return out;
}

std::optional<Value> PropertyList::readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // bad() marks a failed read. An empty or unparsable file becomes nullopt inside read.
    if (in.bad()) return std::nullopt;
    return read(buffer.str());
}

bool PropertyList::writeFile(const Value& value, const std::string& path) {
    auto xml = writeXml(value);
    // An unconvertible value or an empty path fails before any file is touched.
    if (!xml || path.empty()) return false;

    return AtomicFile::write(path, *xml);
}

}  // namespace kit
