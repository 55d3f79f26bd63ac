/*
 * Tests the sample-photo tool. fillFolder writes numbered camera JPEGs into a folder, skips names
 * already present, and returns how many it wrote. Each photo's size comes from Options, its make,
 * model and capture time from cameraFor and captureTimeFor, and it carries no GPS block, with a
 * file time equal to its capture time. drawScene renders a repeatable picture per number, and
 * makePhoto refuses bad numbers or sizes.
 */
#include "samplephotos/SamplePhotos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "kit/photos/ImageProperties.h"
#include "kit/photos/PhotoTestSupport.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace samplephotos;

// Mean absolute difference of two same-sized scenes per colour channel (0...255).
double difference(const kit::Pixels& a, const kit::Pixels& b) {
    // Takes width and height from a alone, so both scenes must be the same size.
    double sum = 0;
    // Adds the absolute difference of the blue, green and red bytes (shifts 0, 8 and 16), ignoring
    // the top byte.
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int shift : {0, 8, 16}) sum += std::abs(int((a.at(x, y) >> shift) & 0xff) - int((b.at(x, y) >> shift) & 0xff));
    // Divides by three channels times the pixel count. A 1×1 pair differing by 30 in one channel
    // gives 30 / 3 = 10.
    return sum / (3.0 * a.width * a.height);
}

TEST(SamplePhotosTest, FillsAFolderWithCameraPhotosAndLeavesExistingOnesAlone) {
    testsupport::TempDir dir;
    const std::string folder = dir.file("library/camera");
    Options options;
    options.count = 4;
    options.width = 320;
    options.height = 240;

    // A photo of a sample's name that is already there is not replaced.
    fs::create_directories(folder);
    // A three-byte file already holds sample 2's name. Only the other three are written, and its
    // content must survive.
    phototest::writeFile(folder + "/" + fileName(2), kit::Data{1, 2, 3});

    std::string error;
    auto written = fillFolder(folder, options, &error);
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(*written, 3);
    EXPECT_EQ(phototest::folderNames(folder),
              (std::vector<std::string>{"DSC_0001.JPG", "DSC_0002.JPG", "DSC_0003.JPG", "DSC_0004.JPG"}));
    EXPECT_EQ(phototest::readFile(folder + "/DSC_0002.JPG"), (kit::Data{1, 2, 3}));

    std::set<std::string> cameras, times;
    for (int n : {1, 3, 4}) {
        SCOPED_TRACE(n);
        const std::string path = folder + "/" + fileName(n);
        auto properties = phototest::propertiesOf(path);
        EXPECT_EQ(phototest::number(properties, kit::ImageProperty::kPixelWidth), 320);
        EXPECT_EQ(phototest::number(properties, kit::ImageProperty::kPixelHeight), 240);
        auto tiff = phototest::block(properties, kit::ImageProperty::kTIFFDictionary);
        auto exif = phototest::block(properties, kit::ImageProperty::kExifDictionary);
        EXPECT_EQ(phototest::text(tiff, "Make"), cameraFor(n).make);
        EXPECT_EQ(phototest::text(tiff, "Model"), cameraFor(n).model);
        EXPECT_EQ(phototest::text(exif, "DateTimeOriginal"), captureTimeFor(n));
        // No position yet: that is what the application adds.
        EXPECT_TRUE(phototest::block(properties, kit::ImageProperty::kGPSDictionary).empty());
        // The file's time is the capture time, so the picker lists them in
        // the order they were taken.
        struct stat st{};
        // The modification time, formatted in local time in the same layout as DateTimeOriginal,
        // must equal the capture time text.
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        char text[32];
        std::tm tm{};
        localtime_r(&st.st_mtime, &tm);
        std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &tm);
        EXPECT_EQ(text, captureTimeFor(n));
        cameras.insert(cameraFor(n).model);
        times.insert(captureTimeFor(n));
    }
    // Three photos gave three distinct models and three distinct times.
    EXPECT_EQ(cameras.size(), 3u);
    EXPECT_EQ(times.size(), 3u);

    // Running again writes nothing and leaves no temporary file behind.
    written = fillFolder(folder, options, &error);
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(*written, 0);
    EXPECT_EQ(phototest::folderNames(folder).size(), 4u);
    // No name starting with a dot may remain after the second run.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

TEST(SamplePhotosTest, ScenesAreRepeatableAndDifferFromEachOther) {
    // Scene 5 drawn again must match pixel for pixel, and every pair must differ by a mean of more
    // than 8 per channel.
    const int count = Options{}.count;
    std::vector<kit::Pixels> scenes;
    for (int n = 1; n <= count; ++n) scenes.push_back(drawScene(n, 96, 72));
    EXPECT_EQ(drawScene(5, 96, 72).data, scenes[4].data);
    for (int a = 0; a < count; ++a)
        for (int b = a + 1; b < count; ++b)
            EXPECT_GT(difference(scenes[std::size_t(a)], scenes[std::size_t(b)]), 8.0) << a + 1 << " and " << b + 1;
    // The same number and size must yield byte-identical photos.
    EXPECT_EQ(makePhoto(3, 64, 48), makePhoto(3, 64, 48));
}

TEST(SamplePhotosTest, RefusesWhatItCannotMake) {
    testsupport::TempDir dir;
    std::string error;
    // Number 0 and an 8×8 size are both refused.
    EXPECT_FALSE(makePhoto(0, 64, 48, &error));
    EXPECT_FALSE(makePhoto(1, 8, 8, &error));
    // The folder's place is taken by a file.
    phototest::writeFile(dir.file("taken"), kit::Data{0});
    error.clear();
    // The error must name the path that is taken by a file.
    EXPECT_FALSE(fillFolder(dir.file("taken"), Options{}, &error));
    EXPECT_NE(error.find("taken"), std::string::npos) << error;
}

}  // namespace
