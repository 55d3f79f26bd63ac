#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "kit/foundation/Digest.h"
#include "kit/foundation/DiskCache.h"
#include "support/TestEnvironment.h"

namespace fs = std::filesystem;
using kit::DiskCache;

namespace {

class DiskCacheTest : public testsupport::KitTest {
protected:
    std::shared_ptr<DiskCache> make(std::uint64_t maxBytes = 0) {
        DiskCache::Options options;
        options.maxBytes = maxBytes;
        return DiskCache::create(dir.file("cache"), options);
    }
    static std::size_t filesIn(const std::string& folder) {
        std::size_t n = 0;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it); it.increment(ec))
            if (it->is_regular_file()) ++n;
        return n;
    }
    testsupport::TempDir dir;
};

TEST_F(DiskCacheTest, EntriesAreNamedByTheDigestOfTheirKeyOrAsTheCallerLaysThemOut) {
    auto cache = make();
    const std::string key = "http://127.0.0.1:8080/tiles/3/4/5.png";
    EXPECT_EQ(DiskCache::nameFor(key), kit::sha256Hex(key));
    EXPECT_EQ(DiskCache::nameFor(key).find("tiles"), std::string::npos) << "the key does not name the file";
    ASSERT_TRUE(cache->write(DiskCache::nameFor(key), "tile"));
    EXPECT_TRUE(fs::exists(dir.file("cache/" + kit::sha256Hex(key))));
    EXPECT_EQ(cache->read(DiskCache::nameFor(key)), "tile");

    // A layout of the caller's (the desktop thumbnail store's), folders made private.
    const std::string thumb = "large/" + kit::md5Hex("file:///photos/a.jpg") + ".png";
    ASSERT_TRUE(cache->write(thumb, "png"));
    struct stat info;
    ASSERT_EQ(::stat(dir.file("cache/large").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(cache->pathFor(thumb).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Names never leave the folder.
    for (const char* bad : {"", "/etc/passwd", "../x", "a/../../x", "a//b", "./a", "a/."}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(cache->pathFor(bad), "");
        EXPECT_FALSE(cache->write(bad, "x"));
        EXPECT_FALSE(cache->read(bad));
    }
    EXPECT_FALSE(fs::exists(dir.file("x")));
}

TEST_F(DiskCacheTest, TheLeastRecentlyUsedEntriesGoWhenTheCapIsExceeded) {
    auto cache = make(1000);
    const std::string block(300, 'x');
    for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(cache->write(name, block));
    EXPECT_EQ(cache->diskBytes(), 900u);
    ASSERT_TRUE(cache->read("a")) << "a is used again: b is now the oldest";
    ASSERT_TRUE(cache->write("d", block));  // 1200 > 1000: down to three quarters
    EXPECT_TRUE(cache->contains("a"));
    EXPECT_FALSE(cache->contains("b"));
    EXPECT_FALSE(cache->contains("c"));
    EXPECT_TRUE(cache->contains("d"));
    EXPECT_LE(cache->diskBytes(), 750u);

    // A cache made later over the same folder counts what is there.
    auto again = make(1000);
    for (const char* name : {"e", "f"}) ASSERT_TRUE(again->write(name, block));
    EXPECT_LE(again->diskBytes(), 1000u);
    EXPECT_TRUE(again->contains("f"));
    EXPECT_FALSE(again->contains("a"));

    // Without a cap nothing goes.
    auto unlimited = DiskCache::create(dir.file("other"), {});
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(unlimited->write("n" + std::to_string(i), block));
    EXPECT_EQ(unlimited->diskBytes(), 1500u);
}

TEST_F(DiskCacheTest, AFailedWriteKeepsTheEarlierEntryAndLeavesNoTemporaryFile) {
    auto cache = make();
    ASSERT_TRUE(cache->write("entry", "earlier"));
    // The rename cannot replace a folder standing where the entry goes.
    ASSERT_TRUE(fs::create_directories(dir.file("cache/folder/inside")));
    EXPECT_FALSE(cache->write("folder", "new"));
    EXPECT_TRUE(fs::is_directory(dir.file("cache/folder")));
    // A folder cannot be made under a file.
    EXPECT_FALSE(cache->write("entry/below", "new"));
    EXPECT_EQ(cache->read("entry"), "earlier");
    EXPECT_EQ(filesIn(dir.file("cache")), 1u) << "no temporary file is left";
    // Replacing works, and readers never see a part: the old or the new bytes.
    ASSERT_TRUE(cache->write("entry", "later"));
    EXPECT_EQ(cache->read("entry"), "later");
}

TEST_F(DiskCacheTest, ReadsRefuseWhatIsNoRegularFileOrTooLarge) {
    DiskCache::Options options;
    options.maxEntryBytes = 10;
    auto cache = DiskCache::create(dir.file("cache"), options);
    ASSERT_TRUE(cache->write("small", "0123456789"));
    ASSERT_TRUE(cache->write("large", "0123456789A"));
    EXPECT_EQ(cache->read("small"), "0123456789");
    EXPECT_FALSE(cache->read("large"));
    std::uint64_t size = 0;
    EXPECT_EQ(cache->readHead("large", 4, &size), "0123");
    EXPECT_EQ(size, 11u);
    ASSERT_EQ(::mkfifo(dir.file("cache/fifo").c_str(), 0600), 0);
    EXPECT_FALSE(cache->read("fifo")) << "a FIFO named like an entry cannot hang the reader";
    fs::create_symlink(dir.file("cache/small"), dir.file("cache/link"));
    EXPECT_FALSE(cache->read("link"));
    EXPECT_FALSE(cache->read("missing"));

    // Reading into a kept buffer: each entry whole, never what an earlier,
    // longer one left there; a refused read says so.
    ASSERT_TRUE(cache->write("short", "abc"));
    std::string kept;
    for (const char* name : {"small", "short", "small"}) {
        ASSERT_TRUE(cache->readInto(name, kept)) << name;
        EXPECT_EQ(kept, *cache->read(name));
    }
    for (const char* name : {"large", "fifo", "link", "missing", "../x"}) EXPECT_FALSE(cache->readInto(name, kept)) << name;
}

// Stores still on the workers when their owner goes (a map closed while
// its tiles are written) finish before waitForPendingWork returns, so a
// folder removed after it is not made again. Their handles are dropped at
// once: the files are written all the same, only the answers are not given.
TEST_F(DiskCacheTest, WaitingForPendingWorkLetsEveryQueuedStoreFinish) {
    auto cache = make();
    std::atomic<int> decoded{0};
    constexpr int kStores = 64;
    for (int i = 0; i < kStores; ++i) {
        (void)cache->store<int>(
            "entry" + std::to_string(i), std::string(4096, 'x'),
            [&](const std::string&) {
                std::this_thread::yield();
                ++decoded;
                return std::make_shared<int>(1);
            },
            [](std::shared_ptr<int>) {});
    }
    cache.reset();
    DiskCache::waitForPendingWork();
    EXPECT_EQ(decoded.load(), kStores);
    EXPECT_EQ(filesIn(dir.file("cache")), std::size_t(kStores));
}

TEST_F(DiskCacheTest, DecodingRunsOnAWorkerAndTheResultArrivesOnTheMainLoop) {
    auto cache = make();
    const auto mainThread = std::this_thread::get_id();
    std::atomic<bool> decodedOnMain{false};
    auto decode = [&](const std::string& path) -> std::shared_ptr<std::string> {
        if (std::this_thread::get_id() == mainThread) decodedOnMain = true;
        std::error_code ec;
        auto size = fs::file_size(path, ec);
        if (ec || size < 3) return nullptr;  // "not a picture"
        return std::make_shared<std::string>("decoded " + std::to_string(size));
    };
    struct Result {
        bool arrived = false;
        bool onMain = false;
        std::shared_ptr<std::string> value;
    };
    auto expectResult = [&](auto start) {
        Result r;
        auto handle = start([&](std::shared_ptr<std::string> value) {
            r = Result{true, loop().isMainThread(), std::move(value)};
        });
        EXPECT_FALSE(r.arrived) << "never inside the call";
        EXPECT_TRUE(loop().runUntil([&] { return r.arrived; }));
        EXPECT_TRUE(r.onMain);
        return r;
    };

    // Stored and decoded.
    auto stored = expectResult([&](auto done) { return cache->store<std::string>("pic", "12345", decode, done); });
    ASSERT_TRUE(stored.value);
    EXPECT_EQ(*stored.value, "decoded 5");
    EXPECT_TRUE(cache->contains("pic"));
    // Read back and decoded.
    auto loaded = expectResult([&](auto done) { return cache->load<std::string>("pic", decode, done); });
    ASSERT_TRUE(loaded.value);
    EXPECT_EQ(*loaded.value, "decoded 5");
    // Missing: nothing to decode.
    EXPECT_FALSE(expectResult([&](auto done) { return cache->load<std::string>("none", decode, done); }).value);
    // What does not decode is not kept.
    EXPECT_FALSE(expectResult([&](auto done) { return cache->store<std::string>("bad", "xy", decode, done); }).value);
    EXPECT_FALSE(cache->contains("bad"));
    EXPECT_FALSE(decodedOnMain);
}

}  // namespace
