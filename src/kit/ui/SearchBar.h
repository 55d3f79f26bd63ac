#pragma once
// A search bar: a text field look with a placeholder, an optional cancel
// button and a delegate.
//
// The bar itself is the first responder while editing. Becoming first
// responder (a tap on the bar, or in code) asks searchBarShouldBeginEditing
// and then sends searchBarTextDidBeginEditing; resigning asks
// searchBarShouldEndEditing (unless forced) and sends
// searchBarTextDidEndEditing. Typed text goes through
// shouldChangeTextInRange and then textDidChange with the whole new text.
// setText() in code tells nobody.
//
// Subviews: the first subview is a container holding the text field (for
// drawing; it takes no touches) and the cancel button (shown while
// showsCancelButton is on; its tap sends searchBarCancelButtonClicked).
// Like the platform's, the cancel button is disabled when the bar resigns
// first responder and enabled again when it becomes first responder; code
// that wants it usable without the keyboard enables it itself.

#include <memory>
#include <optional>
#include <string>

#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/TextField.h"
#include "kit/ui/View.h"

namespace kit {

class SearchBar;

// Every method is optional.
class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar& /*bar*/) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar& /*bar*/) {}
    virtual bool searchBarShouldEndEditing(SearchBar& /*bar*/) { return true; }
    virtual void searchBarTextDidEndEditing(SearchBar& /*bar*/) {}
    virtual bool searchBarShouldChangeTextInRange(SearchBar& /*bar*/, TextRange /*range*/,
                                                  const std::string& /*replacement*/) {
        return true;
    }
    virtual void searchBarTextDidChange(SearchBar& /*bar*/, const std::string& /*text*/) {}
    virtual void searchBarSearchButtonClicked(SearchBar& /*bar*/) {}
    virtual void searchBarCancelButtonClicked(SearchBar& /*bar*/) {}
};

class SearchBar : public View {
public:
    static std::shared_ptr<SearchBar> create(Rect frame = Rect());
    explicit SearchBar(Rect frame = Rect());

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const std::optional<std::string>& placeholder() const { return placeholder_; }
    void setPlaceholder(std::optional<std::string> placeholder);
    bool showsCancelButton() const { return showsCancel_; }
    void setShowsCancelButton(bool shows, bool animated = false);
    const std::shared_ptr<Image>& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(std::shared_ptr<Image> image);
    std::optional<Color> barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<Color> color);

    std::shared_ptr<SearchBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SearchBarDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::shared_ptr<View>& contentView() const { return container_; }
    const std::shared_ptr<TextField>& textField() const { return field_; }
    const std::shared_ptr<Button>& cancelButton() const { return cancel_; }

    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;

    // Typing while editing (UIDriver); false when not editing or refused.
    bool insertText(const std::string& text);
    bool deleteBackward();
    // The keyboard's search key.
    bool pressSearch();

    void layoutSubviews() override;

protected:
    bool shouldResignFirstResponder(bool force) override;
    void didResignFirstResponder() override;

private:
    bool change(TextRange range, const std::string& replacement);

    std::string text_;
    std::optional<std::string> placeholder_;
    bool showsCancel_ = false;
    std::shared_ptr<Image> backgroundImage_;
    std::optional<Color> barTintColor_;
    std::weak_ptr<SearchBarDelegate> delegate_;
    std::shared_ptr<View> container_;
    std::shared_ptr<TextField> field_;
    std::shared_ptr<Button> cancel_;
};

}  // namespace kit
