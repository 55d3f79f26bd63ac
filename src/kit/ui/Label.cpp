#include "kit/ui/Label.h"

#include "kit/ui/TextMeasure.h"

namespace kit {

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
    numberOfLines_ = lines < 0 ? 0 : lines;
    noteChange();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    lineBreakMode_ = mode;
    noteChange();
}

Size Label::sizeThatFits(Size size) const {
    if (!text_ || text_->empty()) return Size{0, 0};
    double maxWidth = numberOfLines_ == 1 ? 0 : size.width;
    return TextMeasure::measure(*text_, font_, maxWidth, numberOfLines_);
}

void Label::sizeToFit() {
    Size s = sizeThatFits(Size{numberOfLines_ == 1 ? 0 : bounds().size.width, 0});
    setFrame(Rect(frame().origin, s));
}

}  // namespace kit
