/*
 * Keeps a search bar's text and look, mirrors them into an inner text field that only draws, and
 * edits with the bar itself as first responder. Typing goes through change(), which asks the
 * delegate, replaces the range and reports the whole new text. Becoming and resigning first
 * responder ask and tell the delegate, and enable or disable the cancel button.
 */
#include "kit/ui/SearchBar.h"

#include "kit/device/Device.h"

namespace kit {

namespace {

// The platform draws its own cancel title in the user's language.
std::string cancelTitle() {
    auto languages = Device::current().preferredLanguages();
    // Only the first preferred language counts: a "zh" prefix gets the Chinese title, and anything
    // else, or no languages at all, gets the English one.
    if (!languages.empty() && languages.front().rfind("zh", 0) == 0) return "取消";
    return "Cancel";
}

}  // namespace

std::shared_ptr<SearchBar> SearchBar::create(Rect frame) {
    return std::make_shared<SearchBar>(frame);
}

SearchBar::SearchBar(Rect frame)
    : View(frame),
      container_(std::make_shared<View>()),
      field_(std::make_shared<TextField>()),
      cancel_(Button::create(ButtonType::System)) {
    // With its interaction off, taps reach the bar, which does the editing itself.
    field_->setUserInteractionEnabled(false);
    field_->setBorderStyle(TextBorderStyle::RoundedRect);
    field_->setFont(Font::systemFont(14));
    cancel_->setTitle(cancelTitle());
    cancel_->setHidden(true);
    cancel_->sizeToFit();
    // A raw pointer keeps the button's action from owning the bar; keep holds the bar alive while
    // the delegate runs.
    SearchBar* self = this;
    cancel_->addTarget([self](Control&) {
        auto keep = self->weak_from_this().lock();
        if (auto d = self->delegate_.lock()) d->searchBarCancelButtonClicked(*self);
    }, ControlEvent::TouchUpInside);
    container_->addSubview(field_);
    container_->addSubview(cancel_);
    addSubview(container_);
}

void SearchBar::setText(std::string text) {
    text_ = std::move(text);
    field_->setText(text_);
}

void SearchBar::setPlaceholder(std::optional<std::string> placeholder) {
    placeholder_ = std::move(placeholder);
    field_->setPlaceholder(placeholder_);
}

void SearchBar::setShowsCancelButton(bool shows, bool) {
    showsCancel_ = shows;
    cancel_->setHidden(!shows);
    setNeedsLayout();
}

void SearchBar::setBackgroundImage(std::shared_ptr<Image> image) {
    backgroundImage_ = std::move(image);
    setNeedsDisplay();
}

void SearchBar::setBarTintColor(std::optional<Color> color) {
    barTintColor_ = color;
    setNeedsDisplay();
}

bool SearchBar::becomeFirstResponder() {
    // Already editing: true, without asking the delegate again.
    if (isFirstResponder()) return true;
    if (!window()) return false;
    auto keep = weak_from_this().lock();
    // The delegate is asked before the responder change, and the cancel button is enabled only
    // after that change succeeds.
    if (auto d = delegate_.lock(); d && !d->searchBarShouldBeginEditing(*this)) return false;
    if (!View::becomeFirstResponder()) return false;
    cancel_->setEnabled(true);
    if (auto d = delegate_.lock()) d->searchBarTextDidBeginEditing(*this);
    return true;
}

bool SearchBar::shouldResignFirstResponder(bool force) {
    // A forced resign skips the delegate.
    if (force) return true;
    auto d = delegate_.lock();
    return !d || d->searchBarShouldEndEditing(*this);
}

void SearchBar::didResignFirstResponder() {
    auto keep = weak_from_this().lock();
    // As on the platform, the cancel button goes dim with the keyboard.
    cancel_->setEnabled(false);
    if (auto d = delegate_.lock()) d->searchBarTextDidEndEditing(*this);
}

bool SearchBar::change(TextRange range, const std::string& replacement) {
    if (!isFirstResponder()) return false;
    auto keep = weak_from_this().lock();
    if (auto d = delegate_.lock(); d && !d->searchBarShouldChangeTextInRange(*this, range, replacement))
        return false;
    // textDidChange gets the whole new text, not just the replacement.
    setText(text::replace(text_, range, replacement));
    if (auto d = delegate_.lock()) d->searchBarTextDidChange(*this, text_);
    return true;
}

bool SearchBar::insertText(const std::string& text) {
    // Appends at the end: an empty range at the UTF-16 length, which is {2, 0} for "ab".
    return change(TextRange{text::utf16Length(text_), 0}, text);
}

bool SearchBar::deleteBackward() {
    std::size_t len = text::utf16Length(text_);
    // Nothing to delete: true while editing and false otherwise, with no delegate call.
    if (len == 0) return isFirstResponder();
    // The last character's start: UTF-16 index len−1 goes to a byte offset and back. For "ab" the
    // range is {1, 1}.
    std::size_t start = text::utf16Index(text_, text::byteOffset(text_, len - 1));
    return change(TextRange{start, len - start}, "");
}

bool SearchBar::pressSearch() {
    if (!isFirstResponder()) return false;
    auto keep = weak_from_this().lock();
    if (auto d = delegate_.lock()) d->searchBarSearchButtonClicked(*this);
    return true;
}

void SearchBar::layoutSubviews() {
    Rect b = bounds();
    container_->setFrame(Rect(0, 0, b.width(), b.height()));
    // Example: a 320×44 bar with a 60-wide cancel button puts the button at x 252, right becomes
    // 76, and the field is 8,8 236×28. Without the button the field is 304 wide.
    double right = 8;
    if (showsCancel_) {
        Size s = cancel_->sizeThatFits(Size{});
        cancel_->setFrame(Rect(b.width() - 8 - s.width, (b.height() - s.height) / 2, s.width,
                               s.height));
        right = 8 + s.width + 8;
    }
    field_->setFrame(Rect(8, 8, std::max(0.0, b.width() - 8 - right), std::max(0.0, b.height() - 16)));
}

}  // namespace kit
