#include "kit/photos/ExifGpsWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kit {

namespace {

constexpr std::uint16_t kGpsInfoTag = 0x8825;
constexpr std::uint16_t kExifTag = 0x8769;
constexpr std::uint16_t kInteropTag = 0xa005;
constexpr std::uint16_t kSubIfdsTag = 0x014a;
constexpr std::uint16_t kMakerNoteTag = 0x927c;
constexpr std::uint16_t kStripOffsetsTag = 0x0111;
constexpr std::uint16_t kStripByteCountsTag = 0x0117;
constexpr std::uint16_t kThumbnailOffsetTag = 0x0201;
constexpr std::uint16_t kThumbnailLengthTag = 0x0202;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;
constexpr std::uint16_t kTypeSignedLong = 9;
constexpr std::uint16_t kTypeIfd = 13;
constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr char kXmpHeader[] = "http://ns.adobe.com/xap/1.0/";  // with its NUL: 29 bytes

// A marker segment of the head: where its marker starts and where its
// payload (after the length field) starts and ends.
struct Segment {
    std::size_t start = 0;
    std::uint8_t marker = 0;
    std::size_t payload = 0;
    std::size_t end = 0;
};

// The segments from after SOI to the first scan header (included); nullopt
// when they do not chain up to it within the head.
std::optional<std::vector<Segment>> segmentsOf(const Data& head) {
    if (head.size() < 4 || head[0] != 0xff || head[1] != 0xd8) return std::nullopt;
    std::vector<Segment> segments;
    std::size_t i = 2;
    while (i + 1 < head.size()) {
        if (head[i] != 0xff) return std::nullopt;
        std::uint8_t marker = head[i + 1];
        if (marker == 0xff) {  // fill byte
            ++i;
            continue;
        }
        // Only the markers that readers take a length from (a frame or table,
        // an application segment, a comment, the scan): after any other
        // marker exiv2 looks for the next one inside what would be its
        // payload, and libjpeg refuses the image.
        const bool hasLength = (marker >= 0xc0 && marker <= 0xcf) || (marker >= 0xe0 && marker <= 0xef) ||
                               marker == 0xda || marker == 0xdb || marker == 0xdd || marker == 0xfe;
        if (!hasLength) return std::nullopt;
        if (i + 3 >= head.size()) return std::nullopt;
        std::size_t length = (std::size_t(head[i + 2]) << 8) | head[i + 3];
        if (length < 2 || i + 2 + length > head.size()) return std::nullopt;
        segments.push_back({i, marker, i + 4, i + 2 + length});
        if (marker == 0xda) return segments;
        i += 2 + length;
    }
    return std::nullopt;
}

bool startsWith(const Data& data, const Segment& s, const void* prefix, std::size_t n) {
    return s.end - s.payload >= n && std::memcmp(&data[s.payload], prefix, n) == 0;
}

// The first EXIF block of a head's segments, as readers take it; nullptr for
// none.
const Segment* exifSegment(const Data& head, const std::vector<Segment>& segments) {
    for (const Segment& s : segments)
        if (s.marker == 0xe1 && startsWith(head, s, kExifHeader, sizeof kExifHeader)) return &s;
    return nullptr;
}

// A TIFF structure in a byte buffer, in its own byte order.
struct Tiff {
    Data bytes;
    bool little = false;

    bool fits(std::uint64_t at, std::uint64_t n) const { return at + n <= bytes.size(); }
    std::uint16_t u16(std::size_t at) const {
        return little ? std::uint16_t(bytes[at] | (bytes[at + 1] << 8))
                      : std::uint16_t((bytes[at] << 8) | bytes[at + 1]);
    }
    std::uint32_t u32(std::size_t at) const {
        std::uint32_t a = bytes[at], b = bytes[at + 1], c = bytes[at + 2], d = bytes[at + 3];
        return little ? (a | (b << 8) | (c << 16) | (d << 24)) : ((a << 24) | (b << 16) | (c << 8) | d);
    }
    void put16(std::size_t at, std::uint16_t v) {
        bytes[at] = std::uint8_t(little ? v : v >> 8);
        bytes[at + 1] = std::uint8_t(little ? v >> 8 : v);
    }
    void put32(std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            bytes[at + std::size_t(k)] = std::uint8_t(v >> (little ? 8 * k : 24 - 8 * k));
    }
};

// Bytes of one component of a TIFF field type; 0 for unknown types.
std::uint64_t typeSize(std::uint16_t type) {
    switch (type) {
        case 1: case 2: case 6: case 7: return 1;
        case 3: case 8: return 2;
        case 4: case 9: case 11: case 13: return 4;
        case 5: case 10: case 12: return 8;
        default: return 0;
    }
}

// A byte range [first, second) of the block.
using Range = std::pair<std::uint64_t, std::uint64_t>;

bool overlaps(const Range& a, const Range& b) { return a.first < b.second && b.first < a.second; }

// One 12-byte directory entry and where its value lies (in the entry itself
// when it takes 4 bytes or fewer).
struct Entry {
    std::size_t at = 0;
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::uint64_t size = 0;
    std::uint64_t value = 0;
};

// A directory as a reader reaches it: from the TIFF header (the IFD0 chain),
// or from a pointer entry of a directory it reached before.
struct Directory {
    std::string path;     // "IFD0", "IFD1", "IFD0/8769", "IFD0/8769/a005", ...
    std::uint32_t at = 0;
    bool gps = false;     // reached by a GPSInfo pointer
    bool whole = false;   // its table lies inside the block
    std::uint64_t count = 0;
    std::vector<Entry> entries;  // those inside the block (readers read those of a cut table)

    Range table() const { return {at, at + 2 + 12 * count + 4}; }
};

// Every directory of a block that readers follow, in their order (depth
// first, each directory's pointers in entry order, then the next one): the
// IFD0 chain (IFD0, the thumbnail's IFD1, ...) and the Exif, Interop, GPS
// and sub-image directories below them. GPS directories are leaves: nothing
// below them is followed. Loops and deep chains are cut off.
class Layout {
public:
    explicit Layout(const Tiff& t) : t_(t) {
        std::uint32_t at = t.u32(4);
        for (int k = 0; k < kMaxChain && at != 0; ++k) {
            std::size_t index = directories_.size();
            walk(at, "IFD" + std::to_string(k), false, 0);
            if (directories_.size() == index || !directories_[index].whole) break;
            const Directory& d = directories_[index];
            at = t.u32(std::size_t(d.table().second - 4));
        }
    }

    const std::vector<Directory>& directories() const { return directories_; }
    // How many pointers (the header's and IFD0's next ones included) lead to
    // the directory at `at`; only the first is followed.
    int timesReached(std::uint32_t at) const {
        auto it = reached_.find(at);
        return it == reached_.end() ? 0 : it->second;
    }

    // The numbers of an entry of type SHORT or LONG (offsets, lengths);
    // empty when the value lies outside the block.
    std::vector<std::uint64_t> numbers(const Entry& e) const {
        std::vector<std::uint64_t> out;
        std::uint64_t unit = e.type == kTypeShort ? 2 : (e.type == kTypeLong ? 4 : 0);
        if (!unit || !t_.fits(e.value, e.size)) return out;
        for (std::uint64_t i = 0; i < e.count && i < kMaxPointers; ++i) {
            std::size_t at = std::size_t(e.value + unit * i);
            out.push_back(unit == 2 ? t_.u16(at) : t_.u32(at));
        }
        return out;
    }

    // The data that a directory's offset and length entries point at: the
    // thumbnail (JPEGInterchangeFormat), or the strips of an uncompressed one.
    std::vector<Range> pointedData(const Directory& d) const {
        std::vector<Range> out;
        auto pair = [&](std::uint16_t offsetTag, std::uint16_t lengthTag) {
            const Entry* offsets = find(d, offsetTag);
            const Entry* lengths = find(d, lengthTag);
            if (!offsets || !lengths) return;
            auto o = numbers(*offsets), l = numbers(*lengths);
            for (std::size_t i = 0; i < o.size() && i < l.size(); ++i)
                out.emplace_back(o[i], o[i] + l[i]);
        };
        pair(kThumbnailOffsetTag, kThumbnailLengthTag);
        pair(kStripOffsetsTag, kStripByteCountsTag);
        return out;
    }

    // A maker note's own directory, when the note is one that starts with a
    // directory (as Canon's do), with offsets from the block's start like
    // the rest of the block: readers read the directory and its values
    // wherever they lie, outside the note too, and as many of its entries as
    // the block holds. nullopt for a note that starts otherwise (a maker's
    // header, a count no reader takes).
    std::optional<Directory> makerNote(const Entry& note, const std::string& path) const {
        if (note.tag != kMakerNoteTag || note.size <= 4 || !t_.fits(note.value, 2))
            return std::nullopt;
        Directory d;
        d.path = path + " maker note";
        d.at = std::uint32_t(note.value);
        d.count = t_.u16(d.at);
        if (d.count == 0 || d.count > kMaxMakerNoteEntries) return std::nullopt;
        d.whole = t_.fits(d.at, 2 + 12 * d.count);
        for (std::uint64_t k = 0; k < d.count && t_.fits(d.at + 2 + 12 * k, 12); ++k)
            d.entries.push_back(entryAt(std::size_t(d.at + 2 + 12 * k)));
        return d;
    }

    // Which directories usedBytes() leaves out.
    struct Except {
        std::size_t directory = SIZE_MAX;  // the whole directory, values included
        std::size_t tableOf = SIZE_MAX;    // only the table of this one
        bool gps = false;                  // every GPS directory
    };

    // Every byte range the directories use: the header, their tables, their
    // values (a maker note and what its own directory points at among them),
    // the data they point at.
    std::vector<Range> usedBytes(const Except& except) const {
        std::vector<Range> used{{0, 8}};
        for (std::size_t i = 0; i < directories_.size(); ++i) {
            const Directory& d = directories_[i];
            if (i == except.directory || (except.gps && d.gps)) continue;
            if (i != except.tableOf) used.push_back(d.table());
            for (const Entry& e : d.entries) {
                if (e.size > 4) used.emplace_back(e.value, e.value + e.size);
                if (auto note = makerNote(e, d.path)) {
                    used.push_back(note->table());
                    for (const Entry& inner : note->entries)
                        if (inner.size > 4) used.emplace_back(inner.value, inner.value + inner.size);
                }
            }
            auto data = pointedData(d);
            used.insert(used.end(), data.begin(), data.end());
        }
        return used;
    }

    static const Entry* find(const Directory& d, std::uint16_t tag) {
        for (const Entry& e : d.entries)
            if (e.tag == tag) return &e;
        return nullptr;
    }

private:
    static constexpr int kMaxChain = 4;
    static constexpr int kMaxDepth = 4;
    static constexpr std::size_t kMaxDirectories = 64;
    static constexpr std::uint64_t kMaxPointers = 16;
    static constexpr std::uint64_t kMaxMakerNoteEntries = 256;

    static bool isPointer(std::uint16_t tag) {
        return tag == kExifTag || tag == kGpsInfoTag || tag == kInteropTag || tag == kSubIfdsTag;
    }

    Entry entryAt(std::size_t at) const {
        Entry e;
        e.at = at;
        e.tag = t_.u16(at);
        e.type = t_.u16(at + 2);
        e.count = t_.u32(at + 4);
        // A type no reader knows counts as bytes, as readers count it.
        e.size = std::max<std::uint64_t>(typeSize(e.type), 1) * e.count;
        e.value = e.size <= 4 ? at + 8 : t_.u32(at + 8);
        return e;
    }

    void walk(std::uint32_t at, std::string path, bool gps, int depth) {
        // Readers read a directory once: where another pointer leads to one
        // they have read, they skip it.
        if (reached_[at]++ > 0 || directories_.size() >= kMaxDirectories || depth > kMaxDepth)
            return;
        Directory d;
        d.path = std::move(path);
        d.at = at;
        d.gps = gps;
        // Readers read a directory wherever it lies in the block, the TIFF
        // header's bytes included.
        if (t_.fits(at, 2)) {
            d.count = t_.u16(at);
            d.whole = t_.fits(at, 2 + 12 * d.count + 4);
            for (std::uint64_t k = 0; k < d.count && t_.fits(at + 2 + 12 * k, 12); ++k)
                d.entries.push_back(entryAt(std::size_t(at + 2 + 12 * k)));
        }
        directories_.push_back(d);
        if (gps) return;
        for (const Entry& e : d.entries) {
            if (!isPointer(e.tag) || e.count == 0 ||
                (e.type != kTypeLong && e.type != kTypeSignedLong && e.type != kTypeIfd))
                continue;
            std::vector<std::uint64_t> targets;
            if (e.count == 1) {
                targets.push_back(t_.u32(e.at + 8));
            } else if (t_.fits(e.value, e.size)) {
                for (std::uint64_t i = 0; i < e.count && i < kMaxPointers; ++i)
                    targets.push_back(t_.u32(std::size_t(e.value + 4 * i)));
            }
            char name[8];
            std::snprintf(name, sizeof name, "%04x", e.tag);
            for (std::size_t i = 0; i < targets.size(); ++i)
                walk(std::uint32_t(targets[i]),
                     d.path + "/" + name + (targets.size() > 1 ? "." + std::to_string(i) : ""),
                     e.tag == kGpsInfoTag, depth + 1);
        }
    }

    const Tiff& t_;
    std::vector<Directory> directories_;
    std::map<std::uint32_t, int> reached_;
};

struct GpsField {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    Data value;  // in the block's byte order
};

std::vector<GpsField> fieldsOf(const Exiv2::ExifData& gps, bool little) {
    std::vector<GpsField> fields;
    const Exiv2::ByteOrder order = little ? Exiv2::littleEndian : Exiv2::bigEndian;
    for (const Exiv2::Exifdatum& datum : gps) {
        if (datum.groupName() != "GPSInfo") continue;
        GpsField f{datum.tag(), std::uint16_t(datum.typeId()), std::uint32_t(datum.count()), {}};
        f.value.resize(std::size_t(datum.size()));
        if (!f.value.empty()) datum.copy(f.value.data(), order);
        fields.push_back(std::move(f));
    }
    std::stable_sort(fields.begin(), fields.end(),
                     [](const GpsField& a, const GpsField& b) { return a.tag < b.tag; });
    return fields;
}

// The bytes of a GPS directory placed at offset `at` of the block: the
// table, then the values that do not fit an entry, each at an even offset.
Data directoryAt(const std::vector<GpsField>& fields, bool little, std::uint32_t at) {
    Tiff d;
    d.little = little;
    std::size_t table = 2 + 12 * fields.size() + 4;
    d.bytes.assign(table, 0);
    d.put16(0, std::uint16_t(fields.size()));
    std::size_t entry = 2;
    for (const GpsField& f : fields) {
        d.put16(entry, f.tag);
        d.put16(entry + 2, f.type);
        d.put32(entry + 4, f.count);
        if (f.value.size() <= 4) {
            std::copy(f.value.begin(), f.value.end(), d.bytes.begin() + std::ptrdiff_t(entry + 8));
        } else {
            if (d.bytes.size() % 2) d.bytes.push_back(0);
            d.put32(entry + 8, at + std::uint32_t(d.bytes.size()));
            d.bytes.insert(d.bytes.end(), f.value.begin(), f.value.end());
        }
        entry += 12;
    }
    return d.bytes;
}

// The end of the space an IFD at `at` takes with the values that follow it
// without a gap (a pad byte allowed); 0 when it cannot be told.
std::size_t directoryEnd(const Tiff& t, std::uint32_t at) {
    if (at < 8 || !t.fits(at, 2)) return 0;
    std::size_t n = t.u16(at);
    std::uint64_t end = std::uint64_t(at) + 2 + 12 * n + 4;
    if (!t.fits(at, end - at)) return 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> values;
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t entry = at + 2 + 12 * k;
        std::uint64_t unit = typeSize(t.u16(entry + 2));
        if (unit == 0) return 0;
        std::uint64_t size = unit * t.u32(entry + 4);
        if (size > 4) values.emplace_back(t.u32(entry + 8), size);
    }
    std::sort(values.begin(), values.end());
    for (const auto& [offset, size] : values) {
        if (offset < end || offset > end + 1 || !t.fits(offset, size)) break;
        end = offset + size;
    }
    return std::size_t(end);
}

// A new EXIF block: big-endian TIFF header, IFD0 with GPSInfo only.
Tiff emptyBlock() {
    Tiff t;
    t.little = false;
    t.bytes = {'M', 'M', 0, 42, 0, 0, 0, 8};
    t.bytes.resize(8 + 18, 0);
    t.put16(8, 1);
    t.put16(10, kGpsInfoTag);
    t.put16(12, kTypeLong);
    t.put32(14, 1);
    t.put32(18, 0);  // set below
    t.put32(22, 0);
    return t;
}

bool fail(std::string* why, const std::string& reason) {
    if (why) *why = reason;
    return false;
}

bool readHeader(Tiff& t, std::string* why) {
    if (!t.fits(0, 8)) return fail(why, "the EXIF block is too short");
    if (t.bytes[0] == 'I' && t.bytes[1] == 'I') {
        t.little = true;
    } else if (t.bytes[0] == 'M' && t.bytes[1] == 'M') {
        t.little = false;
    } else {
        return fail(why, "the EXIF block has no byte order");
    }
    if (t.u16(2) != 42) return fail(why, "the EXIF block is not TIFF");
    std::uint32_t ifd0 = t.u32(4);
    if (ifd0 < 8 || !t.fits(ifd0, 2)) return fail(why, "IFD0 lies outside the EXIF block");
    if (!t.fits(ifd0, 2 + 12 * std::uint64_t(t.u16(ifd0)) + 4))
        return fail(why, "IFD0 runs past the EXIF block");
    return true;
}

// The space of the directory that IFD0's GPSInfo entry points at, when that
// is plainly the GPS directory: a pointer of type LONG or IFD with count 1,
// to a directory that no other pointer reaches, whose table and the values
// right after it lie inside the block and share no byte with any other
// directory, value, maker note or thumbnail.
std::optional<Range> plainGpsSpace(const Tiff& t, const Layout& layout, const Entry& pointer) {
    if (pointer.count != 1 || (pointer.type != kTypeLong && pointer.type != kTypeIfd))
        return std::nullopt;
    const std::uint32_t at = t.u32(pointer.at + 8);
    const auto& directories = layout.directories();
    std::size_t index = SIZE_MAX;
    for (std::size_t i = 0; i < directories.size(); ++i)
        if (directories[i].at == at && directories[i].path == "IFD0/8825") index = i;
    if (layout.timesReached(at) != 1 || index == SIZE_MAX) return std::nullopt;
    const std::size_t end = directoryEnd(t, at);
    if (!end) return std::nullopt;
    const Range space{at, end};
    for (const Range& used : layout.usedBytes({index, SIZE_MAX, false}))
        if (overlaps(space, used)) return std::nullopt;
    return space;
}

// Puts the GPS directory into the TIFF block t. Only the GPSInfo entry, the
// TIFF header's IFD0 offset and a plain old GPS directory are written over;
// everything else new goes to the end of the block.
bool placeGps(Tiff& t, const Exiv2::ExifData& gps, std::string* why) {
    if (!readHeader(t, why)) return false;
    const Layout layout(t);
    const Directory& ifd0 = layout.directories().front();
    std::vector<const Entry*> pointers;
    for (const Entry& e : ifd0.entries)
        if (e.tag == kGpsInfoTag) pointers.push_back(&e);
    const std::vector<GpsField> fields = fieldsOf(gps, t.little);

    // In place, when the old directory is plainly the GPS directory and its
    // space holds the new one.
    if (pointers.size() == 1) {
        if (auto space = plainGpsSpace(t, layout, *pointers.front())) {
            const std::uint32_t old = std::uint32_t(space->first);
            Data directory = directoryAt(fields, t.little, old);
            if (directory.size() <= space->second - space->first) {
                std::fill(t.bytes.begin() + old, t.bytes.begin() + std::ptrdiff_t(space->second), 0);
                std::copy(directory.begin(), directory.end(), t.bytes.begin() + old);
                t.put16(pointers.front()->at + 2, kTypeLong);
                t.put32(pointers.front()->at + 4, 1);
                return true;
            }
        }
    }

    // Appended. The GPSInfo entry is rewritten where it stands when IFD0 has
    // exactly one whose bytes nothing else uses; otherwise IFD0 is copied to
    // the end with one GPSInfo entry in tag order, and the header repointed.
    bool moveIfd0 = pointers.size() != 1;
    if (!moveIfd0) {
        const Range entry{pointers.front()->at + 2, pointers.front()->at + 12};
        for (const Range& used : layout.usedBytes({SIZE_MAX, 0, true}))
            if (overlaps(entry, used)) moveIfd0 = true;
    }
    if (t.bytes.size() % 2) t.bytes.push_back(0);
    std::size_t gpsEntry = moveIfd0 ? 0 : pointers.front()->at;
    if (moveIfd0) {
        std::vector<const Entry*> kept;
        for (const Entry& e : ifd0.entries)
            if (e.tag != kGpsInfoTag) kept.push_back(&e);
        std::size_t insertAt = 0;
        while (insertAt < kept.size() && kept[insertAt]->tag < kGpsInfoTag) ++insertAt;
        const std::size_t moved = t.bytes.size();
        Data table(2 + 12 * (kept.size() + 1) + 4, 0);
        for (std::size_t k = 0; k < kept.size(); ++k)
            std::copy_n(t.bytes.begin() + std::ptrdiff_t(kept[k]->at), 12,
                        table.begin() + std::ptrdiff_t(2 + 12 * (k < insertAt ? k : k + 1)));
        const std::size_t next = std::size_t(ifd0.table().second - 4);
        std::copy_n(t.bytes.begin() + std::ptrdiff_t(next), 4, table.end() - 4);
        t.bytes.insert(t.bytes.end(), table.begin(), table.end());
        t.put16(moved, std::uint16_t(kept.size() + 1));
        gpsEntry = moved + 2 + 12 * insertAt;
        t.put16(gpsEntry, kGpsInfoTag);
        t.put32(4, std::uint32_t(moved));
    }
    if (t.bytes.size() % 2) t.bytes.push_back(0);
    std::uint32_t at = std::uint32_t(t.bytes.size());
    Data directory = directoryAt(fields, t.little, at);
    t.bytes.insert(t.bytes.end(), directory.begin(), directory.end());
    t.put16(gpsEntry + 2, kTypeLong);
    t.put32(gpsEntry + 4, 1);
    t.put32(gpsEntry + 8, at);
    return true;
}

// What readers take from a block besides its GPS block, each with where it
// was found: every entry of every directory (its 12 bytes and the value they
// point at) and the data that offset-and-length entries point at.
struct Fact {
    std::string where;
    Data bytes;
    bool operator==(const Fact&) const = default;
};

// The bytes of a range of the block, after a mark that tells whether the
// range lies inside it.
void appendBytes(const Tiff& t, const Range& r, Data& out) {
    const bool inside = r.first <= r.second && t.fits(r.first, r.second - r.first);
    out.push_back(inside ? 1 : 0);
    if (inside)
        out.insert(out.end(), t.bytes.begin() + std::ptrdiff_t(r.first),
                   t.bytes.begin() + std::ptrdiff_t(r.second));
}

std::vector<Fact> factsBesidesGps(const Tiff& t) {
    const Layout layout(t);
    std::vector<Fact> facts;
    for (const Directory& d : layout.directories()) {
        if (d.gps) continue;
        if (!d.whole) facts.push_back({d.path + " (cut off)", {}});
        for (const Entry& e : d.entries) {
            if (e.tag == kGpsInfoTag) continue;
            char name[8];
            std::snprintf(name, sizeof name, "%04x", e.tag);
            Fact fact{d.path + " tag " + name,
                      Data(t.bytes.begin() + std::ptrdiff_t(e.at),
                           t.bytes.begin() + std::ptrdiff_t(e.at + 12))};
            if (e.size > 4) appendBytes(t, {e.value, e.value + e.size}, fact.bytes);
            facts.push_back(std::move(fact));
            if (auto note = layout.makerNote(e, d.path)) {
                Fact table{note->path, {}};
                const Range r = note->table();
                appendBytes(t, {r.first, std::min<std::uint64_t>(r.second - 4, t.bytes.size())},
                            table.bytes);
                table.bytes.push_back(note->whole ? 1 : 0);
                facts.push_back(std::move(table));
                for (const Entry& inner : note->entries) {
                    if (inner.size <= 4) continue;
                    std::snprintf(name, sizeof name, "%04x", inner.tag);
                    Fact value{note->path + " tag " + name, {}};
                    appendBytes(t, {inner.value, inner.value + inner.size}, value.bytes);
                    facts.push_back(std::move(value));
                }
            }
        }
        for (const Range& r : layout.pointedData(d)) {
            Fact fact{d.path + " thumbnail data", {}};
            appendBytes(t, r, fact.bytes);
            facts.push_back(std::move(fact));
        }
    }
    return facts;
}

// Whether IFD0 leads by one GPSInfo pointer to a directory of exactly these
// entries.
bool gpsReadsBack(const Tiff& t, const std::vector<GpsField>& fields, std::string* why) {
    const Layout layout(t);
    // exiv2 reads nothing of an IFD0 of more entries, and so no GPSInfo.
    if (layout.directories().front().count > 256) return fail(why, "IFD0 holds more entries than readers read");
    int pointers = 0;
    for (const Entry& e : layout.directories().front().entries)
        if (e.tag == kGpsInfoTag) ++pointers;
    if (pointers != 1) return fail(why, "IFD0 does not hold one GPSInfo entry");
    const Directory* gps = nullptr;
    for (const Directory& d : layout.directories())
        if (d.path == "IFD0/8825") gps = &d;
    if (!gps || !gps->whole || gps->entries.size() != fields.size())
        return fail(why, "the GPS directory cannot be read back");
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const Entry& e = gps->entries[k];
        const GpsField& f = fields[k];
        if (e.tag != f.tag || e.type != f.type || e.count != f.count || e.size != f.value.size() ||
            !t.fits(e.value, e.size) ||
            !std::equal(f.value.begin(), f.value.end(), t.bytes.begin() + std::ptrdiff_t(e.value)))
            return fail(why, "the GPS directory does not read back as written");
    }
    return true;
}

// The segments of a head besides its EXIF block and its first XMP packet,
// each as its marker and payload; where the EXIF block's TIFF structure is.
struct HeadParts {
    std::vector<Data> others;
    std::optional<Tiff> exif;
};

std::optional<HeadParts> partsOf(const Data& head, std::string* why) {
    auto segments = segmentsOf(head);
    if (!segments) {
        fail(why, "the JPEG's segments are broken");
        return std::nullopt;
    }
    HeadParts parts;
    bool xmp = false;
    for (const Segment& s : *segments) {
        if (!parts.exif && s.marker == 0xe1 && startsWith(head, s, kExifHeader, sizeof kExifHeader)) {
            Tiff t;
            t.bytes.assign(head.begin() + std::ptrdiff_t(s.payload + sizeof kExifHeader),
                           head.begin() + std::ptrdiff_t(s.end));
            if (!readHeader(t, why)) return std::nullopt;
            parts.exif = std::move(t);
            continue;
        }
        if (!xmp && s.marker == 0xe1 && startsWith(head, s, kXmpHeader, sizeof kXmpHeader)) {
            xmp = true;
            continue;
        }
        parts.others.emplace_back(head.begin() + std::ptrdiff_t(s.start),
                                  head.begin() + std::ptrdiff_t(s.end));
    }
    return parts;
}

void putSegment(Data& out, std::uint8_t marker, const std::uint8_t* payload, std::size_t size) {
    out.push_back(0xff);
    out.push_back(marker);
    out.push_back(std::uint8_t((size + 2) >> 8));
    out.push_back(std::uint8_t(size + 2));
    out.insert(out.end(), payload, payload + size);
}

}  // namespace

std::optional<Data> ExifGpsWriter::replaceGps(const Data& head, const Exiv2::ExifData& gps,
                                              std::string* why) {
    auto segments = segmentsOf(head);
    if (!segments) {
        fail(why, "the JPEG's segments are broken");
        return std::nullopt;
    }
    const Segment* exif = exifSegment(head, *segments);

    Tiff t;
    std::size_t insertAt = 2;
    if (exif) {
        t.bytes.assign(head.begin() + std::ptrdiff_t(exif->payload + sizeof kExifHeader),
                       head.begin() + std::ptrdiff_t(exif->end));
        if (!placeGps(t, gps, why)) return std::nullopt;
    } else {
        for (const Segment& s : *segments) {
            if (s.marker != 0xe0) break;
            insertAt = s.end;
        }
        t = emptyBlock();
        if (!placeGps(t, gps, why)) return std::nullopt;
    }
    if (sizeof kExifHeader + t.bytes.size() > kMaxSegmentPayload) {
        fail(why, "the EXIF block with the new GPS directory is larger than a JPEG segment");
        return std::nullopt;
    }

    Data payload(kExifHeader, kExifHeader + sizeof kExifHeader);
    payload.insert(payload.end(), t.bytes.begin(), t.bytes.end());
    Data out;
    out.reserve(head.size() + payload.size() + 4);
    std::size_t from = exif ? exif->start : insertAt;
    std::size_t resume = exif ? exif->end : insertAt;
    out.insert(out.end(), head.begin(), head.begin() + std::ptrdiff_t(from));
    putSegment(out, 0xe1, payload.data(), payload.size());
    out.insert(out.end(), head.begin() + std::ptrdiff_t(resume), head.end());
    return out;
}

std::optional<Exiv2::ExifData> ExifGpsWriter::gpsOf(const Data& head) {
    auto segments = segmentsOf(head);
    if (!segments) return std::nullopt;
    Exiv2::ExifData gps;
    const Segment* exif = exifSegment(head, *segments);
    if (!exif || exif->end - exif->payload == sizeof kExifHeader) return gps;
    Tiff t;
    t.bytes.assign(head.begin() + std::ptrdiff_t(exif->payload + sizeof kExifHeader),
                   head.begin() + std::ptrdiff_t(exif->end));
    if (!readHeader(t, nullptr)) return std::nullopt;
    // Every GPS directory IFD0 leads to, in reading order: readers read
    // each (a damaged block may hold several GPSInfo entries) and take a
    // tag from the first that has it.
    // exiv2 reads no directory of more than 256 entries, IFD0 included.
    const Layout layout(t);
    if (layout.directories().front().count > 256) return gps;
    std::vector<const Directory*> found;
    for (const Directory& d : layout.directories())
        if (d.path == "IFD0/8825") found.push_back(&d);
    if (found.empty()) return gps;

    // The small block: header, IFD0 with a GPSInfo entry for each, then each
    // GPS table as far as the source holds it, followed by the values that
    // do not fit an entry. A value that does not lie whole inside the source
    // block gets offset 0, which exiv2 reads as empty, as it reads the
    // source's. exiv2 reads no directory of more than 256 entries: such a
    // directory stays empty.
    Tiff small;
    small.little = t.little;
    small.bytes.assign(8 + 2 + 12 * found.size() + 4, 0);
    small.bytes[0] = small.bytes[1] = std::uint8_t(t.little ? 'I' : 'M');
    small.put16(2, 42);
    small.put32(4, 8);
    small.put16(8, std::uint16_t(found.size()));
    for (std::size_t i = 0; i < found.size(); ++i) {
        const std::size_t pointer = 10 + 12 * i;
        small.put16(pointer, kGpsInfoTag);
        small.put16(pointer + 2, kTypeLong);
        small.put32(pointer + 4, 1);
        if (small.bytes.size() % 2) small.bytes.push_back(0);
        const std::size_t at = small.bytes.size();
        small.put32(pointer + 8, std::uint32_t(at));
        const std::size_t n = found[i]->count > 256 ? 0 : found[i]->entries.size();
        small.bytes.resize(at + 2 + 12 * n + 4, 0);
        small.put16(at, std::uint16_t(n));
        for (std::size_t k = 0; k < n; ++k) {
            const Entry& e = found[i]->entries[k];
            const std::size_t entry = at + 2 + 12 * k;
            std::copy_n(t.bytes.begin() + std::ptrdiff_t(e.at), 12, small.bytes.begin() + std::ptrdiff_t(entry));
            if (e.size <= 4) continue;
            if (e.value == 0 || !t.fits(e.value, e.size)) {
                small.put32(entry + 8, 0);
                continue;
            }
            if (small.bytes.size() % 2) small.bytes.push_back(0);
            small.put32(entry + 8, std::uint32_t(small.bytes.size()));
            small.bytes.insert(small.bytes.end(), t.bytes.begin() + std::ptrdiff_t(e.value),
                               t.bytes.begin() + std::ptrdiff_t(e.value + e.size));
        }
    }
    Exiv2::ExifParser::decode(gps, small.bytes.data(), std::uint32_t(small.bytes.size()));
    return gps;
}

Data ExifGpsWriter::removeXmpGps(const Data& head) {
    auto segments = segmentsOf(head);
    if (!segments) return head;
    for (const Segment& s : *segments) {
        if (s.marker != 0xe1 || !startsWith(head, s, kXmpHeader, sizeof kXmpHeader)) continue;
        std::string packet(head.begin() + std::ptrdiff_t(s.payload + sizeof kXmpHeader),
                           head.begin() + std::ptrdiff_t(s.end));
        // Names cannot be written as character references, so a packet with
        // a GPS property spells "GPS"; one without is not parsed at all.
        // (A packet in UTF-16 or UTF-32 holds NULs, and is parsed.)
        if (packet.find("GPS") == std::string::npos && packet.find('\0') == std::string::npos) return head;
        Exiv2::XmpData xmp;
        if (Exiv2::XmpParser::decode(xmp, packet) != 0) return head;
        bool found = false;
        for (auto it = xmp.begin(); it != xmp.end();) {
            if (it->key().rfind("Xmp.exif.GPS", 0) == 0) {
                it = xmp.erase(it);
                found = true;
            } else {
                ++it;
            }
        }
        if (!found) return head;
        std::string rewritten;
        if (Exiv2::XmpParser::encode(rewritten, xmp, Exiv2::XmpParser::useCompactFormat |
                                                         Exiv2::XmpParser::omitAllFormatting) != 0)
            return head;
        if (sizeof kXmpHeader + rewritten.size() > kMaxSegmentPayload) return head;
        Data payload(kXmpHeader, kXmpHeader + sizeof kXmpHeader);
        payload.insert(payload.end(), rewritten.begin(), rewritten.end());
        Data out(head.begin(), head.begin() + std::ptrdiff_t(s.start));
        putSegment(out, 0xe1, payload.data(), payload.size());
        out.insert(out.end(), head.begin() + std::ptrdiff_t(s.end), head.end());
        return out;
    }
    return head;
}

bool ExifGpsWriter::keepsAllButGps(const Data& head, const Data& copy, const Exiv2::ExifData& gps,
                                   std::string* why) {
    std::string reason;
    auto source = partsOf(head, &reason);
    if (!source) return fail(why, "the photo cannot be read: " + reason);
    auto written = partsOf(copy, &reason);
    if (!written || !written->exif) return fail(why, "the copy's EXIF block cannot be read: " + reason);
    if (source->others != written->others)
        return fail(why, "a segment besides the EXIF block and the XMP packet changed");
    if (source->exif) {
        // Readers read nothing of an IFD0 of more than 256 entries: whatever
        // the copy's IFD0 holds, they would read otherwise.
        const Tiff& t = *source->exif;
        if (t.u16(t.u32(4)) > 256) return fail(why, "IFD0 holds more entries than readers read");
        if (source->exif->little != written->exif->little)
            return fail(why, "the EXIF block changed its byte order");
        const auto before = factsBesidesGps(*source->exif);
        const auto after = factsBesidesGps(*written->exif);
        for (std::size_t k = 0; k < std::max(before.size(), after.size()); ++k) {
            if (k < before.size() && k < after.size() && before[k] == after[k]) continue;
            const Fact& first = k < before.size() ? before[k] : after[k];
            return fail(why, "the EXIF entry " + first.where + " would change");
        }
    }
    return gpsReadsBack(*written->exif, fieldsOf(gps, written->exif->little), why);
}

bool ExifGpsWriter::samePicture(const Data& head, const Data& other) {
    auto picture = [](const Data& bytes) -> std::optional<std::vector<Data>> {
        auto segments = segmentsOf(bytes);
        if (!segments || segments->back().end != bytes.size()) return std::nullopt;
        std::vector<Data> out;
        for (const Segment& s : *segments)
            if (!((s.marker >= 0xe0 && s.marker <= 0xef) || s.marker == 0xfe))
                out.emplace_back(bytes.begin() + std::ptrdiff_t(s.start),
                                 bytes.begin() + std::ptrdiff_t(s.end));
        return out;
    };
    auto a = picture(head);
    return a && a == picture(other);
}

}  // namespace kit
