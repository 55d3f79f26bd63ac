#pragma once
// A label: one or more lines of plain or attributed text.
//
// text() is nil (nullopt) until set; setting an attributed text sets text()
// to its characters, and setting a plain text drops the attributes. Sizes
// come from the same text measuring the renderer draws with.

#include <optional>
#include <string>

#include "kit/ui/AttributedString.h"
#include "kit/ui/Font.h"
#include "kit/ui/TextLayout.h"
#include "kit/ui/View.h"

namespace kit {

enum class LineBreakMode { WordWrap = 0, CharWrap = 1, Clip = 2, TruncateHead = 3,
                           TruncateTail = 4, TruncateMiddle = 5 };

class Label : public View {
public:
    static std::shared_ptr<Label> create(Rect frame = Rect());
    explicit Label(Rect frame = Rect());

    const std::optional<std::string>& text() const { return text_; }
    void setText(std::optional<std::string> text);
    const std::optional<AttributedString>& attributedText() const { return attributedText_; }
    void setAttributedText(std::optional<AttributedString> text);
    Font font() const { return font_; }
    void setFont(Font font);
    Color textColor() const { return textColor_; }
    void setTextColor(Color color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    // 0: any number of lines.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode);

    // The text's size wrapped at size.width (when lines are not limited to
    // one), limited to numberOfLines.
    Size sizeThatFits(Size size) const override;
    // Fits the text on one line (or wrapped at the current width when
    // numberOfLines is not 1).
    void sizeToFit() override;

private:
    std::optional<std::string> text_;
    std::optional<AttributedString> attributedText_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    int numberOfLines_ = 1;
    LineBreakMode lineBreakMode_ = LineBreakMode::TruncateTail;
};

}  // namespace kit
