/*
 * Resolves a font name to a face. resolve() first checks a process-wide cache under a mutex, then
 * tries the name as a PostScript name and then as a family name through listed(). When neither
 * finds an installed face, it uses the fallback. listed() keeps the listed face closest to
 * regular, normal-width and upright; the fallback is matched once, from a condensed sans-serif
 * pattern.
 */
#include "kit/ui/FontFamily.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

namespace kit {

namespace {

FontFace faceOf(FcPattern* pattern) {
    FontFace face;
    FcChar8* family = nullptr;
    if (FcPatternGetString(pattern, FC_FAMILY, 0, &family) == FcResultMatch && family) {
        face.family = reinterpret_cast<const char*>(family);
    }
    // A property missing from the pattern leaves FontFace's default in place (weight 400, width
    // 100, upright).
    int weight = FC_WEIGHT_REGULAR;
    if (FcPatternGetInteger(pattern, FC_WEIGHT, 0, &weight) == FcResultMatch) {
        face.weight = FcWeightToOpenType(weight);
    }
    int slant = FC_SLANT_ROMAN;
    if (FcPatternGetInteger(pattern, FC_SLANT, 0, &slant) == FcResultMatch) face.italic = slant != FC_SLANT_ROMAN;
    int width = FC_WIDTH_NORMAL;
    if (FcPatternGetInteger(pattern, FC_WIDTH, 0, &width) == FcResultMatch) face.width = width;
    return face;
}

// The installed faces whose property (FC_POSTSCRIPT_NAME or FC_FAMILY) is
// name; for a family, its most regular face.
std::optional<FontFace> listed(const char* property, const std::string& name) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, property, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    std::optional<FontFace> best;
    int bestScore = 0;
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FontFace face = faceOf(set->fonts[i]);
            if (face.family.empty()) continue;
            // Lower scores are better. A regular roman face scores 0, a bold roman one (700)
            // scores 300 and a condensed regular one (75) scores 25. Any italic adds 1000, so a
            // bold upright face beats a regular italic one. The first face wins ties.
            int score = std::abs(face.weight - 400) + std::abs(face.width - 100) + (face.italic ? 1000 : 0);
            if (!best || score < bestScore) {
                best = face;
                bestScore = score;
            }
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (best && std::string(property) == FC_FAMILY) best->family = name;  // as asked, not an alias
    return best;
}

FontFace matchFallback() {
    FontFace face{"sans-serif", 400, false, FC_WIDTH_CONDENSED, false};
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:width=75"));
    // If the pattern cannot be parsed, the face keeps the family "sans-serif" and the condensed
    // width.
    if (!pattern) return face;
    // The config and default substitutions fill in the pattern before matching, as FcFontMatch
    // expects.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match) {
        FontFace found = faceOf(match);
        if (!found.family.empty()) {
            face.family = found.family;
            face.width = found.width;
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return face;
}

}  // namespace

FontFace FontFamily::fallback() {
    // Computed once, on the first call, through thread-safe static initialisation.
    static const FontFace face = matchFallback();
    return face;
}

FontFace FontFamily::resolve(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, FontFace> cache;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The lock is released during the fontconfig lookup, so two threads may resolve the same
        // name at once. emplace then keeps whichever result was stored first.
        if (auto found = cache.find(name); found != cache.end()) return found->second;
    }
    std::optional<FontFace> face;
    // An empty name skips both lookups and resolves to the fallback, with installed false.
    if (!name.empty()) face = listed(FC_POSTSCRIPT_NAME, name);
    if (!face && !name.empty()) face = listed(FC_FAMILY, name);
    FontFace result = face ? *face : fallback();
    result.installed = face.has_value();
    std::lock_guard<std::mutex> lock(mutex);
    cache.emplace(name, result);
    return result;
}

}  // namespace kit
