/*
 * Tests PositionSource, which hands position fixes to subscribers through two callbacks, one for
 * fixes and one for error codes. Its mode comes from a configuration dictionary or the
 * device.position setting: a fixed point after a delay, none, an error code, or a GPX track
 * replayed by its timestamps. Delivery is posted to the test's run loop, and time moves only
 * through advance() and runUntilIdle(), so arrival times can be checked to the tenth of a second.
 * Broken configurations fall back to the none mode with a message, and parseGpx is checked against
 * odd but well-formed XML and against malformed XML.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <vector>

#include "kit/device/PositionSource.h"
#include "support/TestEnvironment.h"

namespace {

using kit::Fix;
using kit::PositionSource;

class PositionSourceTest : public testsupport::KitTest {
protected:
    // Subscribes and records everything that arrives.
    struct Listener {
        std::vector<Fix> fixes;
        std::vector<int> errors;
        // Holds the subscription; cancelling it stops later callbacks, even ones already pushed
        // but not yet run.
        kit::Cancellable token;
    };
    void listen(PositionSource& source, Listener& l) {
        // Both lambdas capture l by reference, so the Listener has to outlive the subscription.
        l.token = source.subscribe([&l](const Fix& f) { l.fixes.push_back(f); },
                                   [&l](int code) { l.errors.push_back(code); });
    }

    std::string writeTrack(const std::string& xml) {
        // The path under home() is the same on every call, so a second track overwrites the first.
        std::string path = home() + "/track.gpx";
        std::ofstream(path) << xml;
        return path;
    }
};

TEST_F(PositionSourceTest, FixedModeDeliversItsPointOnEveryStart) {
    // delay 2 means the fix comes two seconds of loop time after subscribe().
    settings().set("device.position",
                   kit::Dictionary{{"mode", "fixed"}, {"latitude", 31.2304}, {"longitude", 121.4737},
                                   {"altitude", 12}, {"accuracy", 65}, {"delay", 2}});
    PositionSource& source = PositionSource::shared();
    EXPECT_EQ(source.mode(), PositionSource::Mode::Fixed);

    Listener l;
    listen(source, l);
    // 1.9 s falls short of the 2 s delay; the next 0.1 s reaches it exactly.
    advance(1.9);
    EXPECT_TRUE(l.fixes.empty()) << "the receiver needs its delay";
    advance(0.1);
    ASSERT_EQ(l.fixes.size(), 1u);
    EXPECT_DOUBLE_EQ(l.fixes[0].latitude, 31.2304);
    EXPECT_DOUBLE_EQ(l.fixes[0].longitude, 121.4737);
    EXPECT_DOUBLE_EQ(l.fixes[0].altitude, 12);
    EXPECT_DOUBLE_EQ(l.fixes[0].horizontalAccuracy, 65);
    // The fix carries the loop's date at the moment it is delivered, not the moment of
    // subscribe().
    EXPECT_EQ(l.fixes[0].timestamp, loop().date()) << "stamped when delivered";

    // A second start gets the point again; the first listener not.
    Listener again;
    listen(source, again);
    // The new subscription runs its own 2 s delay; the earlier listener is not served again.
    advance(2);
    EXPECT_EQ(again.fixes.size(), 1u);
    EXPECT_EQ(l.fixes.size(), 1u);
}

TEST_F(PositionSourceTest, DefaultNoneAndErrorModes) {
    {
        PositionSource source;  // no setting: a fixed point in Beijing, at once
        Listener l;
        listen(source, l);
        // Delivery is posted, so the fix only arrives once the loop runs.
        EXPECT_TRUE(l.fixes.empty()) << "posted, never inside subscribe()";
        runUntilIdle();
        ASSERT_EQ(l.fixes.size(), 1u);
        EXPECT_NEAR(l.fixes[0].latitude, 39.9087, 1e-9);
        EXPECT_NEAR(l.fixes[0].longitude, 116.3975, 1e-9);
    }
    {
        PositionSource source(kit::Dictionary{{"mode", "none"}});
        Listener l;
        listen(source, l);
        // A whole hour of loop time in the none mode brings neither a fix nor an error.
        advance(3600);
        EXPECT_TRUE(l.fixes.empty());
        EXPECT_TRUE(l.errors.empty());
    }
    {
        PositionSource source(kit::Dictionary{{"mode", "error"}, {"code", 1}});
        Listener l;
        listen(source, l);
        runUntilIdle();
        EXPECT_TRUE(l.fixes.empty());
        EXPECT_EQ(l.errors, std::vector<int>{1});
    }
    struct Broken {
        kit::Value config;
        const char* why;
    };
    // Each entry pairs a bad configuration with the exact message expected from
    // configurationError().
    const Broken broken[] = {
        {kit::Dictionary{{"mode", "teleport"}}, "unknown position mode teleport"},
        {kit::Dictionary{{"mode", "fixed"}, {"latitude", 91}}, "position out of range"},
        {kit::Dictionary{{"mode", "gpx"}, {"file", "/nonexistent/track.gpx"}}, "cannot read the track /nonexistent/track.gpx"},
        {kit::Dictionary{{"mode", "gpx"}}, "no track file"},
    };
    for (const auto& b : broken) {
        PositionSource source(b.config);
        // Any configuration error leaves the source in Mode::None.
        EXPECT_EQ(source.mode(), PositionSource::Mode::None) << b.why;
        EXPECT_EQ(source.configurationError(), b.why);
    }
}

TEST_F(PositionSourceTest, PushedFixesAndErrorsReachCurrentSubscribersOnly) {
    PositionSource source(kit::Dictionary{{"mode", "none"}});
    Listener a, b;
    listen(source, a);
    listen(source, b);
    EXPECT_EQ(source.subscriberCount(), 2u);

    Fix fix;
    fix.latitude = 22.5;
    fix.longitude = 114.1;
    fix.speed = 3;
    source.pushFix(fix);
    source.pushError(0);
    // b is cancelled after the push but before delivery, so it hears neither the fix nor the
    // error; subscribers are checked when the loop runs, not when pushing.
    b.token.cancel();  // before the loop runs: b hears nothing more
    runUntilIdle();

    ASSERT_EQ(a.fixes.size(), 1u);
    EXPECT_DOUBLE_EQ(a.fixes[0].latitude, 22.5);
    EXPECT_EQ(a.fixes[0].speed, 3.0);
    // The pushed fix is delivered stamped with the loop's date.
    EXPECT_EQ(a.fixes[0].timestamp, loop().date());
    EXPECT_EQ(a.errors, std::vector<int>{0});
    EXPECT_TRUE(b.fixes.empty());
    EXPECT_TRUE(b.errors.empty());
    // lastFix() keeps the most recent pushed fix.
    ASSERT_TRUE(source.lastFix());
    EXPECT_DOUBLE_EQ(source.lastFix()->longitude, 114.1);
}

TEST_F(PositionSourceTest, GpxTrackReplaysOnTheRunLoopClock) {
    // Four points: the third has latitude 95, beyond 90, and the fourth, 16:00:07+08:00, is
    // 08:00:07 UTC, so the kept points fall at 0, 5 and 7 s.
    std::string path = writeTrack(R"(<?xml version="1.0"?>
<gpx version="1.1" creator="test">
  <trk><trkseg>
    <trkpt lat="39.90" lon="116.40"><ele>44.5</ele><time>2026-03-01T08:00:00Z</time></trkpt>
    <trkpt lat='39.91' lon='116.41'><time>2026-03-01T08:00:05Z</time></trkpt>
    <trkpt lat="95" lon="116.42"><time>2026-03-01T08:00:06Z</time></trkpt>
    <trkpt lat="39.92" lon="116.42"><time>2026-03-01T16:00:07+08:00</time></trkpt>
  </trkseg></trk>
</gpx>)");
    settings().set("device.position", kit::Dictionary{{"mode", "gpx"}, {"file", path}});
    PositionSource& source = PositionSource::shared();
    ASSERT_EQ(source.mode(), PositionSource::Mode::Gpx) << source.configurationError();
    ASSERT_EQ(source.track().size(), 3u) << "the point off the globe is skipped";

    Listener l;
    listen(source, l);
    // The first point of the track is delivered as soon as the loop runs.
    runUntilIdle();
    ASSERT_EQ(l.fixes.size(), 1u);
    EXPECT_DOUBLE_EQ(l.fixes[0].latitude, 39.90);
    EXPECT_DOUBLE_EQ(l.fixes[0].altitude, 44.5);
    // With an elevation present, verticalAccuracy is not negative, which marks the altitude as
    // valid.
    EXPECT_GE(l.fixes[0].verticalAccuracy, 0);

    // The second point lies 5 s after the first: 4.9 s is not enough, and 0.1 s more reaches it.
    advance(4.9);
    EXPECT_EQ(l.fixes.size(), 1u);
    advance(0.1);
    ASSERT_EQ(l.fixes.size(), 2u);
    EXPECT_DOUBLE_EQ(l.fixes[1].latitude, 39.91);
    EXPECT_LT(l.fixes[1].verticalAccuracy, 0) << "no elevation, no vertical accuracy";

    // Joining late: the latest point at once, then the rest of the track.
    Listener late;
    // A listener joining 5 s in gets the latest point, 39.91, rather than the start of the track.
    listen(source, late);
    runUntilIdle();
    ASSERT_EQ(late.fixes.size(), 1u);
    EXPECT_DOUBLE_EQ(late.fixes[0].latitude, 39.91);

    advance(2);  // 08:00:07 UTC, written with its +08:00 offset
    ASSERT_EQ(l.fixes.size(), 3u);
    EXPECT_DOUBLE_EQ(l.fixes[2].latitude, 39.92);
    // The late listener gets the third point as well, making two fixes in all.
    EXPECT_EQ(late.fixes.size(), 2u);

    advance(60);
    EXPECT_EQ(l.fixes.size(), 3u) << "the device stays at the last point";
}

TEST_F(PositionSourceTest, GpxPointsWithoutTimeFollowOneSecondApartAndLoop) {
    // wpt and rtept count as points too; with no usable time they follow one second apart, giving
    // offsets 0, 1 and 2.
    auto points = PositionSource::parseGpx(R"(<gpx><wpt lat="1" lon="2"/><rte>
        <rtept lat="3" lon="4"></rtept><rtept lat="5" lon="6"><time>garbage</time></rtept></rte></gpx>)");
    ASSERT_TRUE(points);
    ASSERT_EQ(points->size(), 3u);
    std::vector<double> offsets;
    for (const auto& p : *points) offsets.push_back(p.timestamp.secondsSince1970);
    EXPECT_EQ(offsets, (std::vector<double>{0, 1, 2}));

    std::string error;
    // On failure nothing is returned and the message goes into the error argument.
    EXPECT_FALSE(PositionSource::parseGpx("<gpx><trk/></gpx>", &error));
    EXPECT_EQ(error, "the track holds no points");

    std::string path = writeTrack(R"(<gpx><wpt lat="1" lon="2"/><wpt lat="3" lon="4"/></gpx>)");
    // With loop true, the track starts over after its last point instead of staying there.
    PositionSource source(kit::Dictionary{{"mode", "gpx"}, {"file", path}, {"loop", true}});
    Listener l;
    listen(source, l);
    advance(3.5);  // 0: p1, 1: p2, 2: p1 again, 3: p2 again
    std::vector<double> latitudes;
    for (const auto& f : l.fixes) latitudes.push_back(f.latitude);
    EXPECT_EQ(latitudes, (std::vector<double>{1, 3, 1, 3}));
}

// What a real XML parser reads, and refuses, where a search for tags would
// go wrong.
TEST(GpxReadingTest, ReadsOddButWellFormedTracksAndRefusesMalformedOnes) {
    struct Case {
        const char* name;
        std::string xml;
        std::vector<double> latitudes;  // empty: refused
        std::vector<double> offsets = {};  // checked when given
        std::optional<double> altitude = {}, speed = {}, course = {};  // of the first point
        const char* error = nullptr;  // start of the message when refused
    };
    // pt opens a point at latitude 1, longitude 2; each case closes it itself, or leaves it open
    // to make a broken track.
    const std::string pt = R"(<trkpt lat="1" lon="2">)";
    // Fields left out keep their defaults, so a refused case sets every field up to its message,
    // which is the seventh.
    const Case cases[] = {
        {"attributes in the other order, blanks around =",
         R"(<gpx><wpt lon = "2" xlat="7" lat= '1'/></gpx>)", {1}},
        {"namespace prefixes on elements",
         R"(<g:gpx xmlns:g="http://www.topografix.com/GPX/1/1"><g:trk><g:trkseg>)"
         R"(<g:trkpt lat="1" lon="2"><g:ele>5</g:ele></g:trkpt></g:trkseg></g:trk></g:gpx>)",
         {1}, {}, 5.0},
        {"a default namespace, declaration, doctype and byte order mark",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE gpx>\n"
         R"(<gpx xmlns="http://www.topografix.com/GPX/1/1"><wpt lat="1" lon="2"/></gpx>)",
         {1}},
        {"a point inside a comment is no point",
         R"(<gpx><!-- <wpt lat="9" lon="9"/> --><wpt lat="1" lon="2"/></gpx>)", {1}},
        {"CDATA and blanks around a time, an elevation on lines of its own",
         "<gpx>" + pt + "<time>2026-03-01T08:00:00Z</time><ele>\n 44.5 \n</ele></trkpt>" + pt +
             "<time><![CDATA[ 2026-03-01T08:00:05Z ]]></time></trkpt></gpx>",
         {1, 1}, {0, 5}, 44.5},
        {"character references and entities",
         R"(<gpx><wpt lat="&#51;9.5" lon="2"><name>A &amp; B &lt;x&gt;</name></wpt></gpx>)", {39.5}},
        {"names that only begin like a point's",
         R"(<gpx><trkptx lat="5" lon="5"/><wpts lat="6" lon="6"/><wpt lat="1" lon="2"/></gpx>)", {1}},
        {"speed and course of the GPX 1.1 extensions",
         "<gpx>" + pt + "<extensions><gpxtpx:TrackPointExtension><gpxtpx:speed>3.5</gpxtpx:speed>"
             "<gpxtpx:course>90</gpxtpx:course></gpxtpx:TrackPointExtension></extensions></trkpt></gpx>",
         {1}, {}, std::nullopt, 3.5, 90.0},
        {"only the point's own elevation counts",
         "<gpx>" + pt + "<extensions><ele>9</ele></extensions></trkpt></gpx>", {1}, {}, std::nullopt},
        {"a track cut short", "<gpx>" + pt + "</trkpt>" + pt, {}, {}, {}, {}, {},
         "the track is not well-formed XML"},
        {"tags that do not match", "<gpx>" + pt + "</wpt></gpx>", {}, {}, {}, {}, {},
         "the track is not well-formed XML"},
        {"an entity XML does not define", R"(<gpx><wpt lat="1" lon="2"><name>&nbsp;</name></wpt></gpx>)",
         {}, {}, {}, {}, {}, "the track is not well-formed XML"},
        {"bytes that are not UTF-8", "<gpx><wpt lat=\"1\" lon=\"2\"><name>\xFF</name></wpt></gpx>",
         {}, {}, {}, {}, {}, "the track is not well-formed XML"},
        {"no XML at all", "lat=\"1\" lon=\"2\"", {}, {}, {}, {}, {}, "the track is not well-formed XML"},
        {"well-formed without points", "<gpx><trk><trkseg/></trk></gpx>", {}, {}, {}, {}, {},
         "the track holds no points"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto points = PositionSource::parseGpx(c.xml, &error);
        if (c.latitudes.empty()) {
            EXPECT_FALSE(points);
            // rfind(c.error, 0) == 0 holds only when the error begins with the expected message.
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
            continue;
        }
        ASSERT_TRUE(points) << error;
        std::vector<double> latitudes, offsets;
        for (const Fix& f : *points) {
            latitudes.push_back(f.latitude);
            offsets.push_back(f.timestamp.secondsSince1970);
        }
        EXPECT_EQ(latitudes, c.latitudes);
        // Offsets are compared only for cases that list them.
        if (!c.offsets.empty()) {
            EXPECT_EQ(offsets, c.offsets);
        }
        const Fix& first = points->front();
        // An altitude counts only when verticalAccuracy is not negative; otherwise it is compared
        // as nullopt.
        EXPECT_EQ(first.verticalAccuracy >= 0 ? std::optional<double>(first.altitude) : std::nullopt, c.altitude);
        // A case that gives no speed or course expects the first point to have none.
        EXPECT_EQ(first.speed, c.speed);
        EXPECT_EQ(first.course, c.course);
    }
}

}  // namespace
