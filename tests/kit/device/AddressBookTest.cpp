/*
 * Tests the vCard reader and writer, Base64 and the folder-backed address book. Cards are parsed
 * from fixture files in the source tree, written out again and compared property by property, raw
 * group, name, parameters and value. The written text is also checked against the folding rules.
 * Other cases check that malformed texts are refused with a reason. The last test fills a
 * temporary home's address-book folder with N.vcf files and checks which names count as records,
 * that one object is shared per person, and that save rewrites only persons handed out, keeps file
 * permissions and leaves no temporary file behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <tuple>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/device/AddressBook.h"
#include "kit/device/VCard.h"
#include "kit/foundation/AppHome.h"
#include "kit/foundation/Base64.h"
#include "kit/foundation/Log.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using kit::AddressBook;
using kit::VCard;

// The fixtures are addressed from the source directory, so the tests do not depend on the
// directory they run in.
std::string fixturePath(const std::string& name) {
    return testsupport::sourceDir() + "/tests/kit/device/fixtures/" + name;
}

// Binary mode keeps CRLF line ends as they are, which the fixture tests and the byte comparisons
// of saved files depend on.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A parse failure is recorded with the parser's reason. A card built from an empty string is
// returned instead, so the test goes on to its own checks rather than crashing.
VCard fixture(const std::string& name) {
    std::string why;
    auto card = VCard::parse(readFile(fixturePath(name)), &why);
    EXPECT_TRUE(card) << name << ": " << why;
    return card ? *card : VCard("");
}

// Every physical line of a serialized card: CRLF-terminated, at most 75
// octets, not starting inside a UTF-8 character.
void expectWellFolded(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        // ASSERT returns from this void helper at the first line without CRLF, because without it
        // the loop cannot move on.
        ASSERT_NE(end, std::string::npos) << "a line without CRLF";
        const std::string line = text.substr(start, end - start);
        EXPECT_LE(line.size(), 75u) << line;
        if (!line.empty()) {
            // A byte whose top two bits are 10 is a UTF-8 continuation byte: 0xA5 & 0xC0 gives
            // 0x80 and fails. This shows that a fold split a multibyte character.
            EXPECT_NE(static_cast<unsigned char>(line[0]) & 0xC0, 0x80u) << line;
        }
        // A bare LF inside a line would be a second line end that the CRLF split did not catch.
        EXPECT_EQ(line.find('\n'), std::string::npos);
        start = end + 2;
    }
}

// KitTest supplies the temporary home(), settings() and runUntilIdle used below.
class AddressBookTest : public testsupport::KitTest {};

// The test vectors of RFC 4648, section 10, checked in both directions.
TEST_F(AddressBookTest, Base64FollowsRfc4648) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},        {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        const kit::Data data(plain, plain + std::strlen(plain));
        EXPECT_EQ(kit::Base64::encode(data), encoded);
        EXPECT_EQ(kit::Base64::decode(encoded), data) << encoded;
    }
    const kit::Data bytes{0x00, 0xff, 0xfe, 0x80, 0x7f};
    EXPECT_EQ(kit::Base64::decode(kit::Base64::encode(bytes)), bytes);
    // Folded and unpadded forms read; anything else is refused.
    EXPECT_EQ(kit::Base64::decode("Zm9v\r\n Ym Fy"), kit::Base64::decode("Zm9vYmFy"));
    EXPECT_EQ(kit::Base64::decode("Zm9vYg"), kit::Base64::decode("Zm9vYg=="));
    // These are refused, in order: a single leftover character, five characters, data after
    // padding, too much padding, a character outside the alphabet and leading padding.
    for (const char* bad : {"Z", "Zm9vY", "Zg=a", "Zg===", "Zm9v!", "=Zm9"})
        EXPECT_FALSE(kit::Base64::decode(bad)) << bad;
}

TEST_F(AddressBookTest, CardsUnfoldUnescapeAndKeepTheirPropertiesThroughARoundTrip) {
    const VCard rfc = fixture("rfc6350-example.vcf");
    EXPECT_EQ(rfc.version(), "4.0");
    EXPECT_EQ(rfc.text("fn"), "Simon Perreault");
    // The folded address is one line again; ";" separates its components.
    EXPECT_EQ(rfc.text("ADR"), ";Suite D2-630;2875 Laurier;Quebec;QC;G1V 2M2;Canada");
    EXPECT_EQ(rfc.text("KEY"), "http://www.viagenie.ca/simon.perreault/simon.asc");
    // A quoted parameter value holds "," and ";"; the value keeps its ":".
    const VCard::Property& tel = rfc.properties()[11];
    EXPECT_EQ(tel.name, "TEL");
    EXPECT_EQ(tel.parameters, "VALUE=uri;TYPE=\"work,voice\";PREF=1");
    EXPECT_EQ(tel.value, "tel:+1-418-656-9254;ext=102");
    EXPECT_FALSE(rfc.hasImageData());

    const VCard phone = fixture("phone-3.0.vcf");
    EXPECT_EQ(phone.version(), "3.0");
    EXPECT_EQ(phone.text("NOTE"),
              "第一行\n第二行, 带逗号; 带分号 \\ 反斜杠。这一行很长很长很长很长很长很长很长很长很长");
    const VCard::Property& grouped = phone.properties()[7];
    EXPECT_EQ(grouped.group, "item1");
    EXPECT_EQ(grouped.name, "TEL");
    EXPECT_EQ(grouped.parameters, "type=pref");

    // Every written card must read back to the same raw fields. Comparing only text() would hide a
    // changed escape or parameter.
    for (const VCard* card : {&rfc, &phone}) {
        const std::string written = card->serialize();
        expectWellFolded(written);
        auto again = VCard::parse(written);
        ASSERT_TRUE(again);
        ASSERT_EQ(again->properties().size(), card->properties().size());
        for (std::size_t i = 0; i < card->properties().size(); ++i) {
            const auto& a = card->properties()[i];
            const auto& b = again->properties()[i];
            EXPECT_EQ(std::tie(a.group, a.name, a.parameters, a.value),
                      std::tie(b.group, b.name, b.parameters, b.value));
        }
    }
}

TEST_F(AddressBookTest, TextValuesAreEscapedAndLongLinesFoldedBetweenCharacters) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"a,b;c", "a\\,b\\;c"},
        {"back\\slash", "back\\\\slash"},
        {"two\nlines", "two\\nlines"},
        {"crlf\r\nend", "crlf\\nend"},
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(VCard::escapeText(text), escaped);
        // CRLF and LF both escape to \n, so the CRLF case comes back with LF only; it is the one
        // case that does not round-trip exactly.
        EXPECT_EQ(VCard::unescapeText(escaped), std::string(text) == "crlf\r\nend" ? "crlf\nend" : text);
    }
    // Uppercase \N also means a line break; an unknown escape keeps its backslash.
    EXPECT_EQ(VCard::unescapeText("A\\Nb\\x"), "A\nb\\x") << "\\N is a line break; \\x stays";

    // The constructor sets FN; text returns it unescaped, with the comma, quotes and semicolon
    // intact.
    VCard card("王小明, \"Ming\"; 北京");
    EXPECT_EQ(card.text("FN"), "王小明, \"Ming\"; 北京");
    const std::string note(60, 'x');
    // 60 ASCII bytes followed by three-byte CJK characters make a line longer than 75 octets, so
    // the fold must fall between whole UTF-8 characters.
    card.setText("NOTE", note + "长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长");
    card.setText("ORG", "某某公司;部门");
    const std::string written = card.serialize();
    expectWellFolded(written);
    EXPECT_NE(written.find("\r\n "), std::string::npos) << "the long note is folded";
    auto again = VCard::parse(written);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text("NOTE"), card.text("NOTE"));
    EXPECT_EQ(again->text("ORG"), "某某公司;部门");
    // Properties added by setText still come before END.
    EXPECT_EQ(again->properties().back().name, "END");
}

TEST_F(AddressBookTest, PhotosInTheFormOfTheCardsVersion) {
    // Only the JPEG start and end markers with a short JFIF header; enough for setImageData and
    // the read-back check.
    const kit::Data jpeg{0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0xff, 0xd9};
    VCard four = fixture("rfc6350-example.vcf");
    four.setImageData(jpeg);
    EXPECT_TRUE(four.hasImageData());
    auto photo4 = std::find_if(four.properties().begin(), four.properties().end(),
                               [](const VCard::Property& p) { return p.name == "PHOTO"; });
    ASSERT_NE(photo4, four.properties().end());
    // A 4.0 card carries the photo as a data URI with no parameters. A 3.0 card, checked below,
    // carries plain Base64 with ENCODING and TYPE parameters.
    EXPECT_EQ(photo4->parameters, "");
    EXPECT_EQ(photo4->value, "data:image/jpeg;base64," + kit::Base64::encode(jpeg));

    VCard three = fixture("phone-3.0.vcf");
    three.setImageData(jpeg);
    auto photo3 = std::find_if(three.properties().begin(), three.properties().end(),
                               [](const VCard::Property& p) { return p.name == "PHOTO"; });
    ASSERT_NE(photo3, three.properties().end());
    EXPECT_EQ(photo3->parameters, "ENCODING=b;TYPE=JPEG");
    for (const VCard* card : {&four, &three}) {
        auto again = VCard::parse(card->serialize());
        ASSERT_TRUE(again);
        EXPECT_EQ(again->imageData(), jpeg);
        EXPECT_EQ(again->properties().back().name, "END");
    }
    three.removeImageData();
    EXPECT_FALSE(three.hasImageData());
    // After removal the card reports no photo and has no bytes.
    EXPECT_FALSE(three.imageData());

    // A card that has a photo already (folded base64, LF line ends).
    const VCard existing = fixture("photo-3.0.vcf");
    ASSERT_TRUE(existing.imageData());
    // 0xFF 0xD8 is the JPEG start-of-image marker, which shows that the folded Base64 was joined
    // before decoding.
    EXPECT_EQ((*existing.imageData())[0], 0xff);
    EXPECT_EQ((*existing.imageData())[1], 0xd8);
    EXPECT_TRUE(existing.hasImageData());
    // A link counts as a photo; an empty one does not.
    auto linked = VCard::parse("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:A\r\nPHOTO:http://example.com/a.jpg\r\nEND:VCARD\r\n");
    ASSERT_TRUE(linked);
    EXPECT_TRUE(linked->hasImageData());
    EXPECT_FALSE(linked->imageData());
    auto empty = VCard::parse("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:A\r\nPHOTO:data:image/jpeg;base64,\r\nEND:VCARD\r\n");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->hasImageData());
}

TEST_F(AddressBookTest, TextsThatAreNotOneCardAreRefused) {
    const std::pair<const char*, std::string> cases[] = {
        {"no END", readFile(fixturePath("no-end.vcf"))},
        {"two cards", readFile(fixturePath("two-cards.vcf"))},
        {"empty", ""},
        {"no BEGIN", "VERSION:4.0\r\nFN:A\r\nEND:VCARD\r\n"},
        {"continuation first", " BEGIN:VCARD\r\nEND:VCARD\r\n"},
        {"line without colon", "BEGIN:VCARD\r\nFN A\r\nEND:VCARD\r\n"},
        {"bad name", "BEGIN:VCARD\r\nF N:A\r\nEND:VCARD\r\n"},
        {"blank line inside", "BEGIN:VCARD\r\n\r\nFN:A\r\nEND:VCARD\r\n"},
    };
    for (const auto& [what, text] : cases) {
        std::string why;
        EXPECT_FALSE(VCard::parse(text, &why)) << what;
        EXPECT_FALSE(why.empty()) << what;
    }
}

TEST_F(AddressBookTest, PersonsAreFilesByRecordIdAndSavedWholeOrNotAtAll) {
    const std::string folder = kit::AppHome::shared().addressBook();
    EXPECT_EQ(folder, home() + "/Library/AddressBook");
    fs::copy_file(fixturePath("phone-3.0.vcf"), folder + "/1.vcf");
    fs::copy_file(fixturePath("photo-3.0.vcf"), folder + "/12.vcf");
    fs::copy_file(fixturePath("no-end.vcf"), folder + "/3.vcf");
    // A leading zero, a name that is not a number, the wrong extension and an over-long number:
    // none of these names is taken as a record.
    for (const char* ignored : {"007.vcf", "x.vcf", "4.txt", "99999999999.vcf"})
        fs::copy_file(fixturePath("rfc6350-example.vcf"), folder + "/" + ignored);

    auto book = AddressBook::open();
    // IDs come back sorted by number, so 12 follows 3. 3.vcf is listed although its content cannot
    // be read.
    EXPECT_EQ(book->recordIDs(), (std::vector<AddressBook::RecordID>{1, 3, 12}));
    EXPECT_EQ(book->personWithRecordID(2), nullptr);
    EXPECT_EQ(book->personWithRecordID(-1), nullptr);
    EXPECT_EQ(book->personWithRecordID(7), nullptr) << "007.vcf is not record 7";
    {
        kit::LogCapture log;
        // An unreadable card yields null and logs exactly one line that names its file.
        EXPECT_EQ(book->personWithRecordID(3), nullptr);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("3.vcf"), std::string::npos);
    }
    auto person = book->personWithRecordID(1);
    ASSERT_TRUE(person);
    // Repeated lookups return the same shared object, so changes made through it are what save
    // writes.
    EXPECT_EQ(book->personWithRecordID(1), person) << "one object per person";
    EXPECT_EQ(person->text("FN"), "张伟");

    const std::string brokenBefore = readFile(folder + "/3.vcf");
    const std::string photoBefore = readFile(folder + "/12.vcf");
    // A permission set that differs from the defaults, so the check after save shows that the
    // replaced file kept it.
    fs::permissions(folder + "/1.vcf", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    person->setImageData(kit::Data{1, 2, 3});
    ASSERT_TRUE(book->save());
    EXPECT_EQ(fs::status(folder + "/1.vcf").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << "a replaced card keeps its permissions";
    // Another address book on the folder reads the change; the rest of the
    // card is as it was.
    AddressBook other(folder);
    auto reread = other.personWithRecordID(1);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->imageData(), (kit::Data{1, 2, 3}));
    EXPECT_EQ(reread->text("NOTE"), fixture("phone-3.0.vcf").text("NOTE"));
    // One property more than the fixture: the added PHOTO.
    EXPECT_EQ(reread->properties().size(), fixture("phone-3.0.vcf").properties().size() + 1);
    EXPECT_EQ(readFile(folder + "/3.vcf"), brokenBefore) << "an unreadable file is left alone";
    EXPECT_EQ(readFile(folder + "/12.vcf"), photoBefore) << "a person never handed out is not rewritten";
    // The save writes through temporary files prefixed .vcard-; none may remain afterwards.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string().rfind(".vcard-", 0), 0u) << "temporary file left";

    // New persons take the lowest free ID.
    const auto added = book->addPerson(VCard("新朋友"));
    // IDs 1, 3 and 12 are taken, so the first new person gets 0 and the next gets 2.
    EXPECT_EQ(added, 0);
    EXPECT_EQ(book->addPerson(VCard("Another")), 2);
    ASSERT_TRUE(book->save());
    EXPECT_EQ(AddressBook(folder).personWithRecordID(2)->text("FN"), "Another");

    // A folder that cannot be written: save says so.
    AddressBook readOnly("/proc/placetag-address-book");
    readOnly.addPerson(VCard("X"));
    std::string error;
    EXPECT_FALSE(readOnly.save(&error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
