/*
 * Tests kit::LogFile: how the default folder is found from the environment, and how open creates
 * the folder and a log file readable only by its owner. It also checks the timestamp on each
 * written line, rotation into one older file past a size cap, and that concurrent writes keep
 * lines whole. Each test works inside a TempDir. EnvOverride sets XDG_STATE_HOME and HOME per
 * case, with nullopt standing for an unset variable.
 */
#include "kit/foundation/LogFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kit/foundation/Log.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as text; a missing file gives an empty string because the stream fails at
// once.
std::string read(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using testsupport::EnvOverride;

TEST(LogFileTest, TheStateFolderFollowsXdgStateHomeThenHome) {
    struct Case {
        std::optional<std::string> state, home;
        std::string folder;
    };
    // A non-empty XDG_STATE_HOME wins; an unset or empty one falls back to HOME/.local/state, and
    // with neither set the folder is the empty string.
    const Case cases[] = {
        {"/x/state", "/home/u", "/x/state/placetag"},
        {std::nullopt, "/home/u", "/home/u/.local/state/placetag"},
        {"", "/home/u", "/home/u/.local/state/placetag"},
        {std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        EnvOverride state("XDG_STATE_HOME", c.state);
        EnvOverride home("HOME", c.home);
        EXPECT_EQ(kit::LogFile::defaultFolder(), c.folder);
    }
}

TEST(LogFileTest, LinesAreAppendedForTheOwnerOnlyAndOneOlderFileIsKeptPastTheCap) {
    testsupport::TempDir dir;
    const std::string folder = dir.file("state/placetag");
    std::string error;
    // 200 is the size cap in bytes; open must create the missing folder chain under the temporary
    // directory.
    auto log = kit::LogFile::open(folder, &error, 200);
    ASSERT_TRUE(log) << error;
    EXPECT_EQ(log->path(), folder + "/placetag.log");
    struct stat st {};
    ASSERT_EQ(stat(log->path().c_str(), &st), 0);
    // Mode 0600: read and write for the owner, nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_TRUE(log->write("first line"));
    ASSERT_TRUE(log->write("second line"));
    std::string text = read(log->path());
    EXPECT_NE(text.find(" first line\n"), std::string::npos) << text;
    EXPECT_LT(text.find("first line"), text.find("second line"));
    // Each line carries the local time in front ("YYYY-MM-DD HH:MM:SS.mmm ").
    EXPECT_EQ(text[4], '-');
    EXPECT_EQ(text[19], '.');

    // Past the cap the file becomes placetag.log.1 and a new one starts; a
    // second rotation replaces the older file.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(log->write("line " + std::to_string(i) + " of some length"));
    EXPECT_LE(fs::file_size(log->path()), 200u);
    ASSERT_TRUE(fs::exists(log->path() + ".1"));
    EXPECT_LE(fs::file_size(log->path() + ".1"), 200u);
    // After only one rotation "first line" would still be in .1, so its absence shows the older
    // file was replaced.
    EXPECT_EQ(read(log->path() + ".1").find("first line"), std::string::npos) << "rotated twice";
    EXPECT_NE(read(log->path()).find("line 19 of some length"), std::string::npos);
    EXPECT_FALSE(fs::exists(log->path() + ".2"));

    // Opening again appends to what is there.
    auto again = kit::LogFile::open(folder, &error, 200);
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->write("after reopening"));
    EXPECT_NE(read(log->path()).find("line 19 of some length"), std::string::npos);
}

// open must fail, with an error naming the path, when a parent is a regular file, when the log
// file's name is taken by a folder, or when the folder string is empty.
TEST(LogFileTest, AFolderThatCannotBeMadeOrAFileThatIsNoFileIsRefused) {
    testsupport::TempDir dir;
    std::ofstream(dir.file("plain")) << "x";
    std::string error;
    EXPECT_FALSE(kit::LogFile::open(dir.file("plain/sub"), &error));
    EXPECT_NE(error.find("plain"), std::string::npos) << error;
    fs::create_directories(dir.file("state/placetag.log"));
    EXPECT_FALSE(kit::LogFile::open(dir.file("state"), &error));
    EXPECT_FALSE(kit::LogFile::open("", &error));
}

TEST(LogFileTest, LinesFromManyThreadsStayWhole) {
    testsupport::TempDir dir;
    auto log = kit::LogFile::open(dir.path());
    ASSERT_TRUE(log);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Four threads writing 200 lines each must yield exactly 800 lines, each holding its
            // timestamp and text together.
            for (int i = 0; i < 200; ++i) log->write("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    for (auto& th : threads) th.join();
    std::ifstream in(log->path());
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines)
        EXPECT_NE(line.find(" thread "), std::string::npos) << line;
    EXPECT_EQ(lines, 800);
}

}  // namespace
