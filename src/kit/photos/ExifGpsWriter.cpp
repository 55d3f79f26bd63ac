#include "kit/photos/ExifGpsWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kit {

namespace {

constexpr std::uint16_t kGpsInfoTag = 0x8825;
constexpr std::uint16_t kTypeLong = 4;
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
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd9)) return std::nullopt;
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

// Puts the GPS directory into the TIFF block t.
bool placeGps(Tiff& t, const Exiv2::ExifData& gps, std::string* why) {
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
    std::size_t n = t.u16(ifd0);
    if (!t.fits(ifd0, 2 + 12 * std::uint64_t(n) + 4))
        return fail(why, "IFD0 runs past the EXIF block");

    std::size_t gpsEntry = 0;
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t entry = ifd0 + 2 + 12 * k;
        if (t.u16(entry) == kGpsInfoTag) {
            gpsEntry = entry;
            break;
        }
    }
    const std::vector<GpsField> fields = fieldsOf(gps, t.little);

    // In place, when the old directory's space holds the new one.
    if (gpsEntry) {
        std::uint32_t old = t.u32(gpsEntry + 8);
        std::size_t end = directoryEnd(t, old);
        const std::size_t ifd0End = ifd0 + 2 + 12 * n + 4;
        if (end && (end <= ifd0 || old >= ifd0End)) {
            Data directory = directoryAt(fields, t.little, old);
            if (directory.size() <= end - old) {
                std::fill(t.bytes.begin() + old, t.bytes.begin() + std::ptrdiff_t(end), 0);
                std::copy(directory.begin(), directory.end(), t.bytes.begin() + old);
                t.put16(gpsEntry + 2, kTypeLong);
                t.put32(gpsEntry + 4, 1);
                return true;
            }
        }
    }

    // Appended: first IFD0 with a GPSInfo entry when it has none.
    if (t.bytes.size() % 2) t.bytes.push_back(0);
    if (!gpsEntry) {
        std::size_t moved = t.bytes.size();
        std::size_t insertAt = 0;
        while (insertAt < n && t.u16(ifd0 + 2 + 12 * insertAt) < kGpsInfoTag) ++insertAt;
        Data table(2 + 12 * (n + 1) + 4, 0);
        std::copy_n(t.bytes.begin() + ifd0 + 2, 12 * insertAt, table.begin() + 2);
        std::copy_n(t.bytes.begin() + std::ptrdiff_t(ifd0 + 2 + 12 * insertAt),
                    12 * (n - insertAt) + 4, table.begin() + std::ptrdiff_t(2 + 12 * (insertAt + 1)));
        t.bytes.insert(t.bytes.end(), table.begin(), table.end());
        t.put16(moved, std::uint16_t(n + 1));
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
    const Segment* exif = nullptr;
    for (const Segment& s : *segments)
        if (s.marker == 0xe1 && startsWith(head, s, kExifHeader, sizeof kExifHeader)) {
            exif = &s;
            break;
        }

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

Data ExifGpsWriter::removeXmpGps(const Data& head) {
    auto segments = segmentsOf(head);
    if (!segments) return head;
    for (const Segment& s : *segments) {
        if (s.marker != 0xe1 || !startsWith(head, s, kXmpHeader, sizeof kXmpHeader)) continue;
        std::string packet(head.begin() + std::ptrdiff_t(s.payload + sizeof kXmpHeader),
                           head.begin() + std::ptrdiff_t(s.end));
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

}  // namespace kit
