/*
 * Tests for TextMeasure::measure, which turns a string, a Font and optional width and line limits
 * into a Size. The cases cover empty text, Latin and Chinese sharing one line height, bigger or
 * bolder fonts giving bigger sizes, and wrapping, newlines and line limits setting the height as a
 * multiple of Font::lineHeight.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kit/ui/Font.h"
#include "kit/ui/TextMeasure.h"

namespace {

using kit::Font;
using kit::TextMeasure;

TEST(TextMeasure, EmptyTextMeasuresNothing) {
    // Empty text gives zero by zero with or without a width and line limit, so no line height is
    // added for an empty string.
    EXPECT_EQ(TextMeasure::measure("", Font::systemFont(17)), (kit::Size{0, 0}));
    EXPECT_EQ(TextMeasure::measure("", Font::boldSystemFont(17), 100, 2), (kit::Size{0, 0}));
}

TEST(TextMeasure, ChineseAndLatinMeasureAtTheSameLineHeight) {
    Font font = Font::systemFont(17);
    kit::Size latin = TextMeasure::measure("Photo", font);
    kit::Size chinese = TextMeasure::measure("照片位置", font);
    EXPECT_GT(latin.width, 0);
    EXPECT_GT(chinese.width, 0);
    // One font for both scripts: no fallback font with other metrics.
    EXPECT_EQ(latin.height, chinese.height);
    // The height is the line height rounded up. The 1e-6 keeps floating-point noise from adding a
    // point: 20.0000001 gives 20, not 21.
    EXPECT_EQ(latin.height, std::ceil(font.lineHeight() - 1e-6));
    // A CJK glyph is about one em wide.
    EXPECT_NEAR(chinese.width, 4 * 17, 4);
    // Whole points.
    EXPECT_EQ(latin.width, std::floor(latin.width));
}

TEST(TextMeasure, SizeAndWeightWiden) {
    std::string text = "Location 位置";
    kit::Size small = TextMeasure::measure(text, Font::systemFont(12));
    kit::Size large = TextMeasure::measure(text, Font::systemFont(24));
    kit::Size bold = TextMeasure::measure(text, Font::boldSystemFont(12));
    // Doubling the size from 12 to 24 must give more than 1.8 times the width and height, which
    // leaves room for rounding at each size.
    EXPECT_GT(large.width, small.width * 1.8);
    EXPECT_GT(large.height, small.height * 1.8);
    EXPECT_GT(bold.width, small.width);
    EXPECT_GT(Font::systemFont(24).lineHeight(), Font::systemFont(12).lineHeight());
}

TEST(TextMeasure, WrappingAndLineLimit) {
    Font font = Font::systemFont(15);
    double line = font.lineHeight();
    struct Case {
        const char* text;
        double maxWidth;
        int maxLines;
        int expectedLines;
    };
    const std::string longLatin = "the quick brown fox jumps over the lazy dog again and again";
    const std::string longChinese = "这是一段很长的中文文字用来测试自动换行是否正确处理";
    // A maxWidth or maxLines of 0 means no wrapping or no limit. An expectedLines of 0 marks a
    // case only checked to exceed three lines.
    const Case cases[] = {
        {longLatin.c_str(), 0, 0, 1},       // no wrapping
        {longLatin.c_str(), 100, 0, 0},     // wraps: many lines (checked below)
        {longLatin.c_str(), 100, 2, 2},     // limited to two
        {longChinese.c_str(), 100, 3, 3},   // Chinese breaks between characters
        {"one\ntwo\nthree", 0, 0, 3},       // explicit lines
        {"one\ntwo\nthree", 0, 2, 2},       // explicit lines, limited
        {"one\ntwo\nthree", 200, 1, 1},     // limited across paragraphs
        {"short", 200, 3, 1},               // a limit above the need changes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " width " + std::to_string(c.maxWidth) + " lines " +
                     std::to_string(c.maxLines));
        kit::Size size = TextMeasure::measure(c.text, font, c.maxWidth, c.maxLines);
        if (c.maxWidth > 0) {
            EXPECT_LE(size.width, c.maxWidth);
        }
        if (c.expectedLines == 0) {
            EXPECT_GT(size.height, 3 * line);
        } else {
            // Height must be lines times the line height within one point, since measure rounds
            // the total up.
            EXPECT_NEAR(size.height, c.expectedLines * line, 1.0);
        }
    }
}

}  // namespace
