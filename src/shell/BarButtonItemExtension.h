#pragma once
// Navigation-bar items made from a custom button, so that screens show image
// or text items with their own images, colours and fonts instead of the
// system's item style.
//
// Every maker builds a custom-type button, sets its title, images, colours
// and font, sizes it to fit its content and attaches the action for touch up
// inside (an empty action attaches nothing), then wraps it as the item's
// custom view. Images are looked up by name and drawn in their own colours
// (never as templates), so a bar's tint does not recolour them; a name that
// is nullopt or names no image gives no image for that state.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Font.h"
#include "kit/ui/Geometry.h"

class BarButtonItemExtension {
public:
    BarButtonItemExtension() = delete;

    using Action = std::function<void()>;

    // Background image for the normal and the highlighted state.
    static std::shared_ptr<kit::BarButtonItem> itemWithBgHighBg(
        const std::optional<std::string>& bg, const std::optional<std::string>& highBg,
        Action action);
    // Background image for the normal and the selected state.
    static std::shared_ptr<kit::BarButtonItem> itemWithBgSelectBg(
        const std::optional<std::string>& bg, const std::optional<std::string>& selectBg,
        Action action);
    // A title over a background image.
    static std::shared_ptr<kit::BarButtonItem> itemWithTitleItemWithBg(
        const std::optional<std::string>& title, const std::optional<std::string>& bg,
        Action action);
    // A title beside an image.
    static std::shared_ptr<kit::BarButtonItem> itemWithTitleItemWithImage(
        const std::optional<std::string>& title, const std::optional<std::string>& image,
        Action action);
    // A title beside an image, the title in the colour when one is given.
    static std::shared_ptr<kit::BarButtonItem> itemWithTitleItemWithImageColor(
        const std::optional<std::string>& title, const std::optional<std::string>& image,
        std::optional<kit::Color> color, Action action);
    // A text item: the font when given (else the button's own); with a colour,
    // that colour normally and "8e8e93" while highlighted (else the button's
    // own colours).
    static std::shared_ptr<kit::BarButtonItem> itemWithTitleColorFont(
        const std::optional<std::string>& title, std::optional<kit::Color> color,
        std::optional<kit::Font> font, Action action);
};
