#pragma once
// A header strip of the customer code: a title in the left half, a number in
// the right half, a divider between them and a full-size button on top (the
// owner attaches its action through button()). Nothing in the system makes
// one.

#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

class QVTitleNumView : public kit::View {
public:
    explicit QVTitleNumView(kit::Rect frame = kit::Rect()) : kit::View(frame) {}

    // Makes the labels and the button on first use, sets both texts and lays
    // the labels out over the view's width. Every call adds a new (invisible)
    // divider; earlier ones stay. The style has no effect. The title is bold
    // 15 points on the 750 x 1334, 1125 x 2001 and 1242 x 2208 screens, 13
    // otherwise.
    void setTitle(const std::optional<std::string>& title, const std::optional<std::string>& numStr,
                  int displayStyle);

    const std::shared_ptr<kit::Button>& button() const { return button_; }
    void setButton(std::shared_ptr<kit::Button> button) { button_ = std::move(button); }
    const std::shared_ptr<kit::Label>& titleLabel() const { return titleLabel_; }
    void setTitleLabel(std::shared_ptr<kit::Label> label) { titleLabel_ = std::move(label); }
    const std::shared_ptr<kit::Label>& numLabel() const { return numLabel_; }
    void setNumLabel(std::shared_ptr<kit::Label> label) { numLabel_ = std::move(label); }
    const std::shared_ptr<kit::View>& lineView() const { return lineView_; }
    void setLineView(std::shared_ptr<kit::View> view) { lineView_ = std::move(view); }
    // Kept for the owner; the view does not read it.
    const std::optional<kit::Dictionary>& addressDict() const { return addressDict_; }
    void setAddressDict(std::optional<kit::Dictionary> dict) { addressDict_ = std::move(dict); }

private:
    std::shared_ptr<kit::Button> button_;
    std::shared_ptr<kit::Label> titleLabel_;
    std::shared_ptr<kit::Label> numLabel_;
    std::shared_ptr<kit::View> lineView_;
    std::optional<kit::Dictionary> addressDict_;
    std::shared_ptr<kit::ImageView> iconImageView_;  // never set
};
