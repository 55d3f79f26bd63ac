/*
 * Shows a button's per-state titles, title colours, images and background images, kept in maps
 * keyed by the control state bitmask. Every setter stores or erases a value and calls refresh();
 * each state change reaches refresh() through stateDidChange(). refresh() copies the current
 * title, colour and image into the label and image view, hides whichever has nothing to show, and
 * asks for layout. sizeThatFits() and layoutSubviews() measure the title the same way and place
 * the image first, with the title right after it, inside the content insets.
 */
#include "kit/ui/Button.h"

#include <algorithm>

#include "kit/ui/TextMeasure.h"

namespace kit {

namespace {
// The platform's default tint (system buttons) and custom title colour.
const Color kSystemTint = Color::rgba(0.0f, 122.0f / 255.0f, 1.0f, 1.0f);
}  // namespace

std::shared_ptr<Button> Button::create(ButtonType type) {
    return std::make_shared<Button>(type, Rect());
}

std::shared_ptr<Button> Button::create(Rect frame) {
    return std::make_shared<Button>(ButtonType::Custom, frame);
}

// Both subviews start hidden. They show only once refresh() finds a title or an image for the
// current state.
Button::Button(ButtonType type, Rect frame)
    : Control(frame),
      type_(type),
      titleLabel_(std::make_shared<Label>()),
      imageView_(std::make_shared<ImageView>()) {
    titleLabel_->setFont(Font::systemFont(type == ButtonType::System ? 15 : 15));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setHidden(true);
    imageView_->setHidden(true);
    addSubview(imageView_);
    addSubview(titleLabel_);
}

template <class T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& values, unsigned state) {
    // Only an exact match of the whole bitmask counts before the Normal fallback. With state
    // Selected|Highlighted (5), a value stored for Selected (4) alone is not used; the Normal (0)
    // value shows instead.
    if (auto it = values.find(state); it != values.end()) return it->second;
    if (auto it = values.find(ControlState::Normal); it != values.end()) return it->second;
    return std::nullopt;
}

void Button::setTitle(std::optional<std::string> title, unsigned state) {
    // No title for a state means the normal state's title shows there.
    if (title) titles_[state] = std::move(title);
    else titles_.erase(state);
    refresh();
}

std::optional<std::string> Button::titleForState(unsigned state) const {
    auto v = lookup(titles_, state);
    return v ? *v : std::nullopt;
}

void Button::setTitleColor(std::optional<Color> color, unsigned state) {
    if (color) titleColors_[state] = color;
    else titleColors_.erase(state);
    refresh();
}

std::optional<Color> Button::titleColorForState(unsigned state) const {
    auto v = lookup(titleColors_, state);
    return v ? *v : std::nullopt;
}

void Button::setImage(std::shared_ptr<Image> image, unsigned state) {
    if (image) images_[state] = std::move(image);
    else images_.erase(state);
    refresh();
}

std::shared_ptr<Image> Button::imageForState(unsigned state) const {
    auto v = lookup(images_, state);
    return v ? *v : nullptr;
}

void Button::setBackgroundImage(std::shared_ptr<Image> image, unsigned state) {
    if (image) backgroundImages_[state] = std::move(image);
    else backgroundImages_.erase(state);
    refresh();
}

std::shared_ptr<Image> Button::backgroundImageForState(unsigned state) const {
    auto v = lookup(backgroundImages_, state);
    return v ? *v : nullptr;
}

Color Button::currentTitleColor() const {
    if (auto c = titleColorForState(state())) return *c;
    if (type_ == ButtonType::System) {
        // The tint is inherited from the nearest view up the tree that has one.
        Color tint = kSystemTint;
        // The walk starts at the button itself, so a tint on the button beats one on any ancestor.
        // If no view up to the root has a tint, the system tint stays.
        for (const View* v = this; v; v = v->superview()) {
            if (auto own = v->tintColor()) {
                tint = *own;
                break;
            }
        }
        // The dimming applies only when no colour is stored for the state or for Normal, because a
        // stored colour already returned above.
        return isEnabled() ? tint : tint.withAlpha(0.35f);
    }
    return Color::whiteColor();
}

void Button::setContentEdgeInsets(EdgeInsets insets) {
    contentInsets_ = insets;
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(EdgeInsets insets) {
    titleInsets_ = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(EdgeInsets insets) {
    imageInsets_ = insets;
    setNeedsLayout();
}

void Button::stateDidChange() { refresh(); }

void Button::refresh() {
    auto title = currentTitle();
    titleLabel_->setText(title);
    // A title with a line break lets the label use any number of lines, centred.
    if (title && title->find('\n') != std::string::npos) {
        titleLabel_->setNumberOfLines(0);
        titleLabel_->setTextAlignment(TextAlignment::Center);
    }
    titleLabel_->setTextColor(currentTitleColor());
    // An empty string hides the label just as no title does. titleSize() also measures it as 0x0,
    // so sizing and layout treat it as absent.
    titleLabel_->setHidden(!title || title->empty());
    auto image = currentImage();
    imageView_->setImage(image);
    imageView_->setHidden(!image);
    setNeedsLayout();
    noteChange();
}

Size Button::titleSize() const {
    auto title = currentTitle();
    if (!title || title->empty()) return Size{0, 0};
    return TextMeasure::measure(*title, titleLabel_->font());
}

// The offered size is ignored. A 20x20 image, a title measuring 40x18 and content insets of 5 on
// each side give 70x30; a 100x50 background image would raise this to 100x50.
Size Button::sizeThatFits(Size) const {
    Size t = titleSize();
    Size i = currentImage() ? currentImage()->size() : Size{0, 0};
    Size s{i.width + t.width + contentInsets_.left + contentInsets_.right,
           std::max(i.height, t.height) + contentInsets_.top + contentInsets_.bottom};
    if (auto bg = currentBackgroundImage()) {
        s.width = std::max(s.width, bg->size().width);
        s.height = std::max(s.height, bg->size().height);
    }
    return s;
}

void Button::layoutSubviews() {
    // A tint set up the tree after the title was styled shows at the next
    // layout.
    titleLabel_->setTextColor(currentTitleColor());
    // Insets larger than the bounds give the content a negative size. The max(0.0, …) guards below
    // keep the image and title widths from going negative.
    Rect content = bounds().inset(contentInsets_);
    Size t = titleSize();
    Size i = currentImage() ? currentImage()->size() : Size{0, 0};
    // A large image is shown within the button (its image view's content
    // mode decides how it fills that room).
    i.width = std::min(i.width, std::max(0.0, content.width()));
    i.height = std::min(i.height, std::max(0.0, content.height()));
    // With bounds 100x44, no insets, a 20x20 image and a 40x18 title, total is 60. Centred, x =
    // (100 - 60) / 2 = 20, the image frame is (20, 12, 20, 20) and the title frame is (40, 13, 40,
    // 18). Right alignment gives x = 40.
    double total = i.width + t.width;
    double x = content.minX();
    switch (contentHorizontalAlignment()) {
        case ContentHorizontalAlignment::Left: break;
        case ContentHorizontalAlignment::Right: x = content.maxX() - total; break;
        default: x = content.minX() + (content.width() - total) / 2; break;
    }
    auto centreY = [&](double h) { return content.minY() + (content.height() - h) / 2; };
    // Edge insets shift a frame rather than shrink it. A left image inset of 4 moves the image 4
    // points right; a right inset of 4 moves it 4 points left.
    imageView_->setFrame(Rect(x + imageInsets_.left - imageInsets_.right,
                              centreY(i.height) + imageInsets_.top - imageInsets_.bottom,
                              i.width, i.height));
    // The title is cut at the content's right edge, not moved back. In the example it keeps its 40
    // points, since 60 remain.
    double tw = std::min(t.width, std::max(0.0, content.maxX() - (x + i.width)));
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::Fill)
        tw = std::max(0.0, content.width() - i.width);
    titleLabel_->setFrame(Rect(x + i.width + titleInsets_.left - titleInsets_.right,
                               centreY(t.height) + titleInsets_.top - titleInsets_.bottom, tw,
                               t.height));
}

}  // namespace kit
