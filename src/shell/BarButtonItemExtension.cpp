/*
 * Builds navigation-bar items whose custom view is a custom-type button. Each public maker fills
 * in the title, images, colours and font, then hands the button to finish, which sizes it, wires
 * the action and wraps it. The helpers in the anonymous namespace give every maker the same image
 * lookup, button creation and wrapping, so a change to one of them reaches all makers.
 */
#include "shell/BarButtonItemExtension.h"

#include "kit/ui/Button.h"
#include "shell/GWGlobalInfo.h"
#include "shell/ImageExtension.h"

namespace {

// Title font size for every maker except itemWithTitleColorFont, which keeps the button's own font
// unless one is passed.
constexpr double kItemFontSize = 16;

// A nullopt name gives a null image, so the state is still set, just with no image.
std::shared_ptr<kit::Image> imageNamed(const std::optional<std::string>& name) {
    return name ? ImageExtension::imageOriginalName(*name) : nullptr;
}

std::shared_ptr<kit::Button> newButton() {
    auto button = kit::Button::create(kit::ButtonType::Custom);
    return button;
}

// Must run after all content is set: sizeToFit measures the current title, images and font, so
// content added afterwards would not resize the button.
std::shared_ptr<kit::BarButtonItem> finish(const std::shared_ptr<kit::Button>& button,
                                           BarButtonItemExtension::Action action) {
    button->sizeToFit();
    if (action) {
        // The action moves into the handler; the control passed on touch is ignored.
        button->addTarget([action = std::move(action)](kit::Control&) { action(); },
                          kit::ControlEvent::TouchUpInside);
    }
    return kit::BarButtonItem::withCustomView(button);
}

}  // namespace

std::shared_ptr<kit::BarButtonItem> BarButtonItemExtension::itemWithBgHighBg(
    const std::optional<std::string>& bg, const std::optional<std::string>& highBg,
    Action action) {
    auto button = newButton();
    button->setBackgroundImage(imageNamed(bg), kit::ControlState::Normal);
    button->setBackgroundImage(imageNamed(highBg), kit::ControlState::Highlighted);
    button->titleLabel()->setFont(kit::Font::systemFont(kItemFontSize));
    return finish(button, std::move(action));
}

std::shared_ptr<kit::BarButtonItem> BarButtonItemExtension::itemWithBgSelectBg(
    const std::optional<std::string>& bg, const std::optional<std::string>& selectBg,
    Action action) {
    auto button = newButton();
    button->setBackgroundImage(imageNamed(bg), kit::ControlState::Normal);
    button->setBackgroundImage(imageNamed(selectBg), kit::ControlState::Selected);
    button->titleLabel()->setFont(kit::Font::systemFont(kItemFontSize));
    return finish(button, std::move(action));
}

std::shared_ptr<kit::BarButtonItem> BarButtonItemExtension::itemWithTitleItemWithBg(
    const std::optional<std::string>& title, const std::optional<std::string>& bg,
    Action action) {
    auto button = newButton();
    button->setTitle(title, kit::ControlState::Normal);
    button->setBackgroundImage(imageNamed(bg), kit::ControlState::Normal);
    button->titleLabel()->setFont(kit::Font::systemFont(kItemFontSize));
    return finish(button, std::move(action));
}

std::shared_ptr<kit::BarButtonItem> BarButtonItemExtension::itemWithTitleItemWithImage(
    const std::optional<std::string>& title, const std::optional<std::string>& image,
    Action action) {
    // Delegates with no colour, so the title keeps the button's default colour.
    return itemWithTitleItemWithImageColor(title, image, std::nullopt, std::move(action));
}

std::shared_ptr<kit::BarButtonItem> BarButtonItemExtension::itemWithTitleItemWithImageColor(
    const std::optional<std::string>& title, const std::optional<std::string>& image,
    std::optional<kit::Color> color, Action action) {
    auto button = newButton();
    button->setTitle(title, kit::ControlState::Normal);
    button->setImage(imageNamed(image), kit::ControlState::Normal);
    button->titleLabel()->setFont(kit::Font::systemFont(kItemFontSize));
    if (color) button->setTitleColor(color, kit::ControlState::Normal);
    return finish(button, std::move(action));
}

std::shared_ptr<kit::BarButtonItem> BarButtonItemExtension::itemWithTitleColorFont(
    const std::optional<std::string>& title, std::optional<kit::Color> color,
    std::optional<kit::Font> font, Action action) {
    auto button = newButton();
    button->setTitle(title, kit::ControlState::Normal);
    // Without a font, the label keeps the button's default font rather than the 16-point one the
    // other makers set.
    if (font) button->titleLabel()->setFont(*font);
    if (color) {
        button->setTitleColor(color, kit::ControlState::Normal);
        // The highlighted colour is set only together with a normal colour; with no colour, both
        // states keep the button's defaults.
        button->setTitleColor(GWGlobalInfo::getColorAlpha("8e8e93", 1),
                              kit::ControlState::Highlighted);
    }
    return finish(button, std::move(action));
}
