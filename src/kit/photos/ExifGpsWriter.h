#pragma once
// Puts a new GPS directory into the head of a JPEG (SOI up to its first scan
// header) without laying out the rest of the EXIF block again: maker notes
// hold offsets into that block, so every byte of it stays where it is.
//
// - An old GPS directory is overwritten in place when the new one fits the
//   space it and its values took (the rest is zeroed); otherwise the new
//   directory is appended to the end of the block and the GPSInfo entry of
//   IFD0 repointed. An IFD0 without a GPSInfo entry is copied, with the
//   entry added, to the end of the block, and the TIFF header repointed.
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

    // The head with the GPS properties removed from its XMP packet, so that
    // it cannot contradict the EXIF GPS block. A head whose packet holds no
    // GPS property (or cannot be parsed, or would not fit again) comes back
    // unchanged, byte for byte.
    static Data removeXmpGps(const Data& head);
};

}  // namespace kit
