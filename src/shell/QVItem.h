#pragma once
// One row of a list: texts, images, a screen class, a badge count or a dot,
// flags, a kind number and a length limit. A plain record: every field starts
// nil, 0 or false and the accessors only read and store.
//
// The makers are templates over the item class so that a subclass gets an
// instance of itself: QVItem::itemWithTitle<MyItem>("Title").

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "kit/ui/Image.h"

class QVItem {
public:
    QVItem() = default;
    virtual ~QVItem() = default;

    template <class Item = QVItem>
    static std::shared_ptr<Item> itemWithImage(std::shared_ptr<kit::Image> image,
                                               std::optional<std::string> title) {
        auto item = make<Item>();
        item->setImage(std::move(image));
        item->setTitle(std::move(title));
        return item;
    }
    template <class Item = QVItem>
    static std::shared_ptr<Item> itemWithTitle(std::optional<std::string> title) {
        auto item = make<Item>();
        item->setTitle(std::move(title));
        return item;
    }
    template <class Item = QVItem>
    static std::shared_ptr<Item> itemWithTitleType(std::optional<std::string> title, int type) {
        auto item = make<Item>();
        item->setTitle(std::move(title));
        item->setType(type);
        return item;
    }
    template <class Item = QVItem>
    static std::shared_ptr<Item> itemWithTitleIsNotEmpty(std::optional<std::string> title,
                                                         bool isNotEmpty) {
        auto item = make<Item>();
        item->setTitle(std::move(title));
        item->setIsNotEmpty(isNotEmpty);
        return item;
    }

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> value) { title_ = std::move(value); }
    const std::optional<std::string>& detail() const { return detail_; }
    void setDetail(std::optional<std::string> value) { detail_ = std::move(value); }
    const std::optional<std::string>& key() const { return key_; }
    void setKey(std::optional<std::string> value) { key_ = std::move(value); }
    const std::optional<std::string>& value() const { return value_; }
    void setValue(std::optional<std::string> value) { value_ = std::move(value); }
    const std::optional<std::string>& imageUrl() const { return imageUrl_; }
    void setImageUrl(std::optional<std::string> value) { imageUrl_ = std::move(value); }
    const std::optional<std::string>& srcImageUrl() const { return srcImageUrl_; }
    void setSrcImageUrl(std::optional<std::string> value) { srcImageUrl_ = std::move(value); }

    const std::shared_ptr<kit::Image>& image() const { return image_; }
    void setImage(std::shared_ptr<kit::Image> value) { image_ = std::move(value); }
    const std::shared_ptr<kit::Image>& placeholderImage() const { return placeholderImage_; }
    void setPlaceholderImage(std::shared_ptr<kit::Image> value) {
        placeholderImage_ = std::move(value);
    }
    const std::shared_ptr<kit::Image>& accessoryImage() const { return accessoryImage_; }
    void setAccessoryImage(std::shared_ptr<kit::Image> value) { accessoryImage_ = std::move(value); }

    // The screen class to open for the row; nullptr when none.
    const std::type_info* descVc() const { return descVc_; }
    void setDescVc(const std::type_info* value) { descVc_ = value; }

    // Badge count; a list cell shows the number when it is not 0.
    std::int64_t badgeValue() const { return badgeValue_; }
    void setBadgeValue(std::int64_t value) { badgeValue_ = value; }
    // A list cell shows a dot when the badge is 0 and this flag is on.
    bool isShowDot() const { return isShowDot_; }
    void setIsShowDot(bool value) { isShowDot_ = value; }
    bool isNotEmpty() const { return isNotEmpty_; }
    void setIsNotEmpty(bool value) { isNotEmpty_ = value; }
    bool isCanEdit() const { return isCanEdit_; }
    void setIsCanEdit(bool value) { isCanEdit_ = value; }
    bool selected() const { return selected_; }
    void setSelected(bool value) { selected_ = value; }
    bool isTextView() const { return isTextView_; }
    void setIsTextView(bool value) { isTextView_ = value; }
    int type() const { return type_; }
    void setType(int value) { type_ = value; }
    std::int64_t limitLength() const { return limitLength_; }
    void setLimitLength(std::int64_t value) { limitLength_ = value; }

private:
    template <class Item>
    static std::shared_ptr<Item> make() {
        static_assert(std::is_base_of_v<QVItem, Item>, "makers make QVItem or a subclass");
        return std::make_shared<Item>();
    }

    std::optional<std::string> title_;
    std::optional<std::string> detail_;
    std::optional<std::string> key_;
    std::optional<std::string> value_;
    std::optional<std::string> imageUrl_;
    std::optional<std::string> srcImageUrl_;
    std::shared_ptr<kit::Image> image_;
    std::shared_ptr<kit::Image> placeholderImage_;
    std::shared_ptr<kit::Image> accessoryImage_;
    const std::type_info* descVc_ = nullptr;
    std::int64_t badgeValue_ = 0;
    bool isShowDot_ = false;
    bool isNotEmpty_ = false;
    bool isCanEdit_ = false;
    bool selected_ = false;
    bool isTextView_ = false;
    int type_ = 0;
    std::int64_t limitLength_ = 0;
};
