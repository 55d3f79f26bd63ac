// Opening URLs on the host: only when switched on, only for the allowed
// schemes, and with the URL as one argument of a program started without a
// shell.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "UiTest.h"
#include "kit/ui/Application.h"
#include "kit/ui/HostURLOpener.h"

namespace {

using kit::Application;
using kit::HostURLOpener;

class HostURLOpenerTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // A stand-in for xdg-open that appends each argument on a line of
        // its own to a file.
        script = dir.file("record-open");
        record = dir.file("opened.txt");
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record
                              << "'; done\n";
        chmod(script.c_str(), 0755);
        HostURLOpener::setProgram(script);
    }
    void TearDown() override {
        HostURLOpener::setProgram("");
        UiTest::TearDown();
    }
    std::string recorded() const {
        std::ifstream in(record);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Opens through the program directly and waits for it to end.
    int openAndWait(const std::string& url) {
        int status = -2;
        bool done = false;
        EXPECT_TRUE(HostURLOpener::open(url, [&](int s) {
            status = s;
            done = true;
        }));
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        return status;
    }

    testsupport::TempDir dir;
    std::string script, record;
};

TEST_F(HostURLOpenerTest, TheUrlIsOneArgumentAndNoShellReadsIt) {
    // Shell syntax in the address stays text: one argument, nothing run.
    const std::string url = "https://example.org/a?b=1&c=$(touch${IFS}pwned);d=`id`|e";
    EXPECT_EQ(openAndWait(url), 0);
    EXPECT_EQ(recorded(), url + "\n");
    struct stat st {};
    EXPECT_NE(stat("pwned", &st), 0);
}

TEST_F(HostURLOpenerTest, RefusesBlanksControlsNonAsciiAndOptions) {
    for (const char* url : {"https://a b", "https://a\nb", "-https://a", "--help", "", "geo:1,2 ",
                            "https://\xe5\x8c\x97"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(HostURLOpener::isAcceptable(url));
        EXPECT_FALSE(HostURLOpener::open(url));
    }
    HostURLOpener::setProgram(dir.file("no-such-program"));
    EXPECT_FALSE(HostURLOpener::open("https://example.org/"));
}

TEST_F(HostURLOpenerTest, TheApplicationOpensOnTheHostOnlyWhenSwitchedOnAndForAllowedSchemes) {
    auto& app = Application::shared();
    settings().set("device.installedSchemes", kit::Value(kit::Array{kit::Value("iosamap")}));
    struct Case {
        const char* url;
        bool on;
        bool host;
    };
    const Case cases[] = {
        {"https://example.org/", false, false},  // off by default
        {"https://example.org/", true, true},
        {"http://example.org/", true, true},
        {"geo:31.200000,121.500000", true, true},
        {"iosamap://path?x=1", true, true},     // an installed scheme
        {"baidumap://map", true, false},        // not installed
        {"app-settings:", true, false},         // the kit's own
        {"file:///etc/passwd", true, false},
        {"https://a b", true, false},           // not a clean address
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + (c.on ? " on" : " off"));
        settings().set("device.openURLsOnHost", kit::Value(c.on));
        EXPECT_EQ(Application::opensOnHost(c.url), c.host);
    }
    // openURL records as before and, switched on, starts the program.
    settings().set("device.openURLsOnHost", kit::Value(true));
    EXPECT_TRUE(app.openURL("https://example.org/opened"));
    EXPECT_EQ(app.openedURLs().back(), "https://example.org/opened");
    EXPECT_TRUE(loop().runUntil([&] { return recorded() == "https://example.org/opened\n"; }));
}

// The desktop's Settings page is the settings file: opened as a file URL,
// and only when there is such a file.
TEST_F(HostURLOpenerTest, TheSettingsPageOpensTheSettingsFile) {
    auto& app = Application::shared();
    const std::string file = dir.file("my settings.json");
    settings().setFilePath(file);
    settings().set("device.openURLsOnHost", kit::Value(true));
    EXPECT_FALSE(Application::opensOnHost("app-settings:")) << "no file yet";
    std::ofstream(file) << "{}";
    ASSERT_TRUE(Application::hostURL("app-settings:"));
    const std::string url = "file://" + dir.path() + "/my%20settings.json";
    EXPECT_EQ(*Application::hostURL("app-settings:"), url);
    settings().set("device.openURLsOnHost", kit::Value(false));
    EXPECT_FALSE(Application::opensOnHost("app-settings:")) << "off";
    settings().set("device.openURLsOnHost", kit::Value(true));
    EXPECT_TRUE(app.openURL("app-settings:"));
    EXPECT_EQ(app.openedURLs().back(), "app-settings:");
    EXPECT_TRUE(loop().runUntil([&] { return recorded() == url + "\n"; }));
}

}  // namespace
