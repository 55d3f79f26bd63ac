/*
 * Implements the table row view: the constructor builds a 320×44 white cell holding a content
 * view, the text, detail and image views are made on first use, and selection and highlight drive
 * a shade that can fade over time. Each setter marks the cell for layout or display, and
 * layoutSubviews places whatever views exist at that moment, so a label made after a layout pass
 * is placed at the next one. An animated unshading stores its start time and tells the shared
 * Animator how long motion lasts; selectionShade() reads the clock to work out the current
 * strength.
 */
#include "kit/ui/TableViewCell.h"

#include "kit/ui/Animator.h"

namespace kit {

std::shared_ptr<TableViewCell> TableViewCell::create(TableViewCellStyle style,
                                                     std::optional<std::string> reuseIdentifier) {
    return std::make_shared<TableViewCell>(style, std::move(reuseIdentifier));
}

// The content view starts at the cell's frame; layoutSubviews later narrows it to leave room for
// any accessory.
TableViewCell::TableViewCell(TableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : View(Rect(0, 0, 320, 44)),
      style_(style),
      reuseIdentifier_(std::move(reuseIdentifier)),
      contentView_(std::make_shared<View>(Rect(0, 0, 320, 44))) {
    setBackgroundColor(Color::whiteColor());
    addSubview(contentView_);
}

std::shared_ptr<Label> TableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<Label>();
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
    // Nothing is made for the default style. Subtitle gets a 12-point detail font and the other
    // styles 17.
    if (style_ == TableViewCellStyle::Default) return nullptr;
    if (!detailTextLabel_) {
        detailTextLabel_ = std::make_shared<Label>();
        detailTextLabel_->setFont(Font::systemFont(style_ == TableViewCellStyle::Subtitle ? 12 : 17));
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_;
}

void TableViewCell::setSelected(bool selected, bool animated) {
    // The old shade state is taken before the flag changes, so shadeChanged can tell when shaded
    // turns into unshaded.
    bool wasShaded = selected_ || highlighted_;
    selected_ = selected;
    shadeChanged(wasShaded, animated);
    setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool highlighted, bool animated) {
    bool wasShaded = selected_ || highlighted_;
    highlighted_ = highlighted;
    shadeChanged(wasShaded, animated);
    setNeedsDisplay();
}

// A fade starts only when the cell goes from shaded to unshaded. Any other change, such as a row
// selected again mid-fade, stops a running fade at once. An animated fade notes motion for
// kShadeFadeDuration so the loop keeps redrawing.
void TableViewCell::shadeChanged(bool wasShaded, bool animated) {
    bool shaded = selected_ || highlighted_;
    if (shaded || !wasShaded) {
        shadeFading_ = false;
        return;
    }
    shadeFading_ = animated;
    if (!animated) return;
    shadeFadeStart_ = Animator::now();
    Animator::shared()->noteMotionUntil(shadeFadeStart_ + kShadeFadeDuration);
}

double TableViewCell::selectionShade() const {
    if (selected_ || highlighted_) return 1;
    if (!shadeFading_) return 0;
    return 1 - TimingCurve::easeInOut().progress(Animator::now() - shadeFadeStart_, kShadeFadeDuration);
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType t) {
    accessoryType_ = t;
    setNeedsLayout();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
    // The old accessory is removed only while this cell is still its superview, so a view since
    // moved elsewhere stays where it is.
    if (accessoryView_ && accessoryView_->superview() == this) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    if (accessoryView_) addSubview(accessoryView_);
    setNeedsLayout();
}

void TableViewCell::layoutSubviews() {
    Rect b = bounds();
    double accessory = 0;
    // An accessory view reserves its width plus a 15-point margin: a 24-wide view in a 320-wide
    // cell sits at x 281, and the content view is 281 wide. A plain accessory type reserves 33.
    if (accessoryView_) {
        Size s = accessoryView_->frame().size;
        accessory = s.width + 15;
        accessoryView_->setFrame(Rect(b.width() - 15 - s.width, (b.height() - s.height) / 2,
                                      s.width, s.height));
    } else if (accessoryType_ != TableViewCellAccessoryType::None) {
        accessory = 33;
    }
    contentView_->setFrame(Rect(0, 0, b.width() - accessory, b.height()));
    Rect c = contentView_->bounds();
    double x = 15;
    // A picture 30×60 in a 44-high row becomes 22×44, and the labels then start at x 15+22+15 =
    // 52.
    if (imageView_ && imageView_->image()) {
        // A picture taller than the row is shown at the row's height, its
        // width in proportion, so it never reaches into the next row.
        Size s = imageView_->image()->size();
        // The height check also keeps the divisor above zero.
        if (s.height > c.height() && s.height > 0) {
            s.width = s.width * c.height() / s.height;
            s.height = c.height();
        }
        imageView_->setFrame(Rect(15, (c.height() - s.height) / 2, s.width, s.height));
        x = 15 + s.width + 15;
    }
    // Clamped so a very narrow cell gives its labels zero width rather than a negative one.
    double w = std::max(0.0, c.width() - x - 15);
    // With a detail label, Subtitle stacks two lines around the middle: the text 20 high above it
    // and the detail 16 high below. The other styles give both labels the full row, with the
    // detail right-aligned so both share one line.
    if (style_ == TableViewCellStyle::Subtitle && detailTextLabel_) {
        if (textLabel_) textLabel_->setFrame(Rect(x, c.height() / 2 - 20, w, 20));
        detailTextLabel_->setFrame(Rect(x, c.height() / 2, w, 16));
    } else {
        if (textLabel_) textLabel_->setFrame(Rect(x, 0, w, c.height()));
        if (detailTextLabel_) {
            detailTextLabel_->setTextAlignment(TextAlignment::Right);
            detailTextLabel_->setFrame(Rect(x, 0, w, c.height()));
        }
    }
}

}  // namespace kit
