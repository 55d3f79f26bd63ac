/*
 * Checks that text positions are counted in UTF-16 code units over UTF-8 byte strings, for find,
 * length, offset conversion, substring and replace, and for attributed strings whose runs use the
 * same units. Table cases go through text::find. The attributed-string tests build a sentence,
 * replace a range and then read back its runs or the attributes at single units.
 */
#include <gtest/gtest.h>

#include "kit/ui/AttributedString.h"
#include "kit/ui/TextUnits.h"

namespace {

using kit::TextRange;
namespace text = kit::text;

struct FindCase {
    const char* haystack;
    const char* needle;
    TextRange expected;
};

TEST(TextUnits, FindCountsUtf16UnitsForChineseAndEmoji) {
    // Each character below U+10000 is one unit whatever its byte count. In the sentence, 没有找到 are
    // units 0 to 3, the quote is 4, xxx is 5 to 7, the second quote is 8 and 相关 starts at 9. The
    // emoji is a surrogate pair, so 北 lands at 2. An empty needle yields NotFound with length 0.
    const FindCase cases[] = {
        {"abc", "b", {1, 1}},
        {"北京市", "市", {2, 1}},
        {"没有找到\"xxx\"相关结果", "xxx", {5, 3}},
        {"没有找到\"xxx\"相关结果", "相关", {9, 2}},
        {"😀北京", "北", {2, 1}},  // the emoji takes two units
        {"北京", "", {TextRange::NotFound, 0}},
        {"北京", "上海", {TextRange::NotFound, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::find(c.haystack, c.needle), c.expected) << c.haystack << " / " << c.needle;
    }
}

// The needle is two continuation bytes, so find must only compare at character starts.
TEST(TextUnits, FindNeverMatchesInsideACharacter) {
    // "京" is E4 BA AC; a needle of its last two bytes must not match.
    EXPECT_FALSE(text::find("北京", "\xBA\xAC").found());
}

TEST(TextUnits, OffsetsRoundTripAndClamp) {
    std::string s = "a北😀c";
    EXPECT_EQ(text::utf16Length(s), 5u);
    // Unit index -> byte offset: a(0) 北(1) 😀(2,3) c(4).
    EXPECT_EQ(text::byteOffset(s, 0), 0u);
    EXPECT_EQ(text::byteOffset(s, 1), 1u);
    // 北 fills bytes 1 to 3, so unit 2 starts at byte 4; the emoji fills bytes 4 to 7 and c is byte
    // 8.
    EXPECT_EQ(text::byteOffset(s, 2), 4u);
    EXPECT_EQ(text::byteOffset(s, 3), 4u);  // inside the pair: its start
    EXPECT_EQ(text::byteOffset(s, 4), 8u);
    // Any unit past the end clamps to the byte size, 9 here.
    EXPECT_EQ(text::byteOffset(s, 99), s.size());
    EXPECT_EQ(text::utf16Index(s, 8), 4u);
    // Byte 2 lies inside 北 (bytes 1 to 3), so it maps to that character's unit.
    EXPECT_EQ(text::utf16Index(s, 2), 1u);  // inside 北
    // Units 1 to 3 are 北 plus both halves of the emoji.
    EXPECT_EQ(text::substring(s, TextRange{1, 3}), "北😀");
    EXPECT_EQ(text::replace(s, TextRange{1, 1}, "京"), "a京😀c");
    // Malformed bytes count one unit each and do not throw.
    EXPECT_EQ(text::utf16Length("\xFF\xFE"), 2u);
}

TEST(AttributedString, PlaceholderReplacementColoursOnlyTheSearchedText) {
    const kit::Color red = kit::Color::rgba(249 / 255.0f, 7 / 255.0f, 0, 1);
    // The search text is the placeholder itself, or a part of the sentence.
    for (const char* searched : {"abc", "xxx", "相关"}) {
        kit::AttributedString sentence("没有找到\"xxx\"相关结果");
        TextRange placeholder = sentence.find("xxx");
        kit::AttributedString coloured(searched);
        coloured.addForegroundColor(red, TextRange{0, coloured.length()});
        // The colour follows the inserted range, not its content: "相关" also occurs later in the
        // sentence, and that later copy must stay uncoloured.
        sentence.replaceCharacters(placeholder, coloured);

        EXPECT_EQ(sentence.string(), std::string("没有找到\"") + searched + "\"相关结果");
        auto runs = sentence.runs();
        ASSERT_EQ(runs.size(), 3u) << searched;
        EXPECT_FALSE(runs[0].attributes.foregroundColor);
        // The run starts after four characters and a quote; its length is 3 units for "abc" or
        // "xxx" and 2 for "相关".
        EXPECT_EQ(runs[1].range, (TextRange{5, text::utf16Length(searched)}));
        EXPECT_EQ(runs[1].attributes.foregroundColor, red);
        EXPECT_FALSE(runs[2].attributes.foregroundColor);
    }
}

TEST(AttributedString, RangesAreClampedAndPlainReplacementInheritsAttributes) {
    kit::AttributedString s("北京");
    // The string is 2 units long, so {1, 99} clamps to {1, 1} and only 京 turns bold.
    s.addFont(kit::Font::boldSystemFont(16), TextRange{1, 99});
    EXPECT_FALSE(s.attributesAt(0).font);
    EXPECT_EQ(s.attributesAt(1).font, kit::Font::boldSystemFont(16));
    // A plain string takes the attributes of the range it replaces, so both new characters are
    // bold.
    s.replaceCharacters(TextRange{1, 1}, std::string("海淀"));
    EXPECT_EQ(s.string(), "北海淀");
    EXPECT_EQ(s.attributesAt(2).font, kit::Font::boldSystemFont(16));
    // A range starting at NotFound clamps to nothing and colours no unit.
    s.addForegroundColor(kit::Color::black(), TextRange{TextRange::NotFound, 1});
    EXPECT_FALSE(s.attributesAt(0).foregroundColor);
}

}  // namespace
