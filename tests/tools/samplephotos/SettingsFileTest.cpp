/*
 * Checks updateSettingsFile against real files in a TempDir. The first test applies a list of
 * dotted-name edits to an existing file and then to a missing one, and compares the parsed result
 * with the expected object. The second test feeds bad files and bad names, and checks three
 * things: the call fails, its message names the problem, and the file's bytes and the directory's
 * contents are unchanged.
 */
#include "samplephotos/SettingsFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/TestEnvironment.h"

namespace {

using samplephotos::updateSettingsFile;
using json = nlohmann::json;

// Reads the whole file as raw text, so a test can compare exact bytes and not only the parsed
// JSON.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The edits cover several rules. A dotted name replaces the whole value at its end
// ("device.position" loses its old "mode" but "device.languages" stays). Missing parents are
// created ("services.google"). Quotes and spaces in a value survive. A repeated name keeps its
// last value.
TEST(SettingsFileTest, SetsValuesByDottedNameAndKeepsEverythingElse) {
    testsupport::TempDir dir;
    const std::string path = dir.file("settings.json");
    std::ofstream(path) << R"({"server": {"base": "http://127.0.0.1:5000/"},
                               "device": {"languages": ["zh-Hans"], "position": {"mode": "gpx"}},
                               "services": {"amap": {"key": "k"}}})";
    std::string error;
    ASSERT_TRUE(updateSettingsFile(path,
                                   {{"photoLibrary", "/photos/a b \"quoted\""},
                                    {"device.position", json{{"mode", "fixed"}, {"latitude", 39.9087}}},
                                    {"services.google.key", "g"},
                                    {"home", "/first"},
                                    {"home", "/second"}},
                                   &error))
        << error;
    json expected = json::parse(R"({"server": {"base": "http://127.0.0.1:5000/"},
                                    "device": {"languages": ["zh-Hans"],
                                               "position": {"mode": "fixed", "latitude": 39.9087}},
                                    "services": {"amap": {"key": "k"}, "google": {"key": "g"}},
                                    "photoLibrary": "/photos/a b \"quoted\"",
                                    "home": "/second"})");
    // The comparison is done on parsed JSON, so key order and spacing in the written file do not
    // matter.
    EXPECT_EQ(json::parse(readText(path)), expected);

    // A missing file starts empty.
    ASSERT_TRUE(updateSettingsFile(dir.file("new.json"), {{"a.b.c", 1}}, &error)) << error;
    EXPECT_EQ(json::parse(readText(dir.file("new.json"))), json::parse(R"({"a": {"b": {"c": 1}}})"));
}

TEST(SettingsFileTest, AFailedEditLeavesTheFileAsItWas) {
    struct Case {
        const char* file;
        const char* key;
        const char* says;
    };
    // Each case pairs starting file content with a setting name. The second case is truncated
    // JSON, which is expected to be reported with the same words as a non-object.
    const Case cases[] = {
        {R"([1, 2])", "home", "not a JSON object"},
        {R"({"home": )", "home", "not a JSON object"},
        {R"({"device": "phone"})", "device.position", "is not an object"},
        {R"({})", "", "empty setting name"},
        {R"({})", "device..position", "empty part"},
        {R"({})", "device.", "empty part"},
    };
    testsupport::TempDir dir;
    const std::string path = dir.file("settings.json");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::ofstream(path, std::ios::trunc) << c.file;
        std::string error;
        // A valid "photoLibrary" edit comes first, so a pass shows that one bad edit stops the
        // whole list and the earlier edit is not written either.
        EXPECT_FALSE(updateSettingsFile(path, {{"photoLibrary", "/p"}, {c.key, 1}}, &error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(readText(path), c.file);
    }
    // Nothing half-written is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
