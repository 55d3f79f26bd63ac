#pragma once
// Puts a new GPS directory into the head of a JPEG (SOI up to its first scan
// header) without laying out the rest of the EXIF block again: maker notes
// hold offsets into that block, so every byte of it stays where it is.
//
// - No byte that another entry refers to is written over. An old GPS
//   directory is overwritten in place only when it is plainly the GPS
//   directory (IFD0's one GPSInfo entry, of type LONG or IFD with count 1,
//   points at it; no other pointer reaches it; its table and the values
//   right after it lie inside the block and share no byte with another
//   directory, value, maker note or thumbnail) and the new one fits that
//   space (the rest is zeroed). Otherwise the new directory is appended to
//   the end of the block and the GPSInfo entry repointed; the old bytes stay
//   where they are, unreferenced. An IFD0 without exactly one GPSInfo entry
//   (or whose entry's bytes something else uses) is copied, with one GPSInfo
//   entry, to the end of the block, and the TIFF header repointed.
// - A JPEG without an EXIF block gets one (big-endian, IFD0 holding only
//   GPSInfo) after SOI and any JFIF segments.
// - Every other segment (XMP, ICC profile, other application segments,
//   tables, frame and scan header) is carried over byte for byte.
// The byte order of the directory is the block's own (II or MM).
//
// exiv2 encodes the values only; callers hold MetadataCodec::lock() and
// catch every exception.

#include <exiv2/exiv2.hpp>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"

namespace kit {

class ExifGpsWriter {
public:
    // The largest payload of a JPEG segment.
    static constexpr std::size_t kMaxSegmentPayload = 65533;

    // The head with the GPS directory made of gps (tags of the group
    // "GPSInfo", as MetadataCodec::writeGps makes them). nullopt with the
    // reason in *why when the head's segments or EXIF block cannot be walked,
    // or when the block with the new directory would not fit its segment.
    static std::optional<Data> replaceGps(const Data& head, const Exiv2::ExifData& gps,
                                          std::string* why);

    // Whether copy is head with nothing but its GPS block replaced by gps,
    // as readers see it: every segment but the EXIF block and the first XMP
    // packet is the same; every entry of every directory of the EXIF block
    // but the GPS directory (IFD0, Exif, Interop, IFD1 and further ones)
    // keeps its bytes and the value bytes it points at, maker note included,
    // and so does the thumbnail; and IFD0's one GPSInfo entry leads to a
    // directory of exactly gps's entries. false with the first difference
    // in *why. Reads the two heads only.
    static bool keepsAllButGps(const Data& head, const Data& copy, const Exiv2::ExifData& gps,
                               std::string* why);

    // Whether two heads hold the same picture: their segments besides the
    // APPn and comment segments are the same, in the same order, and each
    // ends with its scan header. false when either cannot be walked.
    static bool samePicture(const Data& head, const Data& other);

    // The GPS tags of the head's own EXIF block as exiv2 reads them, without
    // reading the rest of the block: IFD0's first GPSInfo pointer and the
    // directory it leads to (its entries and the values they point at) are
    // copied into a small block of the same byte order, which exiv2 decodes.
    // A camera's block with its maker note costs exiv2 a thousand times
    // more. Empty for a head without an EXIF block or GPS directory; nullopt
    // when the head's segments or the EXIF block's header cannot be read.
    // Callers hold MetadataCodec::lock() and catch exiv2's exceptions.
    static std::optional<Exiv2::ExifData> gpsOf(const Data& head);

    // The head with the GPS properties removed from its XMP packet, so that
    // it cannot contradict the EXIF GPS block. A head whose packet holds no
    // GPS property (or cannot be parsed, or would not fit again) comes back
    // unchanged, byte for byte.
    static Data removeXmpGps(const Data& head);
};

}  // namespace kit
