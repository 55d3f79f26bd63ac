#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "PickerTestSupport.h"
#include "kit/device/Device.h"
#include "kit/foundation/Log.h"
#include "kit/photos/AssetsLibrary.h"
#include "support/TestEnvironment.h"

namespace {

using kit::AssetsGroup;
using kit::AssetsLibrary;

std::vector<std::string> names(AssetsGroup& group) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < group.numberOfAssets(); ++i)
        out.push_back(std::filesystem::path(group.assetAt(i)->path()).filename().string());
    return out;
}

class AssetsLibraryTest : public testsupport::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        photo = phototest::makeJpeg(64, 48);
    }
    std::string add(const std::string& name, long long modified, const kit::Data* data = nullptr) {
        return pickertest::writePhoto(dir.path(), name, data ? *data : photo, modified);
    }
    testsupport::TempDir dir;
    kit::Data photo;
};

TEST_F(AssetsLibraryTest, PhotosComeNewestFirstByFileTime) {
    add("IMG_0001.JPG", 1000);
    add("IMG_0002.jpg", 3000);
    add("b.jpeg", 2000);
    add("same-a.png", 500, nullptr);  // a JPEG named .png still sniffs as a photo
    add("same-b.jpg", 500);           // same time: the later name first
    // Not photos of the album: other names, hidden and temporary files.
    add("notes.txt", 9000);
    add("clip.mov", 9000);  // photos only, no videos
    add(".placetag-123.tmp", 9000);
    add(".hidden.jpg", 9000);
    std::filesystem::create_directory(dir.file("Screenshots"));

    AssetsGroup group("Camera Roll", dir.path());
    EXPECT_EQ(names(group), (std::vector<std::string>{"IMG_0002.jpg", "b.jpeg", "IMG_0001.JPG",
                                                      "same-b.jpg", "same-a.png"}));
    EXPECT_EQ(group.posterAsset()->path(), dir.file("IMG_0002.jpg"));
    EXPECT_DOUBLE_EQ(group.assetAt(0)->creationDate().secondsSince1970, 3000);
    EXPECT_EQ(group.assetWithIdentifier(dir.file("b.jpeg")), group.assetAt(1));

    // Listed once; a new photo shows after a reload.
    add("IMG_0003.jpg", 4000);
    EXPECT_EQ(group.numberOfAssets(), 5u);
    group.reload();
    EXPECT_EQ(names(group).front(), "IMG_0003.jpg");
}

TEST_F(AssetsLibraryTest, AnAssetIsMadeWhenAskedForAndStaysTheSameObject) {
    add("a.jpg", 1000);
    add("b.jpg", 2000);
    add("c.jpg", 3000);
    AssetsGroup group("Camera Roll", dir.path());
    auto newest = group.assetAt(0);
    ASSERT_TRUE(newest);
    EXPECT_EQ(group.assetAt(0), newest);
    EXPECT_EQ(group.posterAsset(), newest);
    EXPECT_FALSE(group.assetAt(3));
    // Found by its path whether it was made before or not; another
    // folder's path is not the album's.
    EXPECT_EQ(group.assetWithIdentifier(dir.file("c.jpg")), newest);
    auto oldest = group.assetWithIdentifier(dir.file("a.jpg"));
    ASSERT_TRUE(oldest);
    EXPECT_EQ(group.assetAt(2), oldest);
    EXPECT_FALSE(group.assetWithIdentifier(dir.file("sub/a.jpg")));
    EXPECT_FALSE(group.assetWithIdentifier("a.jpg"));

    // A photo dropped after listing leaves the others in order, the same objects.
    auto middle = group.assetAt(1);
    EXPECT_TRUE(group.removeAsset(*middle));
    EXPECT_FALSE(group.removeAsset(*middle));
    EXPECT_EQ(names(group), (std::vector<std::string>{"c.jpg", "a.jpg"}));
    EXPECT_EQ(group.assetAt(1), oldest);
    EXPECT_FALSE(group.assetWithIdentifier(dir.file("b.jpg")));
    // A reload lists afresh: it finds the file again.
    group.reload();
    EXPECT_EQ(group.numberOfAssets(), 3u);
}

TEST_F(AssetsLibraryTest, ListingReadsNamesAndDatesOnlyAndSkipsWhatIsNoFile) {
    add("good.jpg", 1000);
    // What a file holds is found when its tile is decoded (the picker drops
    // it then): listing opens no file, so these two are listed.
    std::string text = "not a photo at all";
    kit::Data garbage(text.begin(), text.end());
    add("garbage.jpg", 2000, &garbage);
    kit::Data empty;
    add("empty.png", 3000, &empty);
    // No regular file: skipped at once, with a log line.
    std::filesystem::create_symlink(dir.file("gone.jpg"), dir.file("dangling.jpg"));
    std::filesystem::create_directory(dir.file("folder.jpg"));
    ASSERT_EQ(::mkfifo(dir.file("pipe.jpg").c_str(), 0600), 0);
    // A link to a photo counts as the photo.
    std::filesystem::create_symlink(dir.file("good.jpg"), dir.file("link.jpg"));

    kit::LogCapture log;
    AssetsGroup group("Camera Roll", dir.path());
    EXPECT_EQ(names(group), (std::vector<std::string>{"empty.png", "garbage.jpg", "link.jpg", "good.jpg"}));
    for (const char* name : {"dangling.jpg", "folder.jpg", "pipe.jpg"})
        EXPECT_TRUE(log.contains("Skipping photo " + dir.file(name))) << name;
    EXPECT_FALSE(log.contains("Skipping photo " + dir.file("garbage.jpg")));

    // A folder that does not exist yet is an empty album, quietly.
    kit::LogCapture quiet;
    AssetsGroup missing("Camera Roll", dir.file("nothing-here"));
    EXPECT_EQ(missing.numberOfAssets(), 0u);
    EXPECT_TRUE(quiet.lines().empty());
}

TEST_F(AssetsLibraryTest, ALargeAlbumIsListedInFullNewestFirst) {
    // Enough names for the stats to be shared between threads.
    const int count = 2500;
    kit::Data tiny{0xff, 0xd8, 0xff};
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
        add(name, 1000 + (i * 7919) % count, &tiny);  // times in a scrambled order
    }
    ASSERT_EQ(::mkfifo(dir.file("IMG_pipe.JPG").c_str(), 0600), 0);
    kit::LogCapture log;
    AssetsGroup group("Camera Roll", dir.path());
    ASSERT_EQ(group.numberOfAssets(), std::size_t(count));
    for (int i = 0; i < count; ++i)
        ASSERT_DOUBLE_EQ(group.assetAt(std::size_t(i))->creationDate().secondsSince1970, 1000 + count - 1 - i) << i;
    EXPECT_TRUE(log.contains("Skipping photo " + dir.file("IMG_pipe.JPG") + ": not a regular file"));
}

TEST_F(AssetsLibraryTest, LongNamesOutgrowingWhatTheFolderSizePromisedAreAllListed) {
    // In memory (tmpfs) a folder's size counts its entries, not their
    // names: long names outgrow what the listing reserved while stat
    // threads already read the earlier ones.
    char pattern[] = "/dev/shm/placetag-test-XXXXXX";
    if (!std::filesystem::is_directory("/dev/shm") || !::mkdtemp(pattern))
        GTEST_SKIP() << "no memory file system here";
    const std::string folder = pattern;
    struct Remove {
        std::string path;
        ~Remove() { std::filesystem::remove_all(path); }
    } remove{folder};
    const int count = 1500;
    kit::Data tiny{0xff, 0xd8, 0xff};
    for (int i = 0; i < count; ++i) {
        char name[160];
        std::snprintf(name, sizeof name, "IMG_%s_%04d.JPG", std::string(120, 'x').c_str(), i);
        pickertest::writePhoto(folder, name, tiny, 1000 + (i * 7919) % count);
    }
    AssetsGroup group("Camera Roll", folder);
    ASSERT_EQ(group.numberOfAssets(), std::size_t(count));
    for (int i = 0; i < count; ++i) {
        ASSERT_DOUBLE_EQ(group.assetAt(std::size_t(i))->creationDate().secondsSince1970, 1000 + count - 1 - i) << i;
        ASSERT_EQ(std::filesystem::path(group.assetAt(std::size_t(i))->path()).filename().string().size(), 133u);
    }
}

TEST_F(AssetsLibraryTest, APrefetchedAlbumIsListedAsAPlainOneWithItsLogLinesOnTheMainThread) {
    const int count = 1200;  // enough for the stats to be shared between threads
    kit::Data tiny{0xff, 0xd8, 0xff};
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
        add(name, 1000 + (i * 7919) % 50, &tiny);  // many photos share a time
    }
    ASSERT_EQ(::mkfifo(dir.file("IMG_pipe.JPG").c_str(), 0600), 0);
    kit::LogCapture log;
    AssetsGroup plain("Camera Roll", dir.path());
    AssetsGroup prefetched("Camera Roll", dir.path());
    prefetched.prefetch();
    prefetched.prefetch();  // one listing only
    ASSERT_EQ(plain.numberOfAssets(), std::size_t(count));
    ASSERT_EQ(prefetched.numberOfAssets(), std::size_t(count));
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(prefetched.assetAt(std::size_t(i))->path(), plain.assetAt(std::size_t(i))->path()) << i;
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("IMG_pipe.JPG") != std::string::npos; }),
              2);
    // An album dropped while its listing runs waits for it.
    { AssetsGroup("Camera Roll", dir.path()).prefetch(); }
}

TEST_F(AssetsLibraryTest, TheLibraryFolderIsTheCameraRollThenSubfolders) {
    add("a.jpg", 1000);
    std::filesystem::create_directory(dir.file("Travel"));
    std::filesystem::create_directory(dir.file("Family"));
    std::filesystem::create_directory(dir.file(".cache"));
    pickertest::writePhoto(dir.file("Travel"), "t.jpg", photo, 10);

    struct Case {
        const char* language;
        const char* cameraRoll;
    };
    for (const Case& c : {Case{"en", "Camera Roll"}, Case{"zh-Hans", "相机胶卷"}}) {
        SCOPED_TRACE(c.language);
        settings().set("device.languages", kit::Value(kit::Array{kit::Value(c.language)}));
        settings().set("photoLibrary", dir.path());
        AssetsLibrary library;
        ASSERT_EQ(library.groups().size(), 3u);
        EXPECT_EQ(library.groups()[0]->name(), c.cameraRoll);
        EXPECT_EQ(library.groups()[0]->folder(), dir.path());
        EXPECT_EQ(library.groups()[1]->name(), "Family");
        EXPECT_EQ(library.groups()[2]->name(), "Travel");
        EXPECT_EQ(library.groups()[2]->numberOfAssets(), 1u);
        EXPECT_EQ(library.groupNamed({"Camera Roll", "相机胶卷"}), library.groups()[0]);
        EXPECT_EQ(library.groupNamed({"Nothing"}), nullptr);
    }
}

TEST_F(AssetsLibraryTest, ALinkToAFolderIsAnAlbumALinkToAFileIsNot) {
    std::filesystem::create_directory(dir.file("Travel"));
    pickertest::writePhoto(dir.file("Travel"), "t.jpg", photo, 10);
    std::filesystem::create_directory_symlink(dir.file("Travel"), dir.file("Trips"));
    add("a.jpg", 1000);
    std::filesystem::create_symlink(dir.file("a.jpg"), dir.file("Photo"));
    std::filesystem::create_symlink(dir.file("gone"), dir.file("Dangling"));
    settings().set("photoLibrary", dir.path());
    AssetsLibrary library;
    ASSERT_EQ(library.groups().size(), 3u);
    EXPECT_EQ(library.groups()[1]->name(), "Travel");
    EXPECT_EQ(library.groups()[2]->name(), "Trips");
    EXPECT_EQ(library.groups()[2]->numberOfAssets(), 1u);
}

TEST_F(AssetsLibraryTest, RestrictedOrDeniedAccessShowsNoAlbums) {
    add("a.jpg", 1000);
    for (const char* status : {"denied", "restricted", "authorized"}) {
        SCOPED_TRACE(status);
        settings().set("device.photoAuthorization", status);
        AssetsLibrary library(dir.path());
        // Looked up by name before the albums are listed, too.
        EXPECT_EQ(library.groupNamed({"Camera Roll"}) == nullptr, std::string(status) != "authorized");
        EXPECT_EQ(library.groups().empty(), std::string(status) != "authorized");
    }
}

TEST_F(AssetsLibraryTest, TheCameraRollLookedUpByNameIsTheFirstAlbumOnceListed) {
    add("a.jpg", 1000);
    std::filesystem::create_directory(dir.file("Travel"));
    AssetsLibrary library(dir.path());
    auto roll = library.groupNamed({"Nothing", "Camera Roll"});
    ASSERT_TRUE(roll);
    EXPECT_EQ(roll->numberOfAssets(), 1u);
    ASSERT_EQ(library.groups().size(), 2u);
    EXPECT_EQ(library.groups()[0], roll);
    EXPECT_EQ(library.groupNamed({"Travel"}), library.groups()[1]);
    library.reloadGroups();
    EXPECT_NE(library.groups()[0], roll) << "a reload lists the camera roll afresh";
}

}  // namespace
