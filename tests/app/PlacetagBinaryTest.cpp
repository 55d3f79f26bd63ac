/*
 * Black-box tests of the placetag program, run as a shell command. runPlacetag starts it through
 * popen in a temporary folder with HOME and XDG_CONFIG_HOME pointed there. Each test writes a
 * settings file, runs the program and checks its exit status, its merged output, the snapshot
 * image or the log file. The tests cover the snapshot picture, where log lines go with and without
 * --verbose, and the exit status 2 and message for each command-line or settings error.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "kit/ui/Image.h"
#include "support/TestEnvironment.h"

namespace {

// status stays -1 when popen fails or the program did not exit normally, so such runs fail every
// status check.
struct ProgramRun {
    int status = -1;
    std::string output;
};

// Runs the placetag program with the arguments (already quoted), in a fresh
// application home, and collects what it prints.
ProgramRun runPlacetag(const testsupport::TempDir& dir, const std::string& arguments,
                const std::string& environment = "") {
    // env -u drops any PLACETAG_SETTINGS and XDG_STATE_HOME inherited from the caller, so only the
    // environment text, placed after the unsets, can set them. 2>&1 folds error messages into
    // output, which the error cases search.
    std::string command = "cd '" + dir.path() + "' && env -u PLACETAG_SETTINGS -u XDG_STATE_HOME XDG_CONFIG_HOME='" +
                          dir.path() + "' HOME='" + dir.path() + "' " + environment + " '" +
                          PLACETAG_BINARY + "' " + arguments + " 2>&1";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    // pclose gives the wait status, not the exit code; WEXITSTATUS extracts the code.
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(PlacetagBinaryTest, SnapshotWritesThePngOfTheStartedScreen) {
    testsupport::TempDir dir;
    {
        std::ofstream settings(dir.file("settings.json"));
        settings << R"({"home": ")" << dir.file("home") << R"(",
                       "resources": ")" << testsupport::sourceDir() << R"(/resources",
                       "device": {"screen": {"width": 320, "height": 480, "scale": 1},
                                  "languages": ["zh-Hans"]}})";
    }
    // Relative names such as settings.json and shot.png resolve against the temporary folder,
    // because the command first changes into it.
    ProgramRun run = runPlacetag(dir, "--headless --settings settings.json --snapshot shot.png");
    ASSERT_EQ(run.status, 0) << run.output;
    auto image = kit::Image::fromFile(dir.file("shot.png"));
    ASSERT_TRUE(image) << run.output;
    // The device's size from the settings, at its scale.
    EXPECT_EQ(image->size().width, 320);
    EXPECT_EQ(image->size().height, 480);
    // The screen was drawn: the picture is not one flat colour.
    auto pixels = image->pixels();
    ASSERT_TRUE(pixels);
    bool varied = false;
    // Samples every fourth row and column (80 by 120 points for a 320 by 480 picture) and stops at
    // the first one that differs from the top-left pixel.
    for (int y = 0; y < pixels->height && !varied; y += 4) {
        for (int x = 0; x < pixels->width && !varied; x += 4) varied = pixels->at(x, y) != pixels->at(0, 0);
    }
    EXPECT_TRUE(varied);
}

TEST(PlacetagBinaryTest, LogLinesGoToTheStateFolderAndToTheTerminalOnlyWhenVerbose) {
    testsupport::TempDir dir;
    // Written as both the google and the amap key; the checks below look for this exact text in
    // the log file and on the terminal.
    const std::string key = "gk-7d1e5c3b9a8f40216e";
    {
        // The services point at a closed port: the home screen's address
        // lookup fails and says so in the log, with the key in the URL.
        std::ofstream settings(dir.file("settings.json"));
        settings << R"({"home": ")" << dir.file("home") << R"(",
                       "resources": ")" << testsupport::sourceDir() << R"(/resources",
                       "services": {"nominatim": {"base": "http://127.0.0.1:9"},
                                    "google": {"geocodeBase": "http://127.0.0.1:9", "key": ")" << key << R"("},
                                    "amap": {"convertBase": "http://127.0.0.1:9", "restBase": "http://127.0.0.1:9",
                                             "key": ")" << key << R"("}},
                       "server": {"base": "http://127.0.0.1:9/"},
                       "device": {"screen": {"width": 320, "height": 480, "scale": 1},
                                  "languages": ["zh-Hans"], "locationAuthorization": "authorizedWhenInUse"}})";
    }
    const std::string state = dir.file("state");
    const std::string logFile = state + "/placetag/placetag.log";
    auto readLog = [&] {
        std::ifstream in(logFile);
        // A missing log file reads as an empty string, which the ASSERT below turns into a
        // failure.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Passed after the env -u in runPlacetag, so it points the state folder at this test's own
    // folder even though the caller's value was dropped.
    const std::string environment = "XDG_STATE_HOME='" + state + "'";

    ProgramRun quiet = runPlacetag(dir, "--headless --settings settings.json --snapshot quiet.png", environment);
    ASSERT_EQ(quiet.status, 0) << quiet.output;
    EXPECT_EQ(quiet.output, "") << "the terminal stays quiet";
    const std::string logged = readLog();
    ASSERT_FALSE(logged.empty()) << "the lines went to " << logFile;
    EXPECT_EQ(logged.find(key), std::string::npos) << "no key in the file";

    ProgramRun verbose =
        runPlacetag(dir, "--headless --settings settings.json --snapshot verbose.png --verbose", environment);
    ASSERT_EQ(verbose.status, 0) << verbose.output;
    EXPECT_FALSE(verbose.output.empty()) << "--verbose prints the lines";
    EXPECT_EQ(verbose.output.find(key), std::string::npos) << "no key on the terminal";
    // The same lines, also in the file.
    const std::string firstLine = verbose.output.substr(0, verbose.output.find('\n'));
    // find gives npos when the output has no newline, and substr then takes the whole output.
    EXPECT_NE(readLog().find(firstLine), std::string::npos) << firstLine;

    // Errors that end the program stay on the terminal.
    ProgramRun failed = runPlacetag(dir, "--headless --settings missing.json --snapshot x.png", environment);
    EXPECT_EQ(failed.status, 2);
    EXPECT_NE(failed.output.find("missing.json does not exist"), std::string::npos) << failed.output;
}

TEST(PlacetagBinaryTest, CommandLineAndSettingsErrorsExitWithTwo) {
    testsupport::TempDir dir;
    {
        std::ofstream bad(dir.file("bad.json"));
        // Valid JSON whose top level is an array; the cases below expect it reported as a settings
        // file that cannot be read.
        bad << "[1, 2]";
    }
    {
        std::ofstream locked(dir.file("locked.json"));
        locked << "{}";
    }
    ::chmod(dir.file("locked.json").c_str(), 0);
    const bool root = ::geteuid() == 0;  // root reads a file of mode 000
    ::mkdir(dir.file("folder.json").c_str(), 0755);
    ::mkfifo(dir.file("fifo.json").c_str(), 0644);
    struct Case {
        const char* arguments;
        const char* environment;
        int status;
        const char* says;
    };
    // Each case gives the arguments, the extra environment, the expected exit status and a piece
    // of text the output must contain; only --help expects 0.
    const Case cases[] = {
        {"--help", "", 0, "--snapshot FILE"},
        {"--no-such-option", "", 2, "unknown option --no-such-option"},
        {"--snapshot", "", 2, "--snapshot needs a value"},
        {"--headless --snapshot-at soon --snapshot x.png", "", 2, "--snapshot-at needs a number"},
        {"--headless --settings missing.json --snapshot x.png", "", 2, "missing.json does not exist"},
        {"--headless --settings bad.json --snapshot x.png", "", 2, "cannot read settings file"},
        {"--headless --snapshot x.png", "PLACETAG_SETTINGS=bad.json", 2, "cannot read settings file"},
        {"--headless --settings folder.json --snapshot x.png", "", 2, "folder.json: is a folder"},
        {"--headless --settings fifo.json --snapshot x.png", "", 2, "is not a regular file"},
        {"--headless --snapshot x.png", "PLACETAG_SETTINGS=locked.json", 2,
         "locked.json: Permission denied"},
    };
    for (const Case& c : cases) {
        // Only the locked.json case has an environment containing "locked", so when run as root
        // just that case is skipped.
        if (root && std::string(c.environment).find("locked") != std::string::npos) continue;
        ProgramRun run = runPlacetag(dir, c.arguments, c.environment);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << "\n" << run.output;
    }
}

}  // namespace
