/*
 * Checks kit::AtomicFile, which writes through a temporary file beside the target and then names
 * it into place. The tests cover whole replacement, a failed write that keeps the earlier file,
 * permission modes, temporary names, locking, and commits that refuse to replace a file. Each test
 * works in its own TempDir, so counting folder entries shows whether a temporary file was left
 * behind.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "kit/foundation/AtomicFile.h"
#include "support/TestEnvironment.h"

namespace fs = std::filesystem;
using kit::AtomicFile;

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts only the entries directly in the folder.
std::size_t entries(const std::string& folder) {
    return std::size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Returns the permission bits only; if stat fails, the zeroed struct gives 0.
unsigned modeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

class AtomicFileTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
};

TEST_F(AtomicFileTest, WritesAWholeFileAndReplacesTheEarlierOne) {
    const std::string path = dir.file("data.plist");
    // A new file gets mode 0600 when no option sets one.
    ASSERT_TRUE(AtomicFile::write(path, "first"));
    EXPECT_EQ(contents(path), "first");
    EXPECT_EQ(modeOf(path), 0600u);
    ASSERT_TRUE(AtomicFile::write(path, "second, longer"));
    EXPECT_EQ(contents(path), "second, longer");
    EXPECT_EQ(entries(dir.path()), 1u) << "no temporary file is left";

    int error = 0;
    // A missing parent folder makes the write fail, and ENOENT is reported through the error
    // pointer.
    EXPECT_FALSE(AtomicFile::write(dir.file("missing/data"), "x", {}, &error));
    EXPECT_EQ(error, ENOENT);
}

TEST_F(AtomicFileTest, AFailedWriteKeepsTheEarlierFile) {
    const std::string path = dir.file("card.vcf");
    ASSERT_TRUE(AtomicFile::write(path, "earlier"));
    {
        AtomicFile file(path, {});
        ASSERT_TRUE(file.isOpen());
        ASSERT_TRUE(file.append("half of the"));
        // After fail, append and commit refuse, and error() keeps the recorded ENOSPC.
        file.fail(ENOSPC);  // the writer's own step failed
        EXPECT_FALSE(file.append(" rest"));
        EXPECT_FALSE(file.commit(path));
        EXPECT_EQ(file.error(), ENOSPC);
    }
    {
        // An uncommitted file's destructor discards the temporary file and leaves the target
        // untouched.
        AtomicFile file(path, {});
        ASSERT_TRUE(file.append("dropped"));
        // Never committed: destroyed with its temporary file.
    }
    // The rename cannot replace a folder: the temporary file goes.
    fs::create_directories(dir.file("folder/inside"));
    // The rename over a non-empty folder fails, and the write removes its temporary file.
    EXPECT_FALSE(AtomicFile::write(dir.file("folder"), "x"));
    EXPECT_EQ(contents(path), "earlier");
    EXPECT_EQ(entries(dir.path()), 2u) << "the file and the folder, no temporary file";
}

TEST_F(AtomicFileTest, ModesTheReplacedFilesModeAndTheTemporaryName) {
    const std::string path = dir.file("shared.vcf");
    ASSERT_TRUE(AtomicFile::write(path, "a"));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    AtomicFile::Options keep;
    // keepMode copies the mode of the file being replaced; with no file to replace, the new file
    // stays 0600.
    keep.keepMode = true;
    ASSERT_TRUE(AtomicFile::write(path, "b", keep));
    EXPECT_EQ(modeOf(path), 0640u) << "a replaced file keeps its permissions";
    ASSERT_TRUE(AtomicFile::write(dir.file("new.vcf"), "c", keep));
    EXPECT_EQ(modeOf(dir.file("new.vcf")), 0600u) << "a new one is private";

    AtomicFile::Options named;
    // The mode applies to the temporary file at once, before any commit. Its name is the prefix,
    // six characters, then the suffix.
    named.mode = 0644;
    named.tempPrefix = ".placetag-";
    named.tempSuffix = ".tmp";
    AtomicFile file(dir.file("IMG_0001.JPG"), named);
    const std::string temp = fs::path(file.tempPath()).filename().string();
    EXPECT_EQ(temp.rfind(".placetag-", 0), 0u) << temp;
    EXPECT_EQ(temp.size(), std::string(".placetag-XXXXXX.tmp").size()) << temp;
    EXPECT_EQ(modeOf(file.tempPath()), 0644u);
}

TEST_F(AtomicFileTest, ANewNameNeverReplacesAFileAndALockedTemporaryFileIsHeldUntilNamed) {
    const std::string taken = dir.file("IMG_0001.JPG");
    ASSERT_TRUE(AtomicFile::write(taken, "someone else's photo"));
    AtomicFile::Options options;
    // The writer holds an exclusive flock on the temporary file while it lives.
    options.lock = true;
    options.sync = AtomicFile::Sync::Data;
    AtomicFile file(dir.file("IMG.JPG"), options);
    ASSERT_TRUE(file.append("new photo"));

    // Another process's clean-up cannot take the lock while the writer lives.
    const int other = ::open(file.tempPath().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // A non-blocking exclusive lock from a second descriptor fails with EWOULDBLOCK while the
    // writer holds its lock.
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);

    // commitNew refuses an existing name with EEXIST and keeps both files, so it can be retried
    // with another name.
    EXPECT_FALSE(file.commitNew(taken));
    EXPECT_EQ(file.error(), EEXIST);
    EXPECT_EQ(contents(taken), "someone else's photo");
    EXPECT_TRUE(fs::exists(file.tempPath())) << "kept for the next name";
    ASSERT_TRUE(file.commitNew(dir.file("IMG_0002.JPG")));
    EXPECT_EQ(contents(dir.file("IMG_0002.JPG")), "new photo");
    // A successful commit releases the lock.
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "released once named";
    ::close(other);
    // Only the taken file and IMG_0002.JPG remain.
    EXPECT_EQ(entries(dir.path()), 2u);
}

// The photo library's clean-up removes every temporary file no writer
// holds locked; a writer's file must never be seen unlocked, not even just
// after it was made (two saves starting at once used to lose one).
TEST_F(AtomicFileTest, ACleanUpNeverFindsALockedWritersFileUnlocked) {
    std::atomic<bool> stop{false};
    // Repeatedly unlinks every .writer- file it can lock. It opens with O_NONBLOCK and O_NOFOLLOW
    // so it neither blocks on a special file nor follows a link.
    std::thread cleanUp([&] {
        while (!stop) {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(dir.path(), ec)) {
                const std::string name = entry.path().filename().string();
                if (name.rfind(".writer-", 0) != 0) continue;
                const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
                if (fd < 0) continue;
                if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(entry.path().c_str());
                ::close(fd);
            }
        }
    });
    AtomicFile::Options options;
    options.lock = true;
    options.sync = AtomicFile::Sync::None;
    options.tempPrefix = ".writer-";
    int lost = 0;
    // 1000 writers race the clean-up; a temporary file removed under a writer makes append or
    // commitNew fail and counts as lost.
    for (int i = 0; i < 1000; ++i) {
        AtomicFile file(dir.file("photo"), options);
        if (!(file.append("photo") && file.commitNew(dir.file("IMG_" + std::to_string(i))))) ++lost;
    }
    stop = true;
    cleanUp.join();
    EXPECT_EQ(lost, 0);
}

}  // namespace
