/*
 * Builds and lays out an empty-state view: an optional image, a centred title and an optional
 * button. The makers create the view and run setupWithImageTitleButtonTitleSearchText, which
 * creates each subview when it is first needed, reuses it later and colours a searched text red.
 * layoutSubviews then places the image, the title under it and the button under both, using the
 * type, the screen size and the three layout flags. The look setters store a value and push it to
 * an existing subview. Taps on the view or on the button go to the weakly held delegate.
 */
#include "shell/QVDefaultView.h"

#include <algorithm>

#include "kit/ui/AttributedString.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "shell/GWGlobalInfo.h"
#include "shell/StringExtension.h"
#include "shell/ViewExtension.h"

namespace {

kit::Color systemRed() { return kit::Color::rgba(249.0f / 255.0f, 7.0f / 255.0f, 0.0f, 1.0f); }

bool hasText(const std::optional<std::string>& text) { return text && !text->empty(); }

// The small screen whose image and gaps differ: 640 x 960 pixels.
bool isSmallScreenMode() {
    // A screen without a current mode counts as not small.
    auto mode = kit::Screen::main().currentMode();
    return mode && mode->size == kit::Size{640, 960};
}

constexpr double kTitleMaxHeight = 150;
constexpr double kImageToTitle = 12;
constexpr double kButtonMinWidth = 102;
constexpr double kButtonHeight = 33;

}  // namespace

// No frame is given here. The recogniser's action holds the view weakly, so the view that owns the
// recogniser is not kept alive by it.
std::shared_ptr<QVDefaultView> QVDefaultView::init() {
    auto view = std::make_shared<QVDefaultView>();
    std::weak_ptr<QVDefaultView> weak = view;
    view->addGestureRecognizer(kit::TapGestureRecognizer::create([weak](kit::GestureRecognizer&) {
        if (auto self = weak.lock()) self->tapGestureClick();
    }));
    return view;
}

std::shared_ptr<QVDefaultView> QVDefaultView::initWithFrameTitle(
    kit::Rect frame, const std::optional<std::string>& title) {
    return initWithFrameImageTitle(frame, nullptr, title);
}

std::shared_ptr<QVDefaultView> QVDefaultView::initWithFrameImageTitle(
    kit::Rect frame, std::shared_ptr<kit::Image> image, const std::optional<std::string>& title) {
    auto view = std::make_shared<QVDefaultView>(frame);
    view->setupWithImageTitleButtonTitleSearchText(std::move(image), title, "", "");
    return view;
}

std::shared_ptr<QVDefaultView> QVDefaultView::initWithFrameImageTitleButtonTitle(
    kit::Rect frame, std::shared_ptr<kit::Image> image, const std::optional<std::string>& title,
    const std::optional<std::string>& buttonTitle) {
    auto view = std::make_shared<QVDefaultView>(frame);
    view->setupWithImageTitleButtonTitleSearchText(std::move(image), title, buttonTitle, "");
    return view;
}

std::shared_ptr<QVDefaultView> QVDefaultView::initWithFrameImageSearchText(
    kit::Rect frame, std::shared_ptr<kit::Image> image,
    const std::optional<std::string>& searchText) {
    auto view = std::make_shared<QVDefaultView>(frame);
    view->setupWithImageTitleButtonTitleSearchText(std::move(image), "", "", searchText);
    return view;
}

std::shared_ptr<QVDefaultView> QVDefaultView::initWithFrameImageTitleSearchText(
    kit::Rect frame, std::shared_ptr<kit::Image> image, const std::optional<std::string>& title,
    const std::optional<std::string>& searchText) {
    auto view = std::make_shared<QVDefaultView>(frame);
    view->setupWithImageTitleButtonTitleSearchText(std::move(image), title, "", searchText);
    return view;
}

QVDefaultView::QVDefaultView(kit::Rect frame) : kit::View(frame) {}

void QVDefaultView::setupWithImage(std::shared_ptr<kit::Image> image,
                                   const std::optional<std::string>& title,
                                   const std::optional<std::string>& buttonTitle) {
    setupWithImageTitleButtonTitleSearchText(std::move(image), title, buttonTitle, "");
}

void QVDefaultView::setupWithImageTitleButtonTitleSearchText(
    std::shared_ptr<kit::Image> image, const std::optional<std::string>& title,
    const std::optional<std::string>& buttonTitle, const std::optional<std::string>& searchText) {
    setBackgroundColor(kit::Color::clear());
    if (hasText(searchText)) isSearching_ = true;

    // A null image leaves any existing image view and its image unchanged.
    if (image) {
        if (imageView_) {
            imageView_->setImage(std::move(image));
        } else {
            imageView_ = kit::ImageView::create(std::move(image));
            imageView_->setContentMode(kit::ContentMode::ScaleAspectFit);
            addSubview(imageView_);
        }
    }

    if (hasText(buttonTitle)) {
        // The look is applied only when the button is made; later changes of font or colours reach
        // it through the setters.
        if (!commitBtn_) {
            commitBtn_ = kit::Button::create(kit::ButtonType::Custom);
            addSubview(commitBtn_);
            if (!isNoRadius_) {
                commitBtn_->setCornerRadius(cornerRadius_ == 0 ? 3 : cornerRadius_);
                commitBtn_->setBackgroundColor(buttonBgColor_.value_or(kit::Color::whiteColor()));
                commitBtn_->setBorderColor(systemRed());
                commitBtn_->setClipsToBounds(true);
                commitBtn_->setBorderWidth(1);
            }
            commitBtn_->titleLabel()->setFont(buttonFont_.value_or(kit::Font::systemFont(14)));
            commitBtn_->setTitleColor(buttonTextColor_.value_or(systemRed()),
                                      kit::ControlState::Normal);
            // The view is captured weakly as a plain View and cast back, so the button's action
            // does not keep the view alive.
            std::weak_ptr<kit::View> weak = weak_from_this();
            commitBtn_->addTarget(
                [weak](kit::Control&) {
                    if (auto self = std::static_pointer_cast<QVDefaultView>(weak.lock()))
                        self->commitBtnClick();
                },
                kit::ControlEvent::TouchUpInside, this);
        }
        commitBtn_->setHidden(false);
        commitBtn_->setTitle(buttonTitle, kit::ControlState::Normal);
    } else if (commitBtn_) {
        commitBtn_->setHidden(true);
    }

    // The label is made only for a title or a search text, but once made it stays, and a later
    // setup with neither passes its title, possibly empty or nullopt, to it.
    if ((hasText(title) || hasText(searchText)) && !titleLabel_) {
        titleLabel_ = kit::Label::create();
        addSubview(titleLabel_);
        titleLabel_->setTextAlignment(kit::TextAlignment::Center);
        titleLabel_->setNumberOfLines(0);
        titleLabel_->setFont(titleFont_.value_or(kit::Font::systemFont(13)));
        titleLabel_->setTextColor(titleColor_.value_or(GWGlobalInfo::getColor("cad1d7")));
    }
    if (!titleLabel_) return;

    if (hasText(title) && hasText(searchText)) {
        kit::AttributedString text(*title);
        const kit::TextRange found = text.find(*searchText);
        if (found.found()) {
            text.addForegroundColor(systemRed(), found);
            titleLabel_->setAttributedText(text);
        } else {
            // Nothing to mark: the title as it is.
            titleLabel_->setText(title);
        }
    } else if (hasText(searchText)) {
        // The sentence is built in two steps: %@ becomes the placeholder word, and then the
        // placeholder is found again in the attributed string and swapped for the search text
        // carrying red. Only the searched text is therefore red, whatever characters it holds.
        std::string sentence = kSearchSentence;
        sentence.replace(sentence.find("%@"), 2, kSearchPlaceholder);
        kit::AttributedString text(sentence);
        kit::TextAttributes red;
        red.foregroundColor = systemRed();
        // The placeholder's own position, whatever the searched text is.
        text.replaceCharacters(text.find(kSearchPlaceholder),
                               kit::AttributedString(*searchText, red));
        titleLabel_->setAttributedText(text);
    } else {
        titleLabel_->setText(title);
    }
}

void QVDefaultView::tapGestureClick() {
    if (auto d = delegate()) d->defaultViewDidClicked(*this);
}

void QVDefaultView::commitBtnClick() {
    if (auto d = delegate()) d->defaultViewCommitBtnDidClicked(*this);
}

kit::Size QVDefaultView::heightForTitleLabel() const {
    // Measures the label's plain text with its font and colour at the view's width, so an
    // attributed text is measured as plain; a text needing 200 points is cut to 150.
    if (!titleLabel_) return kit::Size{};
    kit::TextAttributes attributes;
    attributes.font = titleLabel_->font();
    attributes.foregroundColor = titleLabel_->textColor();
    kit::Size size = StringExtension::stringWithStr(titleLabel_->text().value_or(""),
                                                    kit::Size{bounds().width(), 0}, attributes);
    size.height = std::min(size.height, kTitleMaxHeight);
    return size;
}

void QVDefaultView::layoutSubviews() {
    // Returns early once laid out if no flag is set, so later size changes do not move the
    // subviews unless a flag is on.
    kit::View::layoutSubviews();
    if (!isNeedDisplay_ && !isNeedDisplay_Button_ && !isNeedDisplay_Middle_ && isAlreadyDisplay_)
        return;

    const double W = ViewExtension::width(*this);
    const double H = ViewExtension::height(*this);
    const kit::Size title = heightForTitleLabel();
    const bool smallScreen = isSmallScreenMode();

    kit::Size image{172, 161.5};
    if (type_ == 2) image = {255, 200};
    if (type_ == 7) image = {202, 100};

    double top = 0;
    // Either top flag leaves top at 0. Without them the start is a share of the height: a height
    // of 500 gives 190, or 50 after a search.
    if (!isNeedDisplay_ && !isNeedDisplay_Button_) top = isSearching_ ? H * 0.1 : H * 0.38;
    // Centred with the preliminary image height, whatever size the image
    // gets below.
    if (isNeedDisplay_Middle_) top = (H - image.height - title.height) * 0.5;

    if (imageView_) {
        // On the small screen a type 1 view swaps in its own image and overrides top with 12,
        // whatever the flags chose.
        if (smallScreen && type_ == 1) {
            imageView_->setImage(kit::Image::named("customer_default_4s_bg"));
            image = {121, 103};
            top = 12;
        }
        if (type_ == 4) image = {67, 67};
        if (type_ == 3) image = {245, 94};
        if (type_ == 7) image = {202, 100};
        // Centred horizontally: a width of 320 with an image width of 172 puts the image at x 74.
        imageView_->setFrame(kit::Rect((W - image.width) * 0.5, top, image.width, image.height));
        if (titleLabel_) {
            // The title spans the full width, 12 points under the image.
            titleLabel_->setFrame(kit::Rect(0, ViewExtension::maxY(*imageView_) + kImageToTitle, W,
                                            title.height));
        }
    } else if (titleLabel_) {
        // Without an image, the title is centred at its measured width and starts at top.
        titleLabel_->setFrame(kit::Rect((W - title.width) * 0.5, top, title.width, title.height));
    }

    if (commitBtn_) {
        // sizeToFit gives a width from the title, which is then raised to at least 102, and the
        // height is fixed at 33.
        commitBtn_->sizeToFit();
        kit::Rect frame = commitBtn_->frame();
        frame.size.width = std::max(frame.size.width, kButtonMinWidth);
        frame.size.height = kButtonHeight;
        // Centred in the view itself (its own width), wherever the view sits
        // in its superview.
        frame.origin.x = (W - frame.size.width) * 0.5;
        double gap = isNeedDisplay_Button_ ? 15 : 18;
        if (smallScreen) gap = 5;
        // The button follows the title only when the label has text; otherwise it follows the
        // image, and with neither it keeps the y that sizeToFit left.
        if (titleLabel_ && titleLabel_->text()) {
            frame.origin.y = ViewExtension::maxY(*titleLabel_) + gap;
        } else if (imageView_) {
            frame.origin.y = ViewExtension::maxY(*imageView_) + (type_ == 3 ? 20 : gap);
        }
        commitBtn_->setFrame(frame);
        // A title bottom of 300 plus a gap of 18 puts the button at 318 with its bottom at 351, so
        // a view 340 high grows to 351.
        if (frame.maxY() > H) ViewExtension::setHeight(*this, frame.maxY());
    }

    // Marks the layout as done, which lets later passes return early unless a flag is set.
    isAlreadyDisplay_ = true;
}

void QVDefaultView::setTitleFont(std::optional<kit::Font> font) {
    // Comparing before storing lets an equal value skip the label; nullopt applies a 17-point
    // system font to an existing label.
    const bool changed = font != titleFont_;
    titleFont_ = font;
    if (changed && titleLabel_) titleLabel_->setFont(font.value_or(kit::Font::systemFont(17)));
}

void QVDefaultView::setTitleColor(std::optional<kit::Color> color) {
    const bool changed = color != titleColor_;
    titleColor_ = color;
    if (changed && titleLabel_) titleLabel_->setTextColor(color.value_or(kit::Color::black()));
}

void QVDefaultView::setButtonFont(std::optional<kit::Font> font) {
    const bool changed = font != buttonFont_;
    buttonFont_ = font;
    if (changed && commitBtn_) {
        // nullopt applies a 15-point system font, and the button lays out again so that the new
        // font's size is used.
        commitBtn_->titleLabel()->setFont(font.value_or(kit::Font::systemFont(15)));
        commitBtn_->setNeedsLayout();
    }
}

void QVDefaultView::setButtonBgColor(std::optional<kit::Color> color) {
    const bool changed = color != buttonBgColor_;
    buttonBgColor_ = color;
    if (changed && commitBtn_) commitBtn_->setBackgroundColor(color);
}

void QVDefaultView::setButtonTextColor(std::optional<kit::Color> color) {
    const bool changed = color != buttonTextColor_;
    buttonTextColor_ = color;
    if (changed && commitBtn_) commitBtn_->setTitleColor(color, kit::ControlState::Normal);
    // Asks for a layout even when nothing changed.
    setNeedsLayout();
}

void QVDefaultView::setIsNoRadius(bool noRadius) {
    isNoRadius_ = noRadius;
    if (!commitBtn_) return;
    commitBtn_->setCornerRadius(0);
    commitBtn_->setBackgroundColor(kit::Color::clear());
    commitBtn_->setBorderColor(kit::Color::clear());
    commitBtn_->setBorderWidth(0);
}

void QVDefaultView::setIsNeedDisplay_Button(bool on) {
    isNeedDisplay_Button_ = on;
    // Turning a flag off after the first layout lets the next pass return early, which leaves the
    // frames where the flag put them.
    setNeedsLayout();
}

void QVDefaultView::setIsNeedDisplay(bool on) {
    isNeedDisplay_ = on;
    setNeedsLayout();
}

void QVDefaultView::setIsNeedDisplay_Middle(bool on) {
    isNeedDisplay_Middle_ = on;
    setNeedsLayout();
}
