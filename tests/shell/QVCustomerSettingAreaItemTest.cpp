/*
 * Checks the place record and its base form item through their public fields and calls. A new
 * record starts with every part unset. endEditing stores one trimmed address part chosen by the
 * field tag and rebuilds value as a six-key JSON dictionary. Base items trim, notify and search
 * according to their type. Two local fakes log delegate callbacks and completion searches in
 * order, so each case compares whole sequences. JSONDataString is pinned to pretty output, and to
 * nullopt for values JSON cannot hold.
 */
#include "shell/QVCustomerSettingAreaItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/foundation/Json.h"
#include "shell/JSONDataString.h"

namespace {

// Records what a form's delegate is told.
class RecordingDelegate : public QVCustomerSettingItemDelegate {
public:
    // Each callback appends a fixed word, so a case can compare the whole call sequence with one
    // vector.
    void customerSettingItemTextFieldSholdBeginEditing(const std::shared_ptr<kit::TextField>&) override {
        events.push_back("begin");
    }
    void customerSettingItemTextFieldDidEndEditing(const std::shared_ptr<kit::TextField>&) override {
        events.push_back("end");
    }
    void customerSettingItemTextFieldDidChange(const std::shared_ptr<kit::TextField>&,
                                               const kit::Array& companyList) override {
        events.push_back("change");
        // lists grows only on change events, so lists.at(0) is the completion list passed with the
        // first change.
        lists.push_back(companyList);
    }
    void hideCompanyTableView() override { events.push_back("hide"); }

    std::vector<std::string> events;
    std::vector<kit::Array> lists;
};

// A company form item that records the completion searches it is asked for.
class SearchingItem : public QVCustomerSettingItem {
public:
    // Replaces the search hook so no real lookup runs; the argument is kept as given, nullopt
    // included.
    void loadTableViewData(const std::optional<std::string>& text) override { searches.push_back(text); }
    std::vector<std::optional<std::string>> searches;
};

// Parses item.value as JSON. A missing value or a non-dictionary records a failure and yields an
// empty dictionary, so the caller's comparisons still run.
kit::Dictionary addressOf(const QVCustomerSettingAreaItem& item) {
    EXPECT_TRUE(item.value);
    auto parsed = kit::Json::parse(item.value.value_or(""));
    EXPECT_TRUE(parsed && parsed->isDictionary());
    return parsed && parsed->isDictionary() ? *parsed->asDictionary() : kit::Dictionary{};
}

TEST(QVCustomerSettingAreaItemTest, NewRecordIsEmpty) {
    auto item = std::make_shared<QVCustomerSettingAreaItem>();
    // Every optional text field listed must start as nullopt, not as an empty string.
    for (const auto* text : {&item->country, &item->state, &item->city, &item->street, &item->street2,
                             &item->ZIP, &item->longitude, &item->latitude, &item->poiAddress,
                             &item->poiName, &item->distance, &item->detail, &item->title, &item->value,
                             &item->placeholder, &item->url, &item->companyName}) {
        EXPECT_EQ(*text, std::nullopt);
    }
    EXPECT_FALSE(item->selected);
    EXPECT_FALSE(item->isRoadAddress);
    EXPECT_FALSE(item->isDefaultAddress);
    EXPECT_EQ(item->nIndex, 0);
    EXPECT_EQ(item->type, 0);
    EXPECT_FALSE(item->isEditing);
    EXPECT_EQ(item->propertyList, std::nullopt);
    EXPECT_EQ(item->currTextField, nullptr);
}

TEST(QVCustomerSettingAreaItemTest, EndEditingStoresTheTrimmedPartByTag) {
    struct Case {
        int tag;
        const char* text;
        // Pointer to the member the tag should fill, so one loop checks any part.
        std::optional<std::string> QVCustomerSettingAreaItem::*part;
        const char* key;
        const char* stored;
    };
    // Tags 101 to 106 each pick one part. The escaped byte sequences at the ends of the street
    // rows are expected to be trimmed like tab and CR LF. The later tag 103 rows show blank-only
    // input stored as "" and an inner blank kept in non-ASCII text.
    const std::vector<Case> cases = {
        {101, "China", &QVCustomerSettingAreaItem::country, "Country", "China"},
        {102, "\tNSW ", &QVCustomerSettingAreaItem::state, "State", "NSW"},
        {103, "   Sydney\n", &QVCustomerSettingAreaItem::city, "City", "Sydney"},
        {104, "\xE3\x80\x80" "1 Macquarie St\r\n", &QVCustomerSettingAreaItem::street, "Street",
         "1 Macquarie St"},
        {105, "\xC2\xA0 Circular Quay \xE2\x80\xA8", &QVCustomerSettingAreaItem::street2, "Street2",
         "Circular Quay"},
        {106, "2000", &QVCustomerSettingAreaItem::ZIP, "ZIP", "2000"},
        {103, " \n\t ", &QVCustomerSettingAreaItem::city, "City", ""},
        {103, "浦东 新区", &QVCustomerSettingAreaItem::city, "City", "浦东 新区"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        // A fresh record per case keeps parts set by earlier cases out of the JSON.
        auto item = std::make_shared<QVCustomerSettingAreaItem>();
        item->endEditing(c.text, c.tag);
        EXPECT_EQ((*item).*(c.part), std::string(c.stored));

        const kit::Dictionary address = addressOf(*item);
        // In every case the value carries all six keys, whichever single part was edited.
        EXPECT_EQ(address.size(), 6u);
        for (const char* key : {"Country", "State", "City", "Street", "Street2", "ZIP"}) {
            const kit::Value* v = address.find(key);
            ASSERT_NE(v, nullptr) << key;
            // Only the edited key holds text; the other five are empty strings.
            EXPECT_EQ(*v, kit::Value(std::string(key) == c.key ? c.stored : "")) << key;
        }
        // Parts never set are "" now, not nil.
        EXPECT_EQ(item->country.value_or("nil"), std::string(c.tag == 101 ? c.stored : ""));
        // value_or("nil") tells an unset optional from "": after endEditing, unset parts read ""
        // rather than "nil".
        EXPECT_EQ(item->ZIP.value_or("nil"), std::string(c.tag == 106 ? c.stored : ""));
    }
}

// Tag 107 matches no part, so only the unset parts change, to "". The stale value is replaced by
// the rebuilt JSON.
TEST(QVCustomerSettingAreaItemTest, EndEditingWithAnotherTagOnlyRebuildsTheValue) {
    auto item = std::make_shared<QVCustomerSettingAreaItem>();
    item->type = 0;
    auto delegate = std::make_shared<RecordingDelegate>();
    item->delegate = delegate;
    item->country = "Australia";
    item->state = "";
    item->value = "stale";

    item->endEditing("Ignored", 107);

    EXPECT_EQ(item->country, "Australia");
    for (const auto* part : {&item->state, &item->city, &item->street, &item->street2, &item->ZIP}) {
        EXPECT_EQ(*part, "");
    }
    EXPECT_EQ(addressOf(*item), (kit::Dictionary{{"Country", "Australia"},
                                                 {"State", ""},
                                                 {"City", ""},
                                                 {"Street", ""},
                                                 {"Street2", ""},
                                                 {"ZIP", ""}}));
    // A place record ending its edit tells the delegate nothing, even as a
    // company-type field.
    EXPECT_TRUE(delegate->events.empty());
}

// With tag 0, base items trim spaces and tabs but keep a trailing newline. Only type 0 reports the
// end of editing to its delegate.
TEST(QVCustomerSettingAreaItemTest, PlainItemEndEditingTrimsBlanksAndTabsOnly) {
    auto delegate = std::make_shared<RecordingDelegate>();
    struct Case {
        std::int32_t type;
        const char* text;
        const char* value;
        bool toldDelegate;
    };
    const std::vector<Case> cases = {
        {1, " a b\t", "a b", false},
        {1, "\tline\n", "line\n", false},
        {0, "  Acme Ltd ", "Acme Ltd", true},
        {3, "42", "42", false},
    };
    for (const auto& c : cases) {
        // The shared delegate is cleared so each case sees only its own events.
        delegate->events.clear();
        auto item = QVCustomerSettingItem::initWithTypeAndValue(c.type, std::nullopt);
        item->delegate = delegate;
        item->endEditing(c.text, 0);
        EXPECT_EQ(item->value, c.value) << c.text;
        EXPECT_EQ(delegate->events, c.toldDelegate ? std::vector<std::string>{"end"}
                                                   : std::vector<std::string>{})
            << c.text;
    }
}

// beginEditing answers false for types 9, 12, 13 and 14 and true for 1, 3 and 0. Only type 0 also
// tells the delegate begin and searches with the current value.
TEST(QVCustomerSettingAreaItemTest, BeginEditingByType) {
    auto delegate = std::make_shared<RecordingDelegate>();
    struct Case {
        std::int32_t type;
        bool interactive;
        bool companyField;
    };
    const std::vector<Case> cases = {
        {9, false, false}, {12, false, false}, {13, false, false}, {14, false, false},
        {3, true, false},  {1, true, false},   {0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        delegate->events.clear();
        auto item = std::make_shared<SearchingItem>();
        item->type = c.type;
        item->value = "Acme";
        item->delegate = delegate;

        // A null text field is passed; here the answer depends on type alone.
        EXPECT_EQ(item->beginEditing(nullptr), c.interactive);
        EXPECT_EQ(delegate->events,
                  c.companyField ? std::vector<std::string>{"begin"} : std::vector<std::string>{});
        EXPECT_EQ(item->searches, c.companyField ? std::vector<std::optional<std::string>>{"Acme"}
                                                 : std::vector<std::optional<std::string>>{});
    }
    // isReadOnlyType is true for one of the non-interactive types and false for the company type.
    EXPECT_TRUE(QVCustomerSettingItem::isReadOnlyType(13));
    EXPECT_FALSE(QVCustomerSettingItem::isReadOnlyType(0));
}

TEST(QVCustomerSettingAreaItemTest, CompanyTextJoinsPhoneticSyllables) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto item = std::make_shared<SearchingItem>();
    item->type = 0;
    item->delegate = delegate;
    const std::string sep = "\xE2\x80\x86";  // U+2006

    // The U+2006 separators between syllables are removed. The joined text becomes both
    // companyName and value and is searched for.
    item->textDidChange("zhong" + sep + "guo" + sep + "yin" + sep + "hang");
    EXPECT_EQ(item->companyName, "zhongguoyinhang");
    EXPECT_EQ(item->value, "zhongguoyinhang");

    // Ordinary blanks stay in the value; the search text is trimmed.
    item->textDidChange(" New York" + sep + " Bank ");
    EXPECT_EQ(item->companyName, " New York Bank ");
    EXPECT_EQ(item->value, " New York Bank ");
    // searches holds the trimmed text, while companyName and value keep the outer blanks.
    EXPECT_EQ(item->searches, (std::vector<std::optional<std::string>>{"zhongguoyinhang", "New York Bank"}));
    EXPECT_TRUE(delegate->events.empty());

    // Only separators left counts as empty: the completion list hides.
    item->textDidChange(sep);
    EXPECT_EQ(item->companyName, "");
    EXPECT_EQ(item->value, "");
    EXPECT_EQ(delegate->events, std::vector<std::string>{"hide"});
    EXPECT_EQ(item->searches.size(), 2u);

    // Another type keeps companyName but leaves the value alone.
    auto plain = std::make_shared<SearchingItem>();
    plain->type = 1;
    plain->value = "before";
    plain->delegate = delegate;
    plain->textDidChange("a" + sep + "b");
    EXPECT_EQ(plain->companyName, "ab");
    EXPECT_EQ(plain->value, "before");
    plain->textDidChange("");
    EXPECT_EQ(plain->value, "before");
    EXPECT_EQ(delegate->events, std::vector<std::string>{"hide"});
    EXPECT_TRUE(plain->searches.empty());
}

// initWithTypeAndValue sets both fields. Later calls reach the delegate only if one is set and
// alive. A base delegate with default callbacks and an emptied one must both pass quietly.
TEST(QVCustomerSettingAreaItemTest, DelegateIsHeldWeaklyAndOptional) {
    auto item = QVCustomerSettingItem::initWithTypeAndValue(0, "Acme");
    EXPECT_EQ(item->type, 0);
    EXPECT_EQ(item->value, "Acme");

    auto delegate = std::make_shared<RecordingDelegate>();
    item->delegate = delegate;
    item->updateTableViewData(kit::Array{"Acme Ltd", "Acme Pty"});
    EXPECT_EQ(delegate->events, std::vector<std::string>{"change"});
    EXPECT_EQ(delegate->lists.at(0), (kit::Array{"Acme Ltd", "Acme Pty"}));

    // A delegate that answers nothing, then one that is gone: nothing happens.
    auto silent = std::make_shared<QVCustomerSettingItemDelegate>();
    item->delegate = silent;
    item->updateTableViewData(kit::Array{});
    item->textDidChange("");
    // Resetting the shared pointer alone would leave silent assigned, so an empty weak pointer is
    // assigned explicitly.
    delegate.reset();
    item->delegate = std::weak_ptr<RecordingDelegate>();
    item->updateTableViewData(kit::Array{"x"});
    item->textDidChange("");
    item->endEditing("x", 0);
    // endEditing still stores value with no delegate to tell.
    EXPECT_EQ(item->value, "x");

    // shouldChangeCharacters allows the edit and marks the item as editing.
    EXPECT_TRUE(item->shouldChangeCharacters());
    EXPECT_TRUE(item->isEditing);
}

// Dictionaries and arrays come out with two-space indentation and non-ASCII text unescaped. A date
// or data value anywhere makes the whole result nullopt.
TEST(QVCustomerSettingAreaItemTest, JSONDataStringIsPrettyJsonOrNothing) {
    EXPECT_EQ(JSONDataString(kit::Dictionary{}), "{}");
    EXPECT_EQ(JSONDataString(kit::Array{}), "[]");
    EXPECT_EQ(JSONDataString(kit::Dictionary{{"City", "悉尼"}, {"ZIP", "2000"}}),
              "{\n  \"City\": \"悉尼\",\n  \"ZIP\": \"2000\"\n}");
    EXPECT_EQ(JSONDataString(kit::Array{1, "a"}), "[\n  1,\n  \"a\"\n]");
    EXPECT_EQ(JSONDataString(kit::Dictionary{{"when", kit::Date{0}}}), std::nullopt);
    EXPECT_EQ(JSONDataString(kit::Array{kit::Data{1}}), std::nullopt);
}

}  // namespace
