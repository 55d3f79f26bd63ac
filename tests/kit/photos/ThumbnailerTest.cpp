/*
 * Tests a thumbnailer that decodes photo files on worker threads and delivers each result, or an
 * error text, through a callback on the main loop. The fixture writes photo bytes into a temporary
 * directory and holds one thumbnailer per test, released before the base teardown. Requests return
 * tickets that can be cancelled, and requests for the same photo share one decode. A store shared
 * across thumbnailer instances stands in for later runs: it keeps thumbnails and failure marks,
 * both keyed by the photo's modification time. A decode hook with latches holds a worker
 * mid-decode so the tests can order cancellations against it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "PickerTestSupport.h"
#include "kit/foundation/ThreadReaper.h"
#include "kit/photos/PhotoDecoder.h"
#include "kit/photos/Thumbnailer.h"
#include "support/TestEnvironment.h"

namespace {

using kit::PhotoAsset;
using kit::Thumbnailer;

class ThumbnailerTest : public testsupport::KitTest {
protected:
    void TearDown() override {
        thumbnailer.reset();  // its workers end before the loop goes (KitTest joins them)
        KitTest::TearDown();
    }
    // Any bytes are accepted, so the failure tests can write text under a .jpg name; every asset
    // carries date 0.
    std::shared_ptr<PhotoAsset> photo(const std::string& name, const kit::Data& data) {
        std::string path = dir.file(name);
        phototest::writeFile(path, data);
        return std::make_shared<PhotoAsset>(path, kit::Date{0});
    }
    testsupport::TempDir dir;
    std::shared_ptr<Thumbnailer> thumbnailer;
};

TEST_F(ThumbnailerTest, DeliversOnTheMainLoopAndKeepsARecentFew) {
    // The comments below call create(1) one worker; here the cache keeps two results, as the
    // cacheSize check shows.
    thumbnailer = Thumbnailer::create(2, 2);
    kit::Data jpeg = phototest::makeJpeg(800, 600);
    std::vector<std::shared_ptr<PhotoAsset>> assets;
    for (int i = 0; i < 3; ++i) assets.push_back(photo("p" + std::to_string(i) + ".jpg", jpeg));

    std::vector<std::string> delivered;
    // Each callback captures its own asset by value, so it records the path of the request it
    // answers.
    for (const auto& asset : assets)
        thumbnailer->request(asset, 0, [&, asset](std::shared_ptr<kit::Image> image,
                                                  const std::string& error) {
            EXPECT_TRUE(loop().isMainThread());
            ASSERT_TRUE(image) << error;
            EXPECT_EQ(image->pixelWidth(), PhotoAsset::kThumbnailPixels);
            delivered.push_back(asset->path());
        });
    // Nothing is delivered before the loop runs, so all three are still outstanding right after
    // the requests.
    EXPECT_EQ(thumbnailer->outstanding(), 3u);
    ASSERT_TRUE(loop().runUntil([&] { return delivered.size() == 3; }));
    EXPECT_EQ(thumbnailer->outstanding(), 0u);
    // Two kept: the one delivered first was dropped.
    EXPECT_EQ(thumbnailer->cacheSize(), 2u);
    int cached = 0;
    for (const auto& asset : assets) cached += thumbnailer->cached(*asset) ? 1 : 0;
    EXPECT_EQ(cached, 2);
    // Decodes run on two workers, so the delivery order varies; assets[0] must be missing from the
    // cache exactly when it was the first one delivered.
    EXPECT_EQ(thumbnailer->cached(*assets[0]) == nullptr,
              delivered.front() == assets[0]->path());
}

TEST_F(ThumbnailerTest, CancelledRequestsNeverCallBackAndFailuresSayWhy) {
    // With a single worker, any result already posted for the cancelled requests reaches the loop
    // before the failure does.
    thumbnailer = Thumbnailer::create(1);
    kit::Data jpeg = phototest::makeJpeg(800, 600);
    std::string text = "garbage";
    auto good = photo("good.jpg", jpeg);
    // These bytes are neither JPEG nor PNG, so this request must fail with a non-empty reason
    // instead of an image.
    auto bad = photo("bad.jpg", kit::Data(text.begin(), text.end()));

    int cancelledCalls = 0;
    std::vector<Thumbnailer::Ticket> tickets;
    for (int i = 0; i < 5; ++i)
        tickets.push_back(thumbnailer->request(good, 1, [&](auto, const auto&) { ++cancelledCalls; }));
    // Every ticket is cancelled before the loop runs once, so none of the five callbacks may fire,
    // even for a decode already taken by the worker.
    for (auto ticket : tickets) thumbnailer->cancel(ticket);
    std::string error;
    bool failed = false;
    thumbnailer->request(bad, 0, [&](std::shared_ptr<kit::Image> image, const std::string& why) {
        EXPECT_EQ(image, nullptr);
        error = why;
        failed = true;
    });
    ASSERT_TRUE(loop().runUntil([&] { return failed; }));
    EXPECT_FALSE(error.empty());
    // One worker: a cancelled decode that was already running posted its
    // result before the failure's, so it has been handled by now.
    EXPECT_EQ(cancelledCalls, 0);
    EXPECT_EQ(thumbnailer->outstanding(), 0u);
}

TEST_F(ThumbnailerTest, DestroyingWithQueuedWorkDropsItSafely) {
    thumbnailer = Thumbnailer::create(1);
    kit::Data jpeg = phototest::makeJpeg(800, 600);
    auto asset = photo("p.jpg", jpeg);
    int calls = 0;
    // Twenty requests queue behind one worker; the reset drops them, and runUntilIdle drains
    // anything already posted, so a zero count shows that none got through.
    for (int i = 0; i < 20; ++i) thumbnailer->request(asset, 0, [&](auto, const auto&) { ++calls; });
    thumbnailer.reset();
    runUntilIdle();
    EXPECT_EQ(calls, 0);
}

TEST_F(ThumbnailerTest, TheStoreServesTheNextRunUntilThePhotoChanges) {
    auto store = std::make_shared<kit::DesktopThumbnailStore>(dir.file("thumbnails"));
    auto asset = photo("p.jpg", phototest::makeJpeg(800, 600));
    // Each call uses a fresh thumbnailer over the same store, as a new run would. It checks
    // decodes against store hits: (1, 0) is a cold run and (0, 1) is a run served from the store.
    auto fetch = [&](std::size_t wantDecodes, std::size_t wantHits) {
        thumbnailer = Thumbnailer::create(1, 8, store);
        std::shared_ptr<kit::Image> got;
        thumbnailer->request(asset, 0, [&](std::shared_ptr<kit::Image> image, const std::string&) {
            got = image;
        });
        EXPECT_TRUE(loop().runUntil([&] { return got != nullptr; }));
        EXPECT_EQ(thumbnailer->decodeCount(), wantDecodes);
        EXPECT_EQ(thumbnailer->storeHitCount(), wantHits);
        EXPECT_EQ(got ? got->pixelWidth() : 0, PhotoAsset::kThumbnailPixels);
        // The write waits for an idle worker; it comes once nothing is queued.
        if (wantDecodes) {
            // The decode's delivery comes before its store write, so the thumbnailer is kept alive
            // until the write is counted.
            EXPECT_TRUE(loop().runUntil([&] { return thumbnailer->storeWriteCount() == 1; }));
        }
        thumbnailer.reset();
        return got;
    };
    fetch(1, 0);  // decoded and stored, as a large (256) desktop thumbnail
    const std::string entry = store->entryPath(asset->path(), kit::DesktopThumbnailStore::Flavour::Large);
    ASSERT_TRUE(std::filesystem::exists(entry));
    auto stored = kit::Image::fromFile(entry);
    ASSERT_TRUE(stored);
    // 800x600 scaled to a 256 wide entry keeps 4:3, giving 256x192.
    EXPECT_EQ(stored->pixelWidth(), 256);
    EXPECT_EQ(stored->pixelHeight(), 192);
    // A new run reads the store: the tile is the stored thumbnail's middle
    // square at the tile's size.
    auto warm = fetch(0, 1);
    struct stat info;
    ASSERT_EQ(::stat(asset->path().c_str(), &info), 0);
    // Reads the entry back using the photo's path and its modification time in seconds, taken from
    // stat.
    auto kept = store->load(kit::DesktopThumbnailStore::Photo{asset->path(), info.st_mtim.tv_sec, -1}, 0);
    ASSERT_TRUE(warm && warm->pixels() && kept);
    const int side = PhotoAsset::kThumbnailPixels;
    // Worked example: the stored image is 256x192, so its middle square is 192x192 starting at x
    // (256 - 192) / 2 = 32, y 0, resampled to side x side.
    EXPECT_EQ(warm->pixels()->data, kit::PhotoDecoder::resample(*kept, 32, 0, 192, 192, side, side).data);

    // The photo changed: the entry no longer counts, it is decoded again and
    // replaced; no temporary file is left.
    pickertest::setModified(asset->path(), 123456);
    // The new modification time invalidates the entry: this run decodes and rewrites it, and the
    // next run is served from the store again.
    fetch(1, 0);
    fetch(0, 1);
    // A name containing ".placetag-" would be a temporary file left behind by a store write.
    for (const auto& name : phototest::folderNames(dir.file("thumbnails/large")))
        EXPECT_EQ(name.find(".placetag-"), std::string::npos) << name;
}

TEST_F(ThumbnailerTest, AnUndecodablePhotoIsMarkedFailedUntilItChanges) {
    auto store = std::make_shared<kit::DesktopThumbnailStore>(dir.file("thumbnails"));
    std::string text = "not a photo";
    auto asset = photo("bad.jpg", kit::Data(text.begin(), text.end()));
    // Returns the error text and the decode count of one fresh run over the shared store.
    auto fetch = [&] {
        thumbnailer = Thumbnailer::create(1, 8, store);
        std::string why;
        bool done = false;
        thumbnailer->request(asset, 0, [&](std::shared_ptr<kit::Image> image, const std::string& error) {
            EXPECT_EQ(image, nullptr);
            why = error;
            done = true;
        });
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        std::size_t decodes = thumbnailer->decodeCount();
        thumbnailer.reset();
        return std::make_pair(why, decodes);
    };
    auto first = fetch();
    EXPECT_EQ(first.first, "neither JPEG nor PNG");
    // The failed decode leaves a mark at failPath, keyed to the unchanged file.
    ASSERT_TRUE(std::filesystem::exists(store->failPath(asset->path())));
    // The second run is answered from the mark, with a different reason than the decode gave.
    EXPECT_EQ(fetch().first, "could not be decoded before and has not changed since");

    // Once it is a photo (a new modification time), it is decoded.
    phototest::writeFile(asset->path(), phototest::makeJpeg(400, 300));
    // A new modification time makes the mark stale, so the now valid 400x300 JPEG is decoded.
    pickertest::setModified(asset->path(), 777);
    thumbnailer = Thumbnailer::create(1, 8, store);
    std::shared_ptr<kit::Image> got;
    thumbnailer->request(asset, 0, [&](std::shared_ptr<kit::Image> image, const std::string&) { got = image; });
    EXPECT_TRUE(loop().runUntil([&] { return got != nullptr; }));
}

TEST_F(ThumbnailerTest, AFifoNamedLikeAPhotoFailsAtOnceInsteadOfBlockingAWorker) {
    const std::string path = dir.file("pipe.jpg");
    // Opening a FIFO for reading waits for a writer, so this request only finishes quickly if the
    // file type is checked before the file is read.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    thumbnailer = Thumbnailer::create(1);
    std::string why;
    bool done = false;
    thumbnailer->request(std::make_shared<PhotoAsset>(path, kit::Date{0}), 0,
                         [&](std::shared_ptr<kit::Image> image, const std::string& error) {
                             EXPECT_EQ(image, nullptr);
                             why = error;
                             done = true;
                         });
    ASSERT_TRUE(loop().runUntil([&] { return done; }));
    EXPECT_EQ(why, "not a regular file");
}

TEST_F(ThumbnailerTest, OneDecodeServesEveryRequestAndOnlyTheLastCancelLetsItGo) {
    // One worker, held at the start of a's decode.
    thumbnailer = Thumbnailer::create(1);
    kit::Data jpeg = phototest::makeJpeg(320, 240);
    auto a = photo("a.jpg", jpeg), b = photo("b.jpg", jpeg), c = photo("c.jpg", jpeg), d = photo("d.jpg", jpeg);
    // Each latch holds a worker when a decode of its own path starts; both hooks run for every
    // decode.
    pickertest::DecodeLatch holdA(a->path()), holdD(d->path());
    thumbnailer->setDecodeHook([hookA = holdA.hook(), hookD = holdD.hook()](const PhotoAsset& asset) {
        hookA(asset);
        hookD(asset);
    });
    std::map<std::string, int> calls;
    // The label is captured by value, so each callback counts under the name of its request.
    auto ask = [&](const std::shared_ptr<PhotoAsset>& asset, const std::string& who) {
        return thumbnailer->request(asset, 0, [&, who](std::shared_ptr<kit::Image> image, const std::string& error) {
            EXPECT_TRUE(image) << who << ": " << error;
            ++calls[who];
        });
    };
    auto first = ask(a, "a first");
    // From here the only worker is held inside a's decode, so everything requested later either
    // joins that decode or queues behind it.
    ASSERT_TRUE(holdA.waitEntered());
    // Asked again while under way: it joins. The one that asked first goes;
    // the decode goes on for the other.
    ask(a, "a again");
    thumbnailer->cancel(first);
    // b is queued behind it; its only request goes, and so does its decode.
    thumbnailer->cancel(ask(b, "b"));
    // c queues behind a and must be decoded after a is released.
    ask(c, "c");
    holdA.release();
    ASSERT_TRUE(loop().runUntil([&] { return calls["a again"] == 1 && calls["c"] == 1; }));
    EXPECT_EQ(holdA.entered(), 1) << "a decoded once";
    EXPECT_EQ(holdA.cancelled(), 0) << "a request still waited for it";
    // Two decodes show that "a again" reused the running decode and that b's queued decode was
    // dropped.
    EXPECT_EQ(thumbnailer->decodeCount(), 2u) << "a and c; b was dropped";
    EXPECT_EQ(thumbnailer->cached(*b), nullptr);

    // Under way when its last request goes: it finishes into the cache.
    auto onlyD = ask(d, "d");
    ASSERT_TRUE(holdD.waitEntered());
    // d's last request goes while its decode is held, yet the decode is not stopped: it finishes
    // into the cache without a callback.
    thumbnailer->cancel(onlyD);
    holdD.release();
    ASSERT_TRUE(loop().runUntil([&] { return thumbnailer->cached(*d) != nullptr; }));
    EXPECT_EQ(holdD.cancelled(), 0);
    EXPECT_EQ(thumbnailer->decodeCount(), 3u);
    // Only the requests never cancelled were answered: "a first", "b" and "d" got no callback.
    EXPECT_EQ(calls, (std::map<std::string, int>{{"a again", 1}, {"c", 1}}));
    EXPECT_EQ(thumbnailer->outstanding(), 0u);
}

TEST_F(ThumbnailerTest, ClosingCancelsTheDecodeUnderWayWithoutWaitingAndItMarksNothing) {
    // The photo cannot be decoded: a decode that ran would mark it failed.
    auto store = std::make_shared<kit::DesktopThumbnailStore>(dir.file("thumbnails"));
    std::string text = "not a photo";
    auto asset = photo("bad.jpg", kit::Data(text.begin(), text.end()));
    // One pass closes with cancelAll and the other destroys the thumbnailer. Both passes use the
    // same store and asset.
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "cancelAll");
        thumbnailer = Thumbnailer::create(1, 8, store);
        pickertest::DecodeLatch hold(asset->path());
        thumbnailer->setDecodeHook(hold.hook());
        int calls = 0;
        thumbnailer->request(asset, 0, [&](auto, const auto&) { ++calls; });
        ASSERT_TRUE(hold.waitEntered());
        // Either call must return while the worker is still held in the decode.
        if (destroy) thumbnailer.reset();
        else thumbnailer->cancelAll();
        // It returned while the decode is still held.
        EXPECT_EQ(hold.left(), 0);
        hold.release();
        ASSERT_TRUE(hold.waitLeft());
        // The held decode was told to stop, so it never reaches the code that would write the fail
        // mark.
        EXPECT_EQ(hold.cancelled(), 1);
        // Joining first means that anything the worker posted while leaving is on the loop before
        // runUntilIdle drains it.
        kit::ThreadReaper::shared().joinAll();
        runUntilIdle();
        EXPECT_EQ(calls, 0);
        EXPECT_FALSE(std::filesystem::exists(store->failPath(asset->path())));
        // Only the cancelAll pass still has a thumbnailer. Its next request must decode again,
        // fail, and mark the photo.
        if (thumbnailer) {
            // Asked again, it is decoded afresh and fails as it should.
            bool failed = false;
            thumbnailer->request(asset, 0, [&](std::shared_ptr<kit::Image> image, const std::string&) {
                failed = image == nullptr;
            });
            EXPECT_TRUE(loop().runUntil([&] { return failed; }));
            EXPECT_TRUE(std::filesystem::exists(store->failPath(asset->path())));
            // The mark is removed so the destroy pass starts with no mark and its check against
            // failPath stays meaningful.
            std::filesystem::remove(store->failPath(asset->path()));
        }
        thumbnailer.reset();
    }
}

}  // namespace
