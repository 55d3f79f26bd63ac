#pragma once
// A button with a title and an image. The top variant (the customer map's
// title) centres its title and an 11.5 x 11 image after it; the bottom
// variant puts a 24-point image over a small centred title. It never shows a
// highlighted look.

#include <memory>

#include "kit/ui/Button.h"

class QVMapViewButton : public kit::Button {
public:
    QVMapViewButton(kit::Rect frame, bool isTopButton);

    bool isTopButton() const { return isTopButton_; }
    void setIsTopButton(bool top) { isTopButton_ = top; }

    void layoutSubviews() override;
    // Does nothing.
    void setHighlighted(bool highlighted) override;

private:
    bool isTopButton_;
};
