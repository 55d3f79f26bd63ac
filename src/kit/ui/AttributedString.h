#pragma once
// A text with attributes (foreground colour, font, paragraph style) over
// ranges counted in UTF-16 units, like the platform's attributed strings.
// Parts without an attribute take the label's own font and colour.
//
// A paragraph style's line spacing is the extra space, in points, between
// the bottom of one line and the top of the next. Text layout applies one
// spacing to the whole text: the largest of its paragraph styles
// (lineSpacing()).

#include <optional>
#include <string>
#include <vector>

#include "kit/ui/Font.h"
#include "kit/ui/Geometry.h"
#include "kit/ui/TextUnits.h"

namespace kit {

struct ParagraphStyle {
    double lineSpacing = 0;
    bool operator==(const ParagraphStyle&) const = default;
};

struct TextAttributes {
    std::optional<Color> foregroundColor;
    std::optional<Font> font;
    std::optional<ParagraphStyle> paragraphStyle = std::nullopt;
    bool operator==(const TextAttributes&) const = default;
};

class AttributedString {
public:
    // One stretch of equal attributes.
    struct Run {
        TextRange range;
        TextAttributes attributes;
        bool operator==(const Run&) const = default;
    };

    AttributedString() = default;
    explicit AttributedString(std::string text, TextAttributes attributes = {});

    const std::string& string() const { return text_; }
    // Length in UTF-16 units.
    std::size_t length() const { return units_.size(); }

    // Attribute setters; the range is clamped to the text.
    void addForegroundColor(Color color, TextRange range);
    void addFont(Font font, TextRange range);
    void addParagraphStyle(ParagraphStyle style, TextRange range);
    void setAttributes(const TextAttributes& attributes, TextRange range);
    // Replaces the characters in range with another attributed text.
    void replaceCharacters(TextRange range, const AttributedString& replacement);
    // Replaces with plain text taking the attributes of the first replaced
    // unit (or of the unit before, when the range is empty).
    void replaceCharacters(TextRange range, const std::string& replacement);
    void append(const AttributedString& other);

    // Attributes at a UTF-16 index (empty past the end).
    TextAttributes attributesAt(std::size_t index) const;
    // The text split into runs of equal attributes, in order, covering it all.
    std::vector<Run> runs() const;
    // The line spacing the text is laid out with: the largest line spacing
    // of its paragraph styles (0 without one).
    double lineSpacing() const;
    // The range of the first occurrence of needle (UTF-16 units).
    TextRange find(const std::string& needle) const { return text::find(text_, needle); }

    bool operator==(const AttributedString&) const = default;

private:
    TextRange clamp(TextRange range) const;
    std::string text_;
    std::vector<TextAttributes> units_;  // one per UTF-16 unit
};

}  // namespace kit
