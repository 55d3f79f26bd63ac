#pragma once
// Images made for the bars and buttons: one-colour images, application
// images drawn in their own colours, stretchable images and circular images.
// Main thread only (image drawing is user-interface work).
//
// Named images are looked up with kit::Image::named; an operation on a name
// that names no image gives nullptr.
//
// Stretchable images carry their cap insets (kit::Image::capInsets): drawn
// larger, the caps keep their size and the one point between them
// stretches. Circular images are drawn at the device's screen scale
// (kit::Screen::main().scale()).

#include <memory>
#include <string>

#include "kit/ui/Geometry.h"
#include "kit/ui/Image.h"

class ImageExtension {
public:
    ImageExtension() = delete;

    // resizableImageWithNameLeftRatio with both ratios 0.5.
    static std::shared_ptr<kit::Image> resizableImageWithName(const std::string& name, bool rendering);
    // The named image made stretchable: left cap = width x leftRatio, top cap =
    // height x topRatio, each cut to a whole number (right and bottom caps take
    // the rest but the one point that stretches). rendering false: drawn in its
    // own colours; true: the rendering mode it was loaded with.
    static std::shared_ptr<kit::Image> resizableImageWithNameLeftRatio(const std::string& name,
                                                                       double leftRatio, double topRatio,
                                                                       bool rendering);
    // The named image clipped to the ellipse inscribed in its bounds.
    static std::shared_ptr<kit::Image> circleImageWithName(const std::string& name);
    // The named image clipped to a circle inside a ring of borderWidth in the
    // border colour; the result is (w + 2b) x (h + 2b).
    static std::shared_ptr<kit::Image> circleImageWithNameBorderWidth(const std::string& name,
                                                                      double borderWidth,
                                                                      kit::Color borderColor);
    // The same picture as circleImageWithNameBorderWidth (the argument is an
    // image name too).
    static std::shared_ptr<kit::Image> circleWithImage(const std::string& name, double borderWidth,
                                                       kit::Color borderColor);
    // The named image drawn in its own colours, never as a template.
    static std::shared_ptr<kit::Image> imageOriginalName(const std::string& name);
    // The named image made stretchable with caps of half its width and height.
    static std::shared_ptr<kit::Image> imageResizableWithName(const std::string& name);
    // An image of size (scale 1) filled with the colour.
    static std::shared_ptr<kit::Image> imageWithColorSize(kit::Color color, kit::Size size);
    // A 1 x 1 image (scale 1) of the colour.
    static std::shared_ptr<kit::Image> imageWithColor(kit::Color color);
    // The image clipped to a circle inside a ring, as circleImageWithNameBorderWidth.
    static std::shared_ptr<kit::Image> circleImageWithImage(const std::shared_ptr<kit::Image>& image,
                                                            double borderWidth,
                                                            kit::Color borderColor);
};
