#pragma once
// The view a list shows in place of content: an image, a title under it and
// optionally a button under the title ("重试", "去设置"). The search variant
// shows "没有找到\"xxx\"相关结果" with the searched text in place of xxx, in
// the system's red.
//
// Subviews are made lazily by the first setup that needs them and reused by
// every later setup; they are never removed (an empty button title hides the
// button). The view lays itself out once, unless one of its three layout
// flags asks for a fresh layout on every pass:
//   isNeedDisplay         image at the top;
//   isNeedDisplay_Button  image at the top, 15 points above the button;
//   isNeedDisplay_Middle  image and title centred vertically.
// Without a flag the image (or the title) starts at 0.38 of the height, or
// 0.1 of it once the view has shown a search. The layout type chooses the
// image size (2: 255 x 200, 3: 245 x 94, 4: 67 x 67, 7: 202 x 100, others
// 172 x 161.5). A button lower than the view grows the view to its bottom.

#include <memory>
#include <optional>
#include <string>

#include "kit/ui/Button.h"
#include "kit/ui/Font.h"
#include "kit/ui/Geometry.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

class QVDefaultView;

// Told when the view is tapped or its button is; both optional.
class QVDefaultViewDelegate {
public:
    virtual ~QVDefaultViewDelegate() = default;
    // The view's tap recogniser fired (only views made with init() have one).
    virtual void defaultViewDidClicked(QVDefaultView& view) { (void)view; }
    // The button was tapped.
    virtual void defaultViewCommitBtnDidClicked(QVDefaultView& view) { (void)view; }
};

class QVDefaultView : public kit::View {
public:
    // The makers. init() has a tap recogniser and no content; the others have
    // no recogniser and run setup with the values given (the rest empty).
    static std::shared_ptr<QVDefaultView> init();
    static std::shared_ptr<QVDefaultView> initWithFrameTitle(kit::Rect frame,
                                                             const std::optional<std::string>& title);
    static std::shared_ptr<QVDefaultView> initWithFrameImageTitle(
        kit::Rect frame, std::shared_ptr<kit::Image> image, const std::optional<std::string>& title);
    static std::shared_ptr<QVDefaultView> initWithFrameImageTitleButtonTitle(
        kit::Rect frame, std::shared_ptr<kit::Image> image, const std::optional<std::string>& title,
        const std::optional<std::string>& buttonTitle);
    static std::shared_ptr<QVDefaultView> initWithFrameImageSearchText(
        kit::Rect frame, std::shared_ptr<kit::Image> image,
        const std::optional<std::string>& searchText);
    static std::shared_ptr<QVDefaultView> initWithFrameImageTitleSearchText(
        kit::Rect frame, std::shared_ptr<kit::Image> image, const std::optional<std::string>& title,
        const std::optional<std::string>& searchText);

    explicit QVDefaultView(kit::Rect frame = kit::Rect());

    // Refill with an image, a title and a button title (no search text).
    void setupWithImage(std::shared_ptr<kit::Image> image, const std::optional<std::string>& title,
                        const std::optional<std::string>& buttonTitle);
    // Setup; nullopt counts as empty. Does not itself ask for a layout.
    // With a title and a search text the first occurrence of the search text
    // in the title is red; when the title does not contain it the title is
    // shown plain.
    void setupWithImageTitleButtonTitleSearchText(std::shared_ptr<kit::Image> image,
                                                  const std::optional<std::string>& title,
                                                  const std::optional<std::string>& buttonTitle,
                                                  const std::optional<std::string>& searchText);

    // Actions: tell the delegate.
    void tapGestureClick();
    void commitBtnClick();

    void layoutSubviews() override;
    // The size the title label's text takes within the view's width and at
    // most 150 points of height; zero without a title label.
    kit::Size heightForTitleLabel() const;

    // Subviews (nullptr until a setup makes them).
    const std::shared_ptr<kit::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<kit::Button>& commitBtn() const { return commitBtn_; }
    const std::shared_ptr<kit::Label>& titleLabel() const { return titleLabel_; }

    // Looks used when a subview is made; setting a different value also
    // applies it to the existing subview.
    const std::optional<kit::Font>& titleFont() const { return titleFont_; }
    void setTitleFont(std::optional<kit::Font> font);
    const std::optional<kit::Color>& titleColor() const { return titleColor_; }
    void setTitleColor(std::optional<kit::Color> color);
    const std::optional<kit::Font>& buttonFont() const { return buttonFont_; }
    void setButtonFont(std::optional<kit::Font> font);
    const std::optional<kit::Color>& buttonBgColor() const { return buttonBgColor_; }
    void setButtonBgColor(std::optional<kit::Color> color);
    // Also asks for a new layout.
    const std::optional<kit::Color>& buttonTextColor() const { return buttonTextColor_; }
    void setButtonTextColor(std::optional<kit::Color> color);
    // Corner radius of a bordered button when it is made; 0 means 3.
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    // When true as the button is made it gets no radius, border or
    // background. Setting it (to either value) strips an existing button's
    // radius, background and border.
    bool isNoRadius() const { return isNoRadius_; }
    void setIsNoRadius(bool noRadius);

    std::shared_ptr<QVDefaultViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QVDefaultViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    int type() const { return type_; }
    void setType(int type) { type_ = type; }
    // The layout flags; setting one asks for a new layout.
    bool isNeedDisplay_Button() const { return isNeedDisplay_Button_; }
    void setIsNeedDisplay_Button(bool on);
    bool isNeedDisplay() const { return isNeedDisplay_; }
    void setIsNeedDisplay(bool on);
    bool isNeedDisplay_Middle() const { return isNeedDisplay_Middle_; }
    void setIsNeedDisplay_Middle(bool on);

    // Set by a setup with a search text and never cleared.
    bool isSearching() const { return isSearching_; }
    // Set at the end of every complete layout.
    bool isAlreadyDisplay() const { return isAlreadyDisplay_; }

    // The search sentence; its placeholder word marks where the text goes.
    static constexpr const char* kSearchSentence = "没有找到\"%@\"相关结果";
    static constexpr const char* kSearchPlaceholder = "xxx";

private:
    std::shared_ptr<kit::ImageView> imageView_;
    std::shared_ptr<kit::Button> commitBtn_;
    std::shared_ptr<kit::Label> titleLabel_;
    std::optional<kit::Font> titleFont_;
    std::optional<kit::Color> titleColor_;
    std::optional<kit::Font> buttonFont_;
    std::optional<kit::Color> buttonBgColor_;
    std::optional<kit::Color> buttonTextColor_;
    double cornerRadius_ = 0;
    bool isNoRadius_ = false;
    std::weak_ptr<QVDefaultViewDelegate> delegate_;
    int type_ = 0;
    bool isNeedDisplay_Button_ = false;
    bool isNeedDisplay_ = false;
    bool isNeedDisplay_Middle_ = false;
    bool isSearching_ = false;
    bool isAlreadyDisplay_ = false;
};
