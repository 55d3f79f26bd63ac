/*
 * Tests RecordMapper, which fills structs of optional fields from Dictionary values through a
 * table of key/member pairs built with text, number, integer, value, record and records. The cases
 * show how each field kind converts mismatched JSON types, and how array() drops entries that are
 * not dictionaries. They also show that dictionary() writes a record back in table order, leaving
 * out empty fields.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Json.h"
#include "kit/ui/RecordMapper.h"

using kit::Dictionary;
using kit::RecordMapper;
using kit::Value;

namespace {

// An offer of a deals reply, as the nearby map reads it.
struct Offer {
    std::optional<std::string> mname;
    std::optional<double> price;
    std::optional<std::string> imgurl;
    // A raw Value copied as it is, so nested arrays keep their shape. It stays null when the key
    // is absent.
    Value rdplocs;
};

// Builds a fresh mapper on each call. The order of registration is the order in which dictionary()
// writes the keys.
RecordMapper<Offer> offerMapper() {
    RecordMapper<Offer> m;
    m.text("mname", &Offer::mname).number("price", &Offer::price).text("imgurl", &Offer::imgurl)
        .value("rdplocs", &Offer::rdplocs);
    return m;
}

TEST(RecordMapperTest, FieldsTakeTheirKeysAndTolerateWrongTypesAndNulls) {
    // Expected conversions per case. Text fields take numbers as their text. Number fields parse
    // whole numeric text such as "12.5" but give nothing for "12abc", "0x10" or empty text. They
    // read true as 1.0. Nulls and containers leave both fields empty.
    struct Case {
        const char* name;
        Value mname;
        Value price;
        std::optional<std::string> wantName;
        std::optional<double> wantPrice;
    } cases[] = {
        {"plain", Value("Noodles"), Value(25), "Noodles", 25.0},
        {"number as name, text as price", Value(42), Value("12.5"), "42", 12.5},
        {"nulls", Value(nullptr), Value(nullptr), std::nullopt, std::nullopt},
        {"half a number", Value("x"), Value("12abc"), "x", std::nullopt},
        {"containers", Value(kit::Array{Value(1)}), Value(Dictionary{{"a", 1}}), std::nullopt, std::nullopt},
        {"empty text", Value(""), Value(""), "", std::nullopt},
        {"boolean price", Value("b"), Value(true), "b", 1.0},
        {"hexadecimal text", Value("h"), Value("0x10"), "h", std::nullopt},
    };
    auto mapper = offerMapper();
    for (const auto& c : cases) {
        // The "other" key has no entry in the table and is ignored.
        Offer o = mapper.fill(Dictionary{{"mname", c.mname}, {"price", c.price}, {"other", "ignored"}});
        EXPECT_EQ(o.mname, c.wantName) << c.name;
        EXPECT_EQ(o.price, c.wantPrice) << c.name;
        EXPECT_FALSE(o.imgurl) << c.name << ": a missing key leaves the field nil";
    }
    // A missing key leaves what was there.
    Offer o;
    o.imgurl = "kept";
    // This overload updates an existing record in place, so only keys present in the dictionary
    // change.
    mapper.fill(o, Dictionary{{"mname", "m"}});
    EXPECT_EQ(o.imgurl, "kept");
}

TEST(RecordMapperTest, ArraysOfRecordsSkipWhatIsNoDictionaryAndKeepRawValues) {
    auto reply = kit::Json::parse(R"({"data":[
        {"mname":"A","price":25,"imgurl":"http://x/w.h/a.jpg","rdplocs":[{"lat":39.9,"lng":116.3}]},
        "stray text",
        null,
        {"mname":"B"}
    ]})");
    ASSERT_TRUE(reply);
    // Of the four array items only the two dictionaries become offers. "stray text" and null are
    // skipped, and offer B has no rdplocs, so its Value stays null.
    auto offers = offerMapper().array(*reply->get("data"));
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[0].mname, "A");
    ASSERT_TRUE(offers[0].rdplocs.isArray());
    EXPECT_DOUBLE_EQ(offers[0].rdplocs.asArray()->at(0).get("lat")->doubleValue(), 39.9);
    EXPECT_TRUE(offers[1].rdplocs.isNull());
    // A value that is not an array yields an empty vector.
    EXPECT_TRUE(offerMapper().array(Value("not an array")).empty());
}

struct Place {
    std::optional<std::string> city;
    std::optional<std::string> latitude;
    std::optional<long long> distance;
};
struct Result {
    std::optional<Place> first;
    std::vector<Place> list;
};

TEST(RecordMapperTest, NestedRecordsAndTheWayBackToADictionary) {
    RecordMapper<Place> place;
    place.text("city", &Place::city).text("latitude", &Place::latitude).integer("distance", &Place::distance);
    RecordMapper<Result> result;
    // record maps one nested dictionary into the optional Place; records maps each dictionary of
    // an array through the same place mapper.
    result.record("first", &Result::first, place).records("list", &Result::list, place);

    Result r = result.fill(Dictionary{
        {"first", Dictionary{{"city", "上海"}, {"latitude", 31.230416}}},
        {"list", kit::Array{Value(Dictionary{{"distance", "120.9"}}), Value(7)}},
    });
    ASSERT_TRUE(r.first);
    EXPECT_EQ(r.first->city, "上海");
    // A number given to a text field becomes its text, keeping all six decimals.
    EXPECT_EQ(r.first->latitude, "31.230416");
    ASSERT_EQ(r.list.size(), 1u);
    // Integer fields accept numeric text and truncate it, so "120.9" becomes 120. The bare 7 in
    // the list is not a dictionary and is dropped, leaving one place.
    EXPECT_EQ(r.list[0].distance, 120);

    // Back to a dictionary: nil fields are left out, the order is the table's.
    Dictionary d = place.dictionary(*r.first);
    // distance was never set on first, so only city and latitude appear, in the order they were
    // registered.
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"city", "latitude"}));
    EXPECT_EQ(*d.find("city"), Value("上海"));
    Dictionary back = result.dictionary(r);
    // Round trip: the dictionary form of r fills back to the same one-place list.
    EXPECT_EQ(result.fill(back).list.size(), 1u);
}

}  // namespace
