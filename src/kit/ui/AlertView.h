#pragma once
// An alert: title, message, a cancel button (index 0 when present) and other
// buttons after it, a tag and a delegate.
//
// show() puts the alert in the application's list of visible alerts
// (visibleAlerts()), where tests and the renderer find it. A tap on a button
// (tapButton) dismisses the alert and then tells the delegate:
// clickedButtonAtIndex, willDismiss, didDismiss, in that order. A shown
// alert is drawn fading in over kFadeDuration on the main loop's clock
// (presentationAlpha); it takes taps at once.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class AlertView;

// Every method is optional.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView& /*alert*/, int /*index*/) {}
    virtual void alertViewWillDismiss(AlertView& /*alert*/, int /*index*/) {}
    virtual void alertViewDidDismiss(AlertView& /*alert*/, int /*index*/) {}
};

class AlertView : public std::enable_shared_from_this<AlertView> {
public:
    static std::shared_ptr<AlertView> create(std::optional<std::string> title,
                                             std::optional<std::string> message,
                                             std::weak_ptr<AlertViewDelegate> delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles = {});

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> message) { message_ = std::move(message); }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { delegate_ = std::move(delegate); }

    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    // -1 without a cancel button.
    int cancelButtonIndex() const { return hasCancel_ ? 0 : -1; }
    int firstOtherButtonIndex() const;
    // nullopt for an index out of range.
    std::optional<std::string> buttonTitleAtIndex(int index) const;
    int addButton(std::string title);
    const std::vector<std::string>& buttonTitles() const { return buttons_; }

    static constexpr double kFadeDuration = 0.2;
    void show();
    bool isVisible() const { return visible_; }
    // How opaque the alert (with its dimming of the screen) is drawn now.
    double presentationAlpha() const;
    // A tap on button index: dismisses, then calls the delegate. Answers false
    // (and does nothing) when the alert is not visible or the index is out of
    // range.
    bool tapButton(int index);
    // Finds the button by title; false when none has it.
    bool tapButton(const std::string& title);
    // Dismisses in code: willDismiss and didDismiss, no click.
    void dismissWithClickedButtonIndex(int index, bool animated);

    // The visible alerts of the shared application, oldest first.
    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();
    // The most recently shown visible alert, or nullptr.
    static std::shared_ptr<AlertView> topAlert();

private:
    std::optional<std::string> title_;
    std::optional<std::string> message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::vector<std::string> buttons_;
    bool hasCancel_ = false;
    int tag_ = 0;
    bool visible_ = false;
    double shownAt_ = 0;
};

}  // namespace kit
