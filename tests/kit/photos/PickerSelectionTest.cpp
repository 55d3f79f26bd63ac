/*
 * These tests cover a picker selection with a limit, 9 by default, that counts library photos and
 * camera pictures alike. toggle adds, removes or refuses an item, and a full selection still
 * accepts removals. setItems keeps the order it is given, drops repeated paths and empty items,
 * and keeps items past the limit. asset() makes a new PhotoAsset for a path each time, and paths()
 * shows the selection as its paths, with "<picture>" for images.
 */
#include <gtest/gtest.h>

#include "kit/photos/PickerSelection.h"

namespace {

using kit::PhotoAsset;
using kit::PickerItem;
using kit::PickerSelection;
using Change = PickerSelection::Change;

std::shared_ptr<PhotoAsset> asset(const std::string& path) {
    return std::make_shared<PhotoAsset>(path, kit::Date{0});
}

std::shared_ptr<kit::Image> picture() {
    kit::Pixels p;
    p.width = p.height = 2;
    // Two by two pixels at four bytes each make 16 bytes.
    p.data.resize(16);
    return kit::Image::fromPixels(p);
}

std::vector<std::string> paths(const PickerSelection& s) {
    std::vector<std::string> out;
    for (const auto& item : s.items()) {
        if (auto* a = std::get_if<std::shared_ptr<PhotoAsset>>(&item)) out.push_back((*a)->path());
        else out.push_back("<picture>");
    }
    return out;
}

TEST(PickerSelectionTest, NineAtMostAndTheTenthIsRefused) {
    PickerSelection selection;
    EXPECT_EQ(selection.limit(), 9u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(selection.toggle(asset("/p/" + std::to_string(i))), Change::Added);
    EXPECT_EQ(selection.addImage(picture()), Change::Added);  // a camera picture counts too
    EXPECT_TRUE(selection.isFull());
    EXPECT_EQ(selection.toggle(asset("/p/9")), Change::Refused);
    EXPECT_EQ(selection.addImage(picture()), Change::Refused);
    EXPECT_EQ(selection.count(), 9u);
    // Un-choosing still works when full, by identifier, and frees a place.
    EXPECT_EQ(selection.toggle(asset("/p/3")), Change::Removed);
    EXPECT_EQ(selection.toggle(asset("/p/9")), Change::Added);
    // The removed item leaves no gap, and the re-added "/p/9" goes to the end.
    EXPECT_EQ(paths(selection), (std::vector<std::string>{"/p/0", "/p/1", "/p/2", "/p/4", "/p/5",
                                                          "/p/6", "/p/7", "<picture>", "/p/9"}));
}

TEST(PickerSelectionTest, PreselectionKeepsOrderDropsRepeatsAndEmptiesKeepsPictures) {
    // Limit 3, but four items survive setItems below.
    PickerSelection selection(3);
    auto first = asset("/p/a");
    auto shot = picture();
    selection.setItems({first, PickerItem(std::shared_ptr<kit::Image>()), asset("/p/b"), shot,
                        asset("/p/a"), PickerItem(std::shared_ptr<PhotoAsset>()), asset("/p/c")});
    // Beyond the limit: kept, nothing the user chose before is lost.
    EXPECT_EQ(paths(selection), (std::vector<std::string>{"/p/a", "/p/b", "<picture>", "/p/c"}));
    EXPECT_EQ(std::get<std::shared_ptr<PhotoAsset>>(selection.items()[0]), first);
    EXPECT_EQ(std::get<std::shared_ptr<kit::Image>>(selection.items()[2]), shot);
    // The same file listed again is the same photo.
    EXPECT_TRUE(selection.contains(*asset("/p/b")));
    // The kept order is a, b, picture, c, so "/p/c" sits at index 3.
    EXPECT_EQ(selection.indexOf(*asset("/p/c")), 3u);
    // With four items against a limit of 3, any further addition is refused.
    EXPECT_EQ(selection.toggle(asset("/p/d")), Change::Refused);
    EXPECT_TRUE(selection.remove(*asset("/p/b")));
    EXPECT_FALSE(selection.remove(*asset("/p/b")));
}

}  // namespace
