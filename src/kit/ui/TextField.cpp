/*
 * Implements a text field control. Setters store the value and ask for a redraw. Editing runs only
 * while the field is first responder: becomeFirstResponder asks the delegate first, then notifies
 * it and sends EditingDidBegin. Every edit goes through change(), which the delegate may refuse;
 * change() replaces a UTF-16 range and sends EditingChanged.
 */
#include "kit/ui/TextField.h"

namespace kit {

std::shared_ptr<TextField> TextField::create(Rect frame) {
    return std::make_shared<TextField>(frame);
}

TextField::TextField(Rect frame) : Control(frame) {}

void TextField::setText(std::string text) {
    text_ = std::move(text);
    setNeedsDisplay();
}

void TextField::setPlaceholder(std::optional<std::string> placeholder) {
    placeholder_ = std::move(placeholder);
    setNeedsDisplay();
}

void TextField::setFont(Font font) {
    font_ = font;
    setNeedsDisplay();
}

void TextField::setTextColor(Color color) {
    textColor_ = color;
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle s) {
    borderStyle_ = s;
    setNeedsDisplay();
}

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!window() || !canBecomeFirstResponder()) return false;
    // Keeps the field alive for the rest of the call while delegate callbacks and control actions
    // run.
    auto keep = weak_from_this().lock();
    if (auto d = delegate_.lock(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    if (!View::becomeFirstResponder()) return false;
    if (auto d = delegate_.lock()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidBegin);
    return true;
}

bool TextField::shouldResignFirstResponder(bool force) {
    // A forced resign skips the delegate. Without a delegate, resigning is always allowed.
    if (force) return true;
    auto d = delegate_.lock();
    return !d || d->textFieldShouldEndEditing(*this);
}

void TextField::didResignFirstResponder() {
    auto keep = weak_from_this().lock();
    if (auto d = delegate_.lock()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidEnd);
}

// The range counts UTF-16 units. On false, the text is left as it was and no event is sent.
bool TextField::change(TextRange range, const std::string& replacement) {
    if (!isFirstResponder()) return false;
    auto keep = weak_from_this().lock();
    if (auto d = delegate_.lock(); d && !d->textFieldShouldChangeCharacters(*this, range, replacement))
        return false;
    text_ = text::replace(text_, range, replacement);
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    return true;
}

bool TextField::insertText(const std::string& text) {
    // Appends at the end: the range starts at the current length and covers 0 units.
    return change(TextRange{text::utf16Length(text_), 0}, text);
}

bool TextField::deleteBackward() {
    std::size_t len = text::utf16Length(text_);
    // With nothing to delete, the call reports only whether the field is editing and sends no
    // event.
    if (len == 0) return isFirstResponder();
    // The last character (two units for one outside the basic plane).
    std::size_t start = text::utf16Index(text_, text::byteOffset(text_, len - 1));
    // For "ab": len 2, start 1, so the range {1, 1} removes "b".
    return change(TextRange{start, len - start}, "");
}

bool TextField::pressReturn() {
    if (!isFirstResponder()) return false;
    auto keep = weak_from_this().lock();
    bool answer = true;
    if (auto d = delegate_.lock()) answer = d->textFieldShouldReturn(*this);
    // EditingDidEndOnExit is sent whatever the delegate answered, and the field does not resign
    // here. The result is the delegate's answer, or true without a delegate.
    sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit);
    return answer;
}

// Works even when the field is not editing, but sends EditingChanged only to an editing field.
bool TextField::clear() {
    auto keep = weak_from_this().lock();
    if (auto d = delegate_.lock(); d && !d->textFieldShouldClear(*this)) return false;
    text_.clear();
    setNeedsDisplay();
    if (isFirstResponder()) sendActionsForControlEvents(ControlEvent::EditingChanged);
    return true;
}

}  // namespace kit
