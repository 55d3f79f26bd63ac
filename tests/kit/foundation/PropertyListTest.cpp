/*
 * Tests PropertyList reading and writing of kit Values as XML, as binary, and as files. Values
 * keep their kinds, dictionary key order and date instants through a round trip. Values with no
 * property-list form make both writers answer nullopt, and read answers nullopt for bytes that are
 * not a whole property list. read takes either format, so one call serves both. writeFile replaces
 * a file whole, and when it fails it leaves the old content and no temporary file behind.
 */
#include "kit/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "support/TestEnvironment.h"

namespace {

using namespace kit;

// 2001-01-01 00:00:00 UTC, the property lists' reference date.
constexpr double kReference = 978307200.0;

// One dictionary holding every kind both formats must carry: multi-byte text, text needing XML
// entities, both int64 limits, a tiny negative real and a whole real. It also has both booleans, a
// date, binary data including empty, nested containers, and empty keys and text.
Value sample() {
    return Value(Dictionary{
        {"city", "上海市 浦东新区"},
        {"escaped", "a & b < c > \"d\" 'e'"},
        {"count", 3},
        {"negative", -5},
        {"min", std::numeric_limits<long long>::min()},
        {"max", std::numeric_limits<long long>::max()},
        {"lat", 31.2304},
        {"tiny", -2.5e-300},
        {"whole", 40.0},
        {"yes", true},
        {"no", false},
        {"when", Date{1781361296}},
        {"bytes", Data{0x00, 0xff, 0x10, 0x80}},
        {"empty bytes", Data{}},
        {"list", Array{"a", Array{}, Dictionary{}, Array{1, 2.5}}},
        {"nested", Dictionary{{"inner", Dictionary{{"deep", "x"}}}, {"", "empty key"}}},
        {"", ""},
    });
}

TEST(PropertyListTest, XmlAndBinaryRoundTrip) {
    const Value original = sample();
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "xml");
        const auto bytes = binary ? PropertyList::writeBinary(original) : PropertyList::writeXml(original);
        ASSERT_TRUE(bytes);
        // rfind at position 0 can only match at the start, so this checks the header: bplist00 for
        // binary, an XML declaration otherwise.
        EXPECT_EQ(bytes->rfind(binary ? "bplist00" : "<?xml", 0), 0u);
        const auto back = PropertyList::read(*bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, original);
        // Keys are written in the order the dictionary was built.
        EXPECT_EQ(back->asDictionary()->keys(), original.asDictionary()->keys());
        // Integers and reals keep their kinds.
        EXPECT_TRUE(back->get("count")->isInteger());
        EXPECT_TRUE(back->get("whole")->isReal());
    }
}

// Each kind also works as the whole document, not only nested in a dictionary.
TEST(PropertyListTest, TopLevelScalarsRoundTrip) {
    for (const Value& v : {Value("text"), Value(7), Value(-1.5), Value(true), Value(Array{}),
                           Value(Dictionary{})}) {
        for (bool binary : {false, true}) {
            const auto bytes = binary ? PropertyList::writeBinary(v) : PropertyList::writeXml(v);
            ASSERT_TRUE(bytes) << v.description();
            EXPECT_EQ(PropertyList::read(*bytes), v) << v.description() << (binary ? " binary" : " xml");
        }
    }
}

TEST(PropertyListTest, DatesKeepTheirInstant) {
    // XML dates carry whole seconds; binary ones keep the fraction, also
    // before the reference date, where the library counts backwards.
    const std::vector<double> times = {kReference, kReference + 0.25, kReference - 999.75,
                                       0.0,        1781361296.5,       -86400.0 * 365 * 30};
    for (double t : times) {
        const Value v(Array{Date{t}});
        const auto binary = PropertyList::read(*PropertyList::writeBinary(v));
        ASSERT_TRUE(binary);
        // EXPECT_DOUBLE_EQ allows a few units in the last place, since seconds pass between the
        // 1970 epoch and the reference date.
        EXPECT_DOUBLE_EQ((*binary->asArray())[0].asDate()->secondsSince1970, t) << t;
        const auto xml = PropertyList::read(*PropertyList::writeXml(v));
        ASSERT_TRUE(xml);
        // XML keeps whole seconds from the reference date, truncated toward zero, so kReference -
        // 999.75 reads back as kReference - 999, not kReference - 1000.
        const double whole = std::trunc(t - kReference) + kReference;
        EXPECT_DOUBLE_EQ((*xml->asArray())[0].asDate()->secondsSince1970, whole) << t;
    }
}

TEST(PropertyListTest, RefusesValuesWithoutAPropertyListForm) {
    // Each value must be refused by both writers, including when the offending part is nested deep
    // inside a container. 3e9 seconds past the reference date is beyond the signed 32-bit limit of
    // about 2.1e9.
    const std::vector<Value> refused = {
        Value(nullptr),
        Value(Array{1, nullptr}),
        Value(Dictionary{{"ok", 1}, {"deep", Dictionary{{"null", nullptr}}}}),
        // A NUL would silently cut the text short.
        Value(std::string("before\0after", 12)),
        Value(Dictionary{{std::string("k\0ey", 4), 1}}),
        // Beyond the 32-bit seconds the format's library holds.
        Value(Date{kReference + 3e9}),
        Value(Date{std::numeric_limits<double>::quiet_NaN()}),
    };
    for (const auto& v : refused) {
        EXPECT_EQ(PropertyList::writeXml(v), std::nullopt) << v.description();
        EXPECT_EQ(PropertyList::writeBinary(v), std::nullopt) << v.description();
    }
}

// Text as another writer would produce it. Character and named entities decode to UTF-8, an ISO
// 8601 UTC date becomes seconds since 1970, and the data element is base64-decoded.
TEST(PropertyListTest, ReadsHandWrittenXml) {
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>Name</key>
	<string>Caf&#233; &amp; Bar</string>
	<key>FormattedAddressLines</key>
	<array>
		<string>1 Macquarie St</string>
		<string>Sydney NSW 2000</string>
	</array>
	<key>Count</key>
	<integer>-12</integer>
	<key>Ratio</key>
	<real>0.5</real>
	<key>On</key>
	<true/>
	<key>When</key>
	<date>2026-06-13T14:34:56Z</date>
	<key>Blob</key>
	<data>AP8Q</data>
</dict>
</plist>
)";
    const auto v = PropertyList::read(xml);
    ASSERT_TRUE(v);
    EXPECT_EQ(*v->getString("Name"), "Caf\xC3\xA9 & Bar");
    EXPECT_EQ(*v->get("FormattedAddressLines"), Value(Array{"1 Macquarie St", "Sydney NSW 2000"}));
    EXPECT_EQ(*v->get("Count"), Value(-12));
    EXPECT_EQ(*v->get("Ratio"), Value(0.5));
    EXPECT_EQ(*v->get("On"), Value(true));
    EXPECT_EQ(*v->get("When"), Value(Date{1781361296}));
    EXPECT_EQ(*v->get("Blob"), Value(Data{0x00, 0xff, 0x10}));
}

// good and goodBinary are valid output cut in half, so truncation must be caught in both formats.
// A bare binary header, alone or followed by garbage, is refused too.
TEST(PropertyListTest, ReadRefusesWhatIsNotAPropertyList) {
    const std::string good = *PropertyList::writeXml(sample());
    const std::string goodBinary = *PropertyList::writeBinary(sample());
    const std::vector<std::string> inputs = {
        "",
        "hello",
        "{\"a\":1}",
        "bplist00",
        "bplist00\x01\x02\x03garbage",
        good.substr(0, good.size() / 2),
        goodBinary.substr(0, goodBinary.size() / 2),
        // Binary lists whose key or text holds a NUL (UTF-16 and ASCII forms):
        // refused rather than cut short, and never allowed to stop the process.
        std::string("bplist00\xd1\x01\x02\x63\x4e\x0a\x00\x00\x6d\x77\x51\x76\x08\x0b\x12\x00"
                    "\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00"
                    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x14",
                    55),
        std::string("bplist00\xd1\x01\x02\x51\x6b\x63\x4e\x0a\x00\x00\x6d\x77\x08\x0b\x0d\x00"
                    "\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00"
                    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x14",
                    55),
        std::string("bplist00\xd1\x01\x02\x51\x6b\x53\x78\x00\x79\x08\x0b\x0d\x00\x00\x00\x00"
                    "\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00"
                    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x11",
                    52),
    };
    for (const auto& input : inputs) {
        // At most 30 characters go into the failure message, which keeps binary input readable.
        EXPECT_EQ(PropertyList::read(input), std::nullopt) << input.substr(0, 30);
    }
}

// Sorted names of a folder's entries, used to prove a failed write left no temporary file behind.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A missing file reads as nullopt, and each successful writeFile replaces the previous content
// completely.
TEST(PropertyListTest, FilesWriteAtomicallyAndKeepTheOldOneOnFailure) {
    testsupport::TempDir dir;
    const std::string path = dir.file("userAddressDictionary");

    EXPECT_EQ(PropertyList::readFile(path), std::nullopt);

    const Value first(Dictionary{{"City", "悉尼"}, {"Street", "Macquarie St"}});
    ASSERT_TRUE(PropertyList::writeFile(first, path));
    EXPECT_EQ(PropertyList::readFile(path), first);

    const Value second(Dictionary{{"City", "Melbourne"}});
    ASSERT_TRUE(PropertyList::writeFile(second, path));
    EXPECT_EQ(PropertyList::readFile(path), second);

    // A value that cannot be written leaves the old file as it was.
    EXPECT_FALSE(PropertyList::writeFile(Value(Dictionary{{"bad", nullptr}}), path));
    EXPECT_EQ(PropertyList::readFile(path), second);

    // A folder that does not exist fails without leaving anything behind.
    EXPECT_FALSE(PropertyList::writeFile(second, dir.file("missing/folder/file.plist")));
    // Writing over a folder fails and removes the temporary file.
    std::filesystem::create_directory(dir.file("occupied"));
    // The exact listing shows that neither failed attempt left a temporary file beside the two
    // real entries.
    EXPECT_FALSE(PropertyList::writeFile(second, dir.file("occupied")));
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"occupied", "userAddressDictionary"}));

    // Binary files read too; garbage reads as nothing.
    {
        std::ofstream out(dir.file("binary.plist"), std::ios::binary);
        out << *PropertyList::writeBinary(first);
    }
    // readFile accepts binary content as well as what writeFile produced; a folder path reads as
    // nullopt, like garbage.
    EXPECT_EQ(PropertyList::readFile(dir.file("binary.plist")), first);
    {
        std::ofstream out(dir.file("garbage"), std::ios::binary);
        out << "not a property list";
    }
    EXPECT_EQ(PropertyList::readFile(dir.file("garbage")), std::nullopt);
    EXPECT_EQ(PropertyList::readFile(dir.path()), std::nullopt);
}

}  // namespace
