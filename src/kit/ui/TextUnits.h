#pragma once
// Text positions in UTF-16 code units, as the platform counts string lengths
// and ranges, over our UTF-8 std::string texts. A Chinese character is one
// unit; a character outside the basic plane (emoji) is two.
//
// Malformed UTF-8 bytes count as one unit each, so every byte offset maps to
// some unit index and back without throwing.

#include <cstddef>
#include <string>
#include <string_view>

namespace kit {

// A range of UTF-16 units (the platform's NSRange).
struct TextRange {
    static constexpr std::size_t NotFound = static_cast<std::size_t>(-1);
    std::size_t location = NotFound;
    std::size_t length = 0;
    std::size_t end() const { return location + length; }
    bool found() const { return location != NotFound; }
    bool operator==(const TextRange&) const = default;
};

namespace text {

// Number of UTF-16 units in text.
std::size_t utf16Length(std::string_view text);
// The UTF-16 index of the character that starts at byte offset (offsets past
// the end answer the length; an offset inside a character answers the index
// of that character).
std::size_t utf16Index(std::string_view text, std::size_t byteOffset);
// The byte offset of UTF-16 index (past the end: the byte length; an index
// inside a surrogate pair: the start of that character).
std::size_t byteOffset(std::string_view text, std::size_t utf16Index);
// The range of the first occurrence of needle at or after UTF-16 index from;
// not found for an empty needle.
TextRange find(std::string_view text, std::string_view needle, std::size_t from = 0);
// The part of text covered by range (clamped to the text).
std::string substring(std::string_view text, TextRange range);
// text with range (clamped) replaced by replacement.
std::string replace(std::string_view text, TextRange range, std::string_view replacement);

}  // namespace text
}  // namespace kit
