// Directions handed to the maps app: the URL the items become (the
// settings' template or a geo: URI) and the Application's record of it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/foundation/Log.h"
#include "kit/maps/MapItem.h"
#include "kit/ui/Application.h"
#include "support/TestEnvironment.h"

namespace {

using kit::MapItem;

// Fixture whose route helper builds the two-stop list every test here hands to MapItem.
class MapItemTest : public testsupport::KitTest {
protected:
    // Builds a start at (39.9, 116.3) named from and a destination at (31.2, 121.5) named to; the
    // first item acts as the start and the second as the destination.
    static std::vector<std::shared_ptr<MapItem>> route(const std::string& from, const std::string& to) {
        auto a = MapItem::create({39.9, 116.3});
        a->setName(from);
        auto b = MapItem::create({31.2, 121.5});
        b->setName(to);
        return {a, b};
    }
};

TEST_F(MapItemTest, TheUrlComesFromTheTemplateWithEscapedNamesElseAGeoUri) {
    struct Case {
        const char* name;
        const char* tmpl;  // "" for none
        const char* destination;
        const char* url;
    };
    // Coordinates come out with six decimals, so 31.2 becomes 31.200000; names are percent-encoded
    // UTF-8, and in the last case the name's &, = and { become %26, %3D and %7B, so it neither
    // starts a new parameter nor fills in as {slat}.
    const Case cases[] = {
        {"no template: the destination's geo: URI", "", "人民路", "geo:31.200000,121.500000"},
        {"every placeholder, names as query values",
         "https://maps.example/dir?s={slat},{slon}&sn={sname}&d={dlat},{dlon}&dn={dname}", "人民路",
         "https://maps.example/dir?s=39.900000,116.300000&sn=%E6%88%91%E7%9A%84%E4%BD%8D%E7%BD%AE"
         "&d=31.200000,121.500000&dn=%E4%BA%BA%E6%B0%91%E8%B7%AF"},
        {"a name cannot add parameters or placeholders", "https://m.example/?dn={dname}&dlat={dlat}",
         "x&dlat=0{slat}", "https://m.example/?dn=x%26dlat%3D0%7Bslat%7D&dlat=31.200000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The template is set afresh in each case, so none carries over into the next.
        settings().set("maps.directionsURL", kit::Value(std::string(c.tmpl)));
        EXPECT_EQ(MapItem::directionsURL(route("我的位置", c.destination)), c.url);
    }
    // An empty list gives an empty string, not a geo: URI.
    EXPECT_EQ(MapItem::directionsURL({}), "");
}

TEST_F(MapItemTest, TheApplicationRecordsEveryHandOffWithItsOptions) {
    auto& app = kit::Application::shared();
    kit::MapLaunchOptions options;
    options.directionsMode = kit::MapLaunchOptions::kDirectionsModeDriving;
    options.showsTraffic = true;
    auto items = route("我的位置", "终点");
    ASSERT_TRUE(MapItem::openMapsWithItems(items, options));
    // A single call makes exactly one record.
    ASSERT_EQ(app.mapsHandOffs().size(), 1u);
    const auto& handOff = app.mapsHandOffs()[0];
    ASSERT_EQ(handOff.items.size(), 2u);
    EXPECT_EQ(handOff.items[0], (kit::MapsHandOff::Stop{39.9, 116.3, std::string("我的位置")}));
    EXPECT_EQ(handOff.items[1], (kit::MapsHandOff::Stop{31.2, 121.5, std::string("终点")}));
    EXPECT_EQ(handOff.directionsMode, "driving");
    EXPECT_EQ(handOff.showsTraffic, true);
    // With no template set here, this is the destination's geo: URI.
    EXPECT_EQ(handOff.url, "geo:31.200000,121.500000");
    EXPECT_TRUE(app.openedURLs().empty()) << "a hand-off is no opened URL";

    // No items, or a coordinate that is not finite: refused and logged.
    kit::LogCapture log;
    // Each refusal returns false and adds no record, so the count stays at one; one NaN latitude
    // is enough to refuse the whole list.
    EXPECT_FALSE(MapItem::openMapsWithItems({}, options));
    auto bad = MapItem::create({std::numeric_limits<double>::quiet_NaN(), 121.5});
    EXPECT_FALSE(MapItem::openMapsWithItems({items[0], bad}, options));
    EXPECT_EQ(app.mapsHandOffs().size(), 1u);
    EXPECT_TRUE(log.contains("finite"));
}

}  // namespace
