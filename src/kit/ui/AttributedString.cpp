/*
 * Keeps the text together with a parallel vector holding one attribute set per UTF-16 unit, so
 * every edit must change both together. Ranges are clamped before use, the attribute setters
 * overwrite per-unit fields, and runs merges neighbouring equal units back into ranges. The
 * plain-text replacement borrows neighbouring attributes and then goes through the attributed
 * replacement.
 */
#include "kit/ui/AttributedString.h"

#include <algorithm>

namespace kit {

AttributedString::AttributedString(std::string text, TextAttributes attributes)
    : text_(std::move(text)), units_(text::utf16Length(text_), attributes) {}

TextRange AttributedString::clamp(TextRange range) const {
    // A not-found range, or one starting past the end, becomes an empty range at the end. A range
    // running past the end is cut: {3,10} on 5 units gives {3,2}.
    if (!range.found() || range.location > units_.size()) return TextRange{units_.size(), 0};
    std::size_t len = std::min(range.length, units_.size() - range.location);
    return TextRange{range.location, len};
}

void AttributedString::addForegroundColor(Color color, TextRange range) {
    TextRange r = clamp(range);
    for (std::size_t i = r.location; i < r.end(); ++i) units_[i].foregroundColor = color;
}

void AttributedString::addFont(Font font, TextRange range) {
    TextRange r = clamp(range);
    for (std::size_t i = r.location; i < r.end(); ++i) units_[i].font = font;
}

void AttributedString::addParagraphStyle(ParagraphStyle style, TextRange range) {
    TextRange r = clamp(range);
    for (std::size_t i = r.location; i < r.end(); ++i) units_[i].paragraphStyle = style;
}

double AttributedString::lineSpacing() const {
    double spacing = 0;
    for (const TextAttributes& unit : units_)
        if (unit.paragraphStyle) spacing = std::max(spacing, unit.paragraphStyle->lineSpacing);
    return spacing;
}

void AttributedString::setAttributes(const TextAttributes& attributes, TextRange range) {
    TextRange r = clamp(range);
    for (std::size_t i = r.location; i < r.end(); ++i) units_[i] = attributes;
}

void AttributedString::replaceCharacters(TextRange range, const AttributedString& replacement) {
    TextRange r = clamp(range);
    text_ = text::replace(text_, r, replacement.text_);
    // The units of the old range are erased and the replacement's units inserted at the same
    // location, so the vector's length changes by the same amount as the text.
    units_.erase(units_.begin() + static_cast<std::ptrdiff_t>(r.location),
                 units_.begin() + static_cast<std::ptrdiff_t>(r.end()));
    units_.insert(units_.begin() + static_cast<std::ptrdiff_t>(r.location),
                  replacement.units_.begin(), replacement.units_.end());
}

void AttributedString::replaceCharacters(TextRange range, const std::string& replacement) {
    TextRange r = clamp(range);
    TextAttributes attrs;
    // Replacing {2,3} copies unit 2's attributes. Inserting with an empty range at 4 copies unit
    // 3's. Inserting at 0 with an empty range takes empty attributes.
    if (r.length > 0) attrs = units_[r.location];
    else if (r.location > 0) attrs = units_[r.location - 1];
    replaceCharacters(r, AttributedString(replacement, attrs));
}

void AttributedString::append(const AttributedString& other) {
    // Appending is a replacement of the empty range at the end.
    replaceCharacters(TextRange{units_.size(), 0}, other);
}

TextAttributes AttributedString::attributesAt(std::size_t index) const {
    if (index >= units_.size()) return {};
    return units_[index];
}

std::vector<AttributedString::Run> AttributedString::runs() const {
    std::vector<Run> out;
    for (std::size_t i = 0; i < units_.size(); ++i) {
        // Neighbouring equal units extend the last run. Units A, A, B give {0,2} with A and {2,1}
        // with B, and an empty text gives no runs.
        if (!out.empty() && out.back().attributes == units_[i]) {
            ++out.back().range.length;
        } else {
            out.push_back(Run{TextRange{i, 1}, units_[i]});
        }
    }
    return out;
}

}  // namespace kit
