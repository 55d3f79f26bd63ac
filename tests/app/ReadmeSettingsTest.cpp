// The README's settings reference keeps up with the code: every key of the
// simulated phone that the program reads is listed there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The device.* keys the sources read: "device.x" literals anywhere, and
// the keys the simulated device reads under "device." by their short name.
std::set<std::string> keysTheProgramReads(const fs::path& source) {
    std::set<std::string> keys;
    const std::regex dotted(R"re("device\.([A-Za-z][A-Za-z.]*[A-Za-z])")re");
    const std::regex ownKey(R"re((?:text|setting|allowAnswer)\(\s*"([A-Za-z][A-Za-z.]*)")re");
    for (const auto& entry : fs::recursive_directory_iterator(source / "src")) {
        if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
        const std::string text = read(entry.path());
        for (std::sregex_iterator it(text.begin(), text.end(), dotted), end; it != end; ++it)
            keys.insert("device." + (*it)[1].str());
        if (entry.path().filename() == "Device.cpp")
            for (std::sregex_iterator it(text.begin(), text.end(), ownKey), end; it != end; ++it)
                keys.insert("device." + (*it)[1].str());
    }
    return keys;
}

TEST(ReadmeSettingsTest, EveryDeviceKeyTheProgramReadsIsListed) {
    const fs::path source = testsupport::sourceDir();
    const std::string readme = read(source / "README.md");
    ASSERT_FALSE(readme.empty());
    const std::set<std::string> keys = keysTheProgramReads(source);
    // The scan finds the keys it must (a scan that finds nothing proves nothing).
    for (const char* known : {"device.languages", "device.cameraPicture", "device.position", "device.network",
                              "device.locationPromptAnswer", "device.screen.width"})
        EXPECT_TRUE(keys.count(known)) << known;
    for (const std::string& key : keys)
        EXPECT_NE(readme.find("`" + key + "`"), std::string::npos) << key << " is not in the README's settings table";
}

}  // namespace
