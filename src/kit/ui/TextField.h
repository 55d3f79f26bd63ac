#pragma once
// A one-line text field with a placeholder and a delegate that may refuse
// to begin or end editing, refuse changes, and answers the return key.
//
// Editing starts when the field becomes first responder (a tap, or
// becomeFirstResponder() in code): shouldBeginEditing, then didBeginEditing
// and the EditingDidBegin event. It ends on resignFirstResponder():
// shouldEndEditing (unless forced by endEditing(true)), then didEndEditing
// and EditingDidEnd. Typed text (insertText, deleteBackward; UIDriver::
// typeText) goes through shouldChangeCharacters with the range in UTF-16
// units at the end of the text, then EditingChanged. setText() in code
// tells nobody.

#include <memory>
#include <optional>
#include <string>

#include "kit/ui/Control.h"
#include "kit/ui/Font.h"
#include "kit/ui/TextLayout.h"
#include "kit/ui/TextUnits.h"

namespace kit {

class TextField;

// Every method is optional; the defaults allow everything.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField& /*field*/) { return true; }
    virtual void textFieldDidBeginEditing(TextField& /*field*/) {}
    virtual bool textFieldShouldEndEditing(TextField& /*field*/) { return true; }
    virtual void textFieldDidEndEditing(TextField& /*field*/) {}
    virtual bool textFieldShouldChangeCharacters(TextField& /*field*/, TextRange /*range*/,
                                                 const std::string& /*replacement*/) {
        return true;
    }
    virtual bool textFieldShouldClear(TextField& /*field*/) { return true; }
    virtual bool textFieldShouldReturn(TextField& /*field*/) { return true; }
};

enum class TextBorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
enum class TextFieldViewMode { Never = 0, WhileEditing = 1, UnlessEditing = 2, Always = 3 };
enum class KeyboardType { Default = 0, NumberPad = 4, PhonePad = 5, EmailAddress = 7 };
enum class ReturnKeyType { Default = 0, Go = 1, Search = 6, Done = 9 };

class TextField : public Control {
public:
    static std::shared_ptr<TextField> create(Rect frame = Rect());
    explicit TextField(Rect frame = Rect());

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const std::optional<std::string>& placeholder() const { return placeholder_; }
    void setPlaceholder(std::optional<std::string> placeholder);
    Font font() const { return font_; }
    void setFont(Font font);
    Color textColor() const { return textColor_; }
    void setTextColor(Color color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a);
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle s);
    TextFieldViewMode clearButtonMode() const { return clearMode_; }
    void setClearButtonMode(TextFieldViewMode m) { clearMode_ = m; }
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType t) { keyboardType_ = t; }
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType t) { returnKeyType_ = t; }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool on) { secure_ = on; }
    bool isEditing() const { return isFirstResponder(); }

    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;

    // Typing while editing; false when not editing or the delegate refused.
    bool insertText(const std::string& text);
    bool deleteBackward();
    // The return key: answers the delegate's textFieldShouldReturn.
    bool pressReturn();
    // The clear button: empties the text when the delegate allows.
    bool clear();

protected:
    bool shouldResignFirstResponder(bool force) override;
    void didResignFirstResponder() override;

private:
    bool change(TextRange range, const std::string& replacement);

    std::string text_;
    std::optional<std::string> placeholder_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    TextFieldViewMode clearMode_ = TextFieldViewMode::Never;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    bool secure_ = false;
    std::weak_ptr<TextFieldDelegate> delegate_;
};

}  // namespace kit
