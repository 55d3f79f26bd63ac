// The README's settings reference keeps up with the code: every settings key
// that the program reads is listed in one of its tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Scan {
    std::set<std::string> keys;
    // Reads whose key the scan cannot name ("file: argument").
    std::set<std::string> unnamed;
};

// The keys the sources read:
// - every argument of string(), number(), flag() and find() called on the
//   settings (Settings::shared() or a Settings& bound to it): a text, or a
//   named constant defined as a text anywhere in src/;
// - "device.x" literals anywhere;
// - the keys the simulated device reads under "device." by their short name.
Scan keysTheProgramReads(const fs::path& source) {
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(source / "src")) {
        const auto ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) files[entry.path()] = read(entry.path());
    }
    const std::regex constant(R"re(\b(k\w+)\s*=\s*"([^"]*)")re");
    std::map<std::string, std::string> constants;
    for (const auto& [path, text] : files)
        for (std::sregex_iterator it(text.begin(), text.end(), constant), end; it != end; ++it)
            constants[(*it)[1].str()] = (*it)[2].str();

    const std::regex bound(R"re(Settings&\s+(\w+)\s*=\s*(?:kit::)?Settings::shared\(\))re");
    const std::regex dotted(R"re("device\.([A-Za-z][A-Za-z.]*[A-Za-z])")re");
    const std::regex ownKey(R"re(\b(?:text|setting|allowAnswer)\(\s*"([A-Za-z][A-Za-z.]*)")re");
    Scan scan;
    for (const auto& [path, text] : files) {
        std::string receivers = R"((?:kit::)?Settings::shared\(\))";
        for (std::sregex_iterator it(text.begin(), text.end(), bound), end; it != end; ++it)
            receivers += "|\\b" + (*it)[1].str() + "\\b";
        const std::regex reads("(?:" + receivers + R"re()\s*\.\s*(?:string|number|flag|find)\(\s*([^,)]*))re");
        for (std::sregex_iterator it(text.begin(), text.end(), reads), end; it != end; ++it) {
            const std::string argument = (*it)[1].str();
            static const std::regex literal(R"re(^"([^"]+)"\s*$)re");
            static const std::regex prefixed(R"re(^"device\."\s*\+)re");
            std::smatch m;
            if (std::regex_match(argument, m, literal)) {
                scan.keys.insert(m[1].str());
            } else if (auto named = constants.find(argument); named != constants.end()) {
                scan.keys.insert(named->second);
            } else if (!(path.filename() == "Device.cpp" && std::regex_search(argument, prefixed))) {
                scan.unnamed.insert(path.filename().string() + ": " + argument);
            }
        }
        for (std::sregex_iterator it(text.begin(), text.end(), dotted), end; it != end; ++it)
            scan.keys.insert("device." + (*it)[1].str());
        if (path.filename() == "Device.cpp")
            for (std::sregex_iterator it(text.begin(), text.end(), ownKey), end; it != end; ++it)
                scan.keys.insert("device." + (*it)[1].str());
    }
    return scan;
}

// The `key` names in the rows of the README's tables.
std::set<std::string> keysInTables(const std::string& readme) {
    std::set<std::string> names;
    std::istringstream lines(readme);
    const std::regex quoted("`([^`]+)`");
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("|", 0) != 0) continue;
        for (std::sregex_iterator it(line.begin(), line.end(), quoted), end; it != end; ++it)
            names.insert((*it)[1].str());
    }
    return names;
}

TEST(ReadmeSettingsTest, EverySettingsKeyTheProgramReadsIsListed) {
    const fs::path source = testsupport::sourceDir();
    const std::string readme = read(source / "README.md");
    ASSERT_FALSE(readme.empty());
    const Scan scan = keysTheProgramReads(source);
    // The scan finds the keys it must (a scan that finds nothing proves
    // nothing): literal reads, reads through a bound reference, through a
    // named constant, and the device's own short names.
    for (const char* known :
         {"device.languages", "device.cameraPicture", "device.position", "device.network",
          "device.locationPromptAnswer", "device.screen.width", "device.timeZone", "server.base",
          "services.google.key", "services.amap.restBase", "services.deals.host", "services.deals.aroundURL",
          "services.appStore.page", "maps.tileURL", "photoLibrary", "home"})
        EXPECT_TRUE(scan.keys.count(known)) << known;
    EXPECT_TRUE(scan.unnamed.empty()) << "a settings read whose key the scan cannot name: " << *scan.unnamed.begin();
    const std::set<std::string> listed = keysInTables(readme);
    for (const std::string& key : scan.keys)
        EXPECT_TRUE(listed.count(key)) << key << " is not in the README's settings tables";
}

}  // namespace
