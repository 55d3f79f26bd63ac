/*
 * Implements a label that measures its text with the layout code the renderer uses. Each setter
 * stores one property and calls noteChange. setText drops any attributed text, and
 * setAttributedText copies its characters into text_, so text_ is set whenever either one is.
 * sizeThatFits measures plain text through TextMeasure unless the attributed text carries fonts or
 * line spacing, which only the attribute-list path honours.
 */
#include "kit/ui/Label.h"

#include <cmath>

#include "kit/ui/TextLayout.h"
#include "kit/ui/TextMeasure.h"

namespace kit {

namespace {

// The size of an attributed text whose runs carry fonts of their own
// (colours do not change the size).
Size measureAttributed(const AttributedString& attributed, const Font& font, double maxWidth,
                       int maxLines) {
    // The list is unreferenced right after makeTextLayout, so nothing after that call may use it;
    // only the layout is measured.
    PangoAttrList* list = newAttributeList(attributed, false);
    const std::string& str = attributed.string();
    TextLayoutOptions options;
    options.font = font;
    options.maxWidth = maxWidth;
    options.maxLines = maxLines;
    options.lineSpacing = attributed.lineSpacing();
    LayoutPtr layout = makeTextLayout(measureContext(), str, options, list);
    pango_attr_list_unref(list);
    Size size = layoutExtent(layout.get(), maxLines);
    // Rounds up to whole points with a small tolerance, so float noise adds no point: 20.0000004
    // stays 20, while 20.3 becomes 21.
    auto up = [](double v) { return std::ceil(v - 1e-6); };
    return Size{up(size.width), up(size.height)};
}

// Whether the attributed text measures otherwise than its plain text.
bool hasFonts(const AttributedString& attributed) {
    // Any positive line spacing alone forces the attributed path, even when no run has a font.
    if (attributed.lineSpacing() > 0) return true;
    for (const auto& run : attributed.runs()) {
        if (run.attributes.font) return true;
    }
    return false;
}

}  // namespace

std::shared_ptr<Label> Label::create(Rect frame) { return std::make_shared<Label>(frame); }

Label::Label(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

void Label::setText(std::optional<std::string> text) {
    text_ = std::move(text);
    attributedText_.reset();
    noteChange();
}

void Label::setAttributedText(std::optional<AttributedString> text) {
    attributedText_ = std::move(text);
    if (attributedText_) text_ = attributedText_->string();
    else text_.reset();
    noteChange();
}

void Label::setFont(Font font) {
    font_ = font;
    noteChange();
}

void Label::setTextColor(Color color) {
    textColor_ = color;
    noteChange();
}

void Label::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    noteChange();
}

void Label::setNumberOfLines(int lines) {
    // Negative counts clamp to 0, the any-lines value: -3 is stored as 0.
    numberOfLines_ = lines < 0 ? 0 : lines;
    noteChange();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    lineBreakMode_ = mode;
    noteChange();
}

Size Label::sizeThatFits(Size size) const {
    // Missing and empty text both measure as zero.
    if (!text_ || text_->empty()) return Size{0, 0};
    // Single-line labels are measured with width 0 whatever size.width is; other counts wrap at
    // size.width.
    double maxWidth = numberOfLines_ == 1 ? 0 : size.width;
    if (attributedText_ && hasFonts(*attributedText_))
        return measureAttributed(*attributedText_, font_, maxWidth, numberOfLines_);
    return TextMeasure::measure(*text_, font_, maxWidth, numberOfLines_);
}

void Label::sizeToFit() {
    // Only the width matters to sizeThatFits; the origin is kept and only the size is replaced.
    Size s = sizeThatFits(Size{numberOfLines_ == 1 ? 0 : bounds().size.width, 0});
    setFrame(Rect(frame().origin, s));
}

}  // namespace kit
