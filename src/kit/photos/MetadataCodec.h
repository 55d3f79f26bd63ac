#pragma once
// Image metadata dictionaries (see ImageProperties.h) to and from exiv2's
// EXIF data.
//
// The GPS block is written as EXIF 2.2 asks: GPSVersionID 2.2.0.0, hemisphere
// references beside absolute values, degrees as degree/minute/second
// rationals fine enough to give back the value to a millionth of a second,
// the time as GPSTimeStamp and GPSDateStamp in UTC, and a negative altitude
// as its absolute value with GPSAltitudeRef 1 (below sea level).
//
// exiv2 is not safe to initialise from several threads; every use goes
// through lock(), which initialises it once and serialises the callers.

#include <array>
#include <exiv2/exiv2.hpp>
#include <mutex>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"

namespace kit {

class MetadataCodec {
public:
    // Holds exiv2 for the caller (initialised on first use).
    static std::unique_lock<std::mutex> lock();

    // Replaces every GPS tag of exif with the GPS block of the dictionary.
    // False (exif untouched) with the reason in *error when a coordinate is
    // missing its number, not finite or out of range, or a reference is not
    // one of "N"/"S" ("E"/"W"), or when exiv2 refuses a value (nothing is
    // thrown).
    static bool writeGps(const Dictionary& gps, Exiv2::ExifData& exif, std::string* error);
    // The GPS block of exif in the dictionary's keys and types (coordinates
    // and altitude as reals in degrees and metres, references and stamps as
    // texts, GPSVersion as an array of integers). A tag that cannot be read
    // (an empty value, say) is left out; nothing is thrown.
    static Dictionary readGps(const Exiv2::ExifData& exif);
    // Removes the GPS properties of the XMP packet, so it cannot contradict
    // the EXIF GPS block.
    static void removeXmpGps(Exiv2::XmpData& xmp);

    // The key of the first EXIF tag outside GPS that after does not hold as
    // before (by its value's text; missing or added tags count), nullopt
    // when all do. Entries that only tell where something lies (the IFD
    // pointers, the thumbnail's offset, the maker note's offset) are not
    // compared. Nothing is thrown.
    static std::optional<std::string> changedTagBesidesGps(const Exiv2::ExifData& before,
                                                           const Exiv2::ExifData& after);

    // "{Exif}" (group "Photo") and "{TIFF}" (group "Image") blocks by EXIF tag
    // name. Reading skips IFD pointers, the maker note, large binary values
    // and values that cannot be read.
    static Dictionary readBlock(const Exiv2::ExifData& exif, const std::string& group);
    // Sets the block's entries whose names are EXIF tags of the group; other
    // entries are skipped.
    static void writeBlock(const Dictionary& block, const std::string& group,
                           Exiv2::ExifData& exif);
    // The whole dictionary: Orientation, "{TIFF}", "{Exif}", "{GPS}".
    static bool writeAll(const Dictionary& metadata, Exiv2::ExifData& exif, std::string* error);

    // A non-negative real as an unsigned rational with the finest power-of-ten
    // denominator (up to 10^6) that fits, reduced.
    static Exiv2::URational toRational(double value);
    // Degrees as degree/1, minute/1, second*10^6/10^6, with carry at 60.
    static std::array<Exiv2::URational, 3> toDegreesMinutesSeconds(double degrees);

private:
    static bool writeGpsTags(const Dictionary& gps, Exiv2::ExifData& exif, std::string* error);
};

}  // namespace kit
