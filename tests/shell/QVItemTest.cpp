/*
 * Checks QVItem's static makers. Each one sets only the fields it takes and leaves every other
 * field empty, false or zero. An absent title stays absent and is kept apart from an empty one.
 * The templated maker builds and returns the subclass it is given.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "kit/ui/Geometry.h"
#include "kit/ui/Image.h"
#include "shell/QVItem.h"

namespace {

// extra has its own initializer, so the value 7 proves that the subclass's construction ran.
class BadgeItem : public QVItem {
public:
    int extra = 7;
};

// Lists every field that none of the makers here sets. Each test calls it after building an item.
void expectOtherFieldsEmpty(const QVItem& item) {
    EXPECT_FALSE(item.detail().has_value());
    EXPECT_FALSE(item.key().has_value());
    EXPECT_FALSE(item.value().has_value());
    EXPECT_FALSE(item.imageUrl().has_value());
    EXPECT_FALSE(item.srcImageUrl().has_value());
    EXPECT_EQ(item.placeholderImage(), nullptr);
    EXPECT_EQ(item.accessoryImage(), nullptr);
    EXPECT_EQ(item.descVc(), nullptr);
    EXPECT_EQ(item.badgeValue(), 0);
    EXPECT_FALSE(item.isShowDot());
    EXPECT_FALSE(item.isCanEdit());
    EXPECT_FALSE(item.selected());
    EXPECT_FALSE(item.isTextView());
    EXPECT_EQ(item.limitLength(), 0);
}

TEST(QVItemTest, MakersSetOnlyTheirFields) {
    // A 2×2 image, compared below by pointer with the one the item keeps.
    auto icon = kit::Image::withColor(kit::Color::black(), kit::Size{2, 2});

    auto withImage = QVItem::itemWithImage(icon, "相册");
    EXPECT_EQ(withImage->image(), icon);
    EXPECT_EQ(withImage->title(), "相册");
    EXPECT_EQ(withImage->type(), 0);
    // Only itemWithTitleIsNotEmpty sets this flag. The other makers leave it false.
    EXPECT_FALSE(withImage->isNotEmpty());
    expectOtherFieldsEmpty(*withImage);

    auto typed = QVItem::itemWithTitleType("Title", 3);
    EXPECT_EQ(typed->title(), "Title");
    EXPECT_EQ(typed->type(), 3);
    EXPECT_EQ(typed->image(), nullptr);
    expectOtherFieldsEmpty(*typed);

    auto notEmpty = QVItem::itemWithTitleIsNotEmpty("Title", true);
    EXPECT_TRUE(notEmpty->isNotEmpty());
    EXPECT_EQ(notEmpty->type(), 0);
    expectOtherFieldsEmpty(*notEmpty);
}

TEST(QVItemTest, NilTitleStaysNilAndApartFromEmpty) {
    // Passing nullopt leaves title() without a value. It does not become an empty string.
    auto nilTitle = QVItem::itemWithTitle(std::nullopt);
    EXPECT_FALSE(nilTitle->title().has_value());
    EXPECT_EQ(nilTitle->image(), nullptr);
    EXPECT_EQ(nilTitle->type(), 0);
    EXPECT_FALSE(nilTitle->isNotEmpty());
    expectOtherFieldsEmpty(*nilTitle);

    auto emptyTitle = QVItem::itemWithTitle("");
    ASSERT_TRUE(emptyTitle->title().has_value());
    EXPECT_EQ(*emptyTitle->title(), "");
}

TEST(QVItemTest, MakersOnASubclassMakeTheSubclass) {
    // The template argument makes the maker return shared_ptr<BadgeItem> directly.
    std::shared_ptr<BadgeItem> item = QVItem::itemWithTitleType<BadgeItem>("消息", 2);
    EXPECT_EQ(item->title(), "消息");
    EXPECT_EQ(item->type(), 2);
    EXPECT_EQ(item->extra, 7);
    std::shared_ptr<QVItem> asBase = item;
    // The cast through a base pointer confirms the dynamic type, not just the static one.
    EXPECT_NE(dynamic_cast<BadgeItem*>(asBase.get()), nullptr);
}

}  // namespace
