/*
 * Tests lookup of translated text from <language>.lproj/Localizable.strings tables under a
 * resources folder. SetUp writes an English and a Simplified Chinese table into a temporary
 * folder. The Chinese table puts block and line comments between its entries. The tests cover the
 * fallback order between languages, the parser's escapes and error reports, the shared tables that
 * follow the device language setting, and the tables shipped with the sources.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "UiTest.h"
#include "kit/foundation/SharedInstances.h"
#include "kit/foundation/Log.h"
#include "kit/ui/LocalizedStrings.h"
#include "kit/ui/Resources.h"

namespace {

using kit::LocalizedStrings;

class LocalizedStringsTest : public uitest::UiTest {
protected:
    // Creates the .lproj folder if needed and overwrites its Localizable.strings with the given
    // content.
    void write(const std::string& language, const std::string& content) {
        std::filesystem::create_directories(dir.path() + "/" + language + ".lproj");
        std::ofstream(dir.path() + "/" + language + ".lproj/Localizable.strings") << content;
    }
    void SetUp() override {
        UiTest::SetUp();
        // "only_en" exists only in the English table, so fallback from Chinese to English can be
        // seen.
        write("en", "\"done\" = \"Done\";\n\"hot\" = \"Hot\";\n\"only_en\" = \"English\";\n");
        write("zh-Hans", "/* 首页 */\n\"done\" = \"完成\";\n// 热门\n\"hot\" = \"热门\";\n");
    }
    testsupport::TempDir dir;
};

TEST_F(LocalizedStringsTest, LookupByFirstLanguageWithEnglishFallback) {
    struct Case {
        std::vector<std::string> languages;
        const char* key;
        const char* expected;
    };
    // The order tried is the first language, then that language with its region dropped, then
    // English, and finally the key itself.
    const Case cases[] = {
        {{"zh-Hans"}, "done", "完成"},
        {{"zh-Hans-CN", "en"}, "hot", "热门"},  // region falls back to the script
        {{"zh-Hans"}, "only_en", "English"},    // missing key: English
        {{"zh-Hans"}, "nowhere", "nowhere"},    // missing everywhere: the key
        {{"fr"}, "done", "Done"},               // no table: English
        {{"en"}, "hot", "Hot"},
        {{}, "done", "Done"},
        {{"../zh-Hans"}, "done", "Done"},  // never a path
    };
    for (const auto& c : cases) {
        LocalizedStrings strings(dir.path(), c.languages);
        EXPECT_EQ(strings.lookup(c.key), c.expected)
            << (c.languages.empty() ? "" : c.languages.front()) << " " << c.key;
    }
    LocalizedStrings strings(dir.path(), {"zh-Hans"});
    // The second argument replaces the key as the last resort when no table has the entry.
    EXPECT_EQ(strings.lookup("nowhere", "默认"), "默认");
    EXPECT_EQ(strings.language(), "zh-Hans");
}

TEST_F(LocalizedStringsTest, ParserHandlesEscapesAndRejectsBrokenFiles) {
    auto table = LocalizedStrings::parse(
        "\xEF\xBB\xBF\"a\" = \"say \\\"hi\\\"\\n\";\n"
        "\"b\"=\"\\U5317\\u4eac\";\n"
        "\"c\" = \"\\ud83d\\ude00\"; /* trailing */");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->at("a"), "say \"hi\"\n");
    EXPECT_EQ(table->at("b"), "北京");
    EXPECT_EQ(table->at("c"), "😀");

    // In order: no closing semicolon, no '=', an unterminated value, an unterminated comment, and
    // a lone high surrogate. Each one yields no table and a non-empty error text.
    for (const char* bad : {"\"a\" = \"b\"", "\"a\" \"b\";", "\"a\" = \"b;", "/* open",
                            "\"a\" = \"\\ud83d\";"}) {
        std::string error;
        EXPECT_FALSE(LocalizedStrings::parse(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    write("en", "\"done\" = ");
    kit::LogCapture log;
    // load() does not fail on a broken file. It returns an empty table and logs a message that
    // names the file.
    EXPECT_TRUE(LocalizedStrings::load(dir.path(), "en").empty());
    EXPECT_TRUE(log.contains("Localizable.strings"));
}

TEST_F(LocalizedStringsTest, SharedTablesFollowTheDeviceLanguage) {
    settings().set("resources", dir.path());
    settings().set("device.languages", kit::Value(kit::Array{"zh-Hans-CN"}));
    EXPECT_EQ(kit::localizedString("done"), "完成");
    settings().set("device.languages", kit::Value(kit::Array{"en"}));
    // The shared tables are kept after first use. Without resetting them, the second lookup would
    // still give the Chinese text.
    kit::SharedInstances::resetAll();
    EXPECT_EQ(kit::localizedString("done"), "Done");
}

// Guards the shipped resources: every key listed must exist in both languages with a non-empty
// value.
TEST_F(LocalizedStringsTest, ShippedTablesHaveEveryKeyInBothLanguages) {
    std::string resources = testsupport::sourceDir() + "/resources";
    const char* keys[] = {"home_title", "locate", "done", "hot", "clean",
                          "confirm", "cancel", "search_location", "morvadelwithfriends"};
    for (const char* language : {"zh-Hans", "en"}) {
        auto table = LocalizedStrings::load(resources, language);
        for (const char* key : keys) {
            auto it = table.find(key);
            ASSERT_NE(it, table.end()) << language << " " << key;
            EXPECT_FALSE(it->second.empty()) << language << " " << key;
        }
    }
    LocalizedStrings zh(resources, {"zh-Hans"});
    EXPECT_EQ(zh.lookup("cancel"), "取消");
}

}  // namespace
