/*
 * Tests for FontFamily::resolve and its fallback face. A face or family name resolves to an
 * installed face with its weight, and an unknown or empty name resolves to the condensed fallback.
 * Text measured in a named font uses that face's metrics.
 */
#include <gtest/gtest.h>

#include "kit/ui/Font.h"
#include "kit/ui/FontFamily.h"
#include "kit/ui/TextMeasure.h"

namespace {

TEST(FontFamily, NamesResolveToInstalledFacesOrACondensedSans) {
    struct Case {
        const char* name;
        bool installed;
        const char* family;
        int weight;
    };
    const Case cases[] = {
        {"NotoSansCJKsc-Bold", true, "Noto Sans CJK SC", 700},     // PostScript name
        {"NotoSansCJKsc-Regular", true, "Noto Sans CJK SC", 400},
        {"Noto Sans CJK SC", true, "Noto Sans CJK SC", 400},       // family name
        {"AvenirNextCondensed-Regular", false, nullptr, 400},      // not on Linux
        {"", false, nullptr, 400},
    };
    const kit::FontFace fallback = kit::FontFamily::fallback();
    EXPECT_FALSE(fallback.family.empty());
    EXPECT_LT(fallback.width, 100) << "the fallback is a condensed face";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::FontFace face = kit::FontFamily::resolve(c.name);
        EXPECT_EQ(face.installed, c.installed);
        EXPECT_EQ(face.family, c.family ? c.family : fallback.family);
        EXPECT_EQ(face.weight, c.weight);
        // Resolving the same name again must give an equal face.
        EXPECT_EQ(kit::FontFamily::resolve(c.name), face) << "cached";
    }
}

TEST(FontFamily, TextMeasuresInTheFaceItWasSetIn) {
    const std::string text = "Wonderful comments, all of them";
    // A named face measures like that face, not like the system font.
    kit::Size bold = kit::TextMeasure::measure(text, kit::Font::named("NotoSansCJKsc-Bold", 14));
    // The bold face named here measures the same as boldSystemFont(14) and differently from the
    // regular system font.
    EXPECT_EQ(bold, kit::TextMeasure::measure(text, kit::Font::boldSystemFont(14)));
    EXPECT_NE(bold, kit::TextMeasure::measure(text, kit::Font::systemFont(14)));
    // A missing font falls back to the condensed sans, narrower than the
    // regular face of its family.
    kit::Size missing = kit::TextMeasure::measure(text, kit::Font::named("AvenirNextCondensed-Regular", 14));
    kit::Size regular = kit::TextMeasure::measure(text, kit::Font::named(kit::FontFamily::fallback().family, 14));
    EXPECT_GT(missing.width, 0);
    EXPECT_LT(missing.width, regular.width);
    // Two missing names fall back to the same face, so their line heights match.
    EXPECT_EQ(kit::Font::named("AvenirNextCondensed-Regular", 14).lineHeight(),
              kit::Font::named("AnotherMissingFont", 14).lineHeight());
}

}  // namespace
