#pragma once
// A table row's view: a content view that subclasses fill, optional text
// and detail labels and image view (made on first use), selection state and
// a reuse identifier.
//
// Tables keep cells that scrolled away or were reloaded in a reuse queue
// (prepareForReuse() runs when a cell goes there) and hand them out again
// from dequeueReusableCell().
//
// Selection: a selected or highlighted row is drawn shaded; a row
// deselected (or unhighlighted) animated keeps the shade, fading, for
// kShadeFadeDuration on the main loop's clock (selectionShade()).

#include <memory>
#include <optional>
#include <string>

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

namespace kit {

enum class TableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class TableViewCellSelectionStyle { None = 0, Blue = 1, Gray = 2, Default = 3 };
enum class TableViewCellAccessoryType { None = 0, DisclosureIndicator = 1,
                                        DetailDisclosureButton = 2, Checkmark = 3 };

class TableViewCell : public View {
public:
    static std::shared_ptr<TableViewCell> create(TableViewCellStyle style,
                                                 std::optional<std::string> reuseIdentifier);
    TableViewCell(TableViewCellStyle style, std::optional<std::string> reuseIdentifier);

    TableViewCellStyle style() const { return style_; }
    const std::optional<std::string>& reuseIdentifier() const { return reuseIdentifier_; }
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    // Made on first use and added to the content view.
    std::shared_ptr<Label> textLabel();
    // nullptr for the default style.
    std::shared_ptr<Label> detailTextLabel();
    // Made on first use; laid out at the picture's size, scaled down to the
    // row's height when the picture is taller.
    std::shared_ptr<ImageView> imageView();

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated);
    void setSelected(bool selected) { setSelected(selected, false); }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated);
    static constexpr double kShadeFadeDuration = 0.3;
    // How strongly the selection shade is drawn now: 1 while selected or
    // highlighted, going to 0 as an animated deselection fades, else 0.
    double selectionShade() const;
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s; }
    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType t);
    const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> view);

    // Called before the table hands the cell out again.
    virtual void prepareForReuse() {}
    void layoutSubviews() override;

private:
    TableViewCellStyle style_;
    std::optional<std::string> reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<View> accessoryView_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    bool selected_ = false;
    bool highlighted_ = false;
    void shadeChanged(bool wasShaded, bool animated);
    double shadeFadeStart_ = 0;
    bool shadeFading_ = false;
};

}  // namespace kit
