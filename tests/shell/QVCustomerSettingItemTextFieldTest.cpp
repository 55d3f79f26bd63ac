// The form item and the place record as delegates of a real text field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/foundation/Json.h"
#include "kit/ui/TextField.h"
#include "kit/ui/UIDriver.h"
#include "shell/QVCustomerSettingAreaItem.h"
#include "shell/QVCustomerSettingItem.h"
#include "shell/UiFixture.h"

namespace {

using kit::ControlEvent::EditingChanged;
using kit::KeyboardType;

// Logs begin, end and hide, and for begin and end also the field passed, so a case can check the
// item forwards the very field being edited.
class Recorder : public QVCustomerSettingItemDelegate {
public:
    void customerSettingItemTextFieldSholdBeginEditing(
        const std::shared_ptr<kit::TextField>& field) override {
        events.push_back("begin");
        fields.push_back(field);
    }
    void customerSettingItemTextFieldDidEndEditing(
        const std::shared_ptr<kit::TextField>& field) override {
        events.push_back("end");
        fields.push_back(field);
    }
    void hideCompanyTableView() override { events.push_back("hide"); }
    std::vector<std::string> events;
    std::vector<std::shared_ptr<kit::TextField>> fields;
};

// A company item that records the completion searches it is asked for.
class CompanyItem : public QVCustomerSettingItem {
public:
    void loadTableViewData(const std::optional<std::string>& text) override {
        searches.push_back(text);
    }
    std::vector<std::optional<std::string>> searches;
};

// Each case gets a shown view controller and a 375 by 44 field on the window, so first-responder
// calls behave as on screen.
class SettingItemFieldTest : public shelltest::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        show(std::make_shared<kit::ViewController>());
        field = kit::TextField::create(kit::Rect(0, 100, 375, 44));
        window->addSubview(field);
    }
    // Starts editing as a tap would, answering whether the field took it.
    bool begin() { return field->becomeFirstResponder(); }
    void end() { field->resignFirstResponder(); }

    std::shared_ptr<kit::TextField> field;
    kit::UIDriver driver;
};

// For a plain item, beginning is never refused. Type 3 gets a number pad, and types 9, 12, 13 and
// 14 lose user interaction. No EditingChanged action is added, and no current field is kept.
TEST_F(SettingItemFieldTest, StartOfEditingByType) {
    struct Case {
        int type;
        bool interaction;
        KeyboardType keyboard;
    };
    const std::vector<Case> cases = {
        {9, false, KeyboardType::EmailAddress},  {12, false, KeyboardType::EmailAddress},
        {13, false, KeyboardType::EmailAddress}, {14, false, KeyboardType::EmailAddress},
        {3, true, KeyboardType::NumberPad},      {1, true, KeyboardType::EmailAddress},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto item = std::make_shared<QVCustomerSettingItem>();
        item->type = c.type;
        field->setDelegate(item);
        field->setKeyboardType(KeyboardType::EmailAddress);
        // Interaction starts opposite to the expected value, so the check proves the item set it.
        field->setUserInteractionEnabled(!c.interaction);
        EXPECT_TRUE(begin());  // every type answers yes
        EXPECT_TRUE(field->isEditing());
        EXPECT_EQ(field->isUserInteractionEnabled(), c.interaction);
        EXPECT_EQ(field->keyboardType(), c.keyboard);
        EXPECT_EQ(field->actionCount(EditingChanged), 0u);
        EXPECT_EQ(item->currTextField, nullptr);
        end();
    }
}

// A tapped company item remembers the field, searches with its stored value and tells its delegate
// begin. isEditing turns on only once text is typed.
TEST_F(SettingItemFieldTest, CompanyFieldFollowsPhoneticInput) {
    auto item = std::make_shared<CompanyItem>();
    auto recorder = std::make_shared<Recorder>();
    item->type = 0;
    item->value = "旧值";
    item->delegate = recorder;
    field->setDelegate(item);

    EXPECT_TRUE(driver.tap(*field));
    EXPECT_EQ(item->currTextField, field);
    EXPECT_EQ(field->delegate(), item);
    EXPECT_EQ(item->searches, (std::vector<std::optional<std::string>>{"旧值"}));
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"begin"}));
    EXPECT_FALSE(item->isEditing);

    // Composing "bei jing" with the syllable separator U+2006, then a blank
    // and another word: the separators go, the blank stays.
    EXPECT_TRUE(driver.typeText("bei\xE2\x80\x86jing"));
    EXPECT_TRUE(item->isEditing);
    EXPECT_EQ(item->companyName, "beijing");
    EXPECT_EQ(item->value, "beijing");
    EXPECT_TRUE(driver.typeText(" 公司 "));
    EXPECT_EQ(item->value, "beijing 公司 ");
    EXPECT_EQ(item->searches.back(), "beijing 公司");  // searched trimmed

    // Deleting everything empties the value and hides the completion.
    while (!field->text().empty()) ASSERT_TRUE(driver.deleteBackward());
    EXPECT_EQ(item->value, "");
    EXPECT_EQ(recorder->events.back(), "hide");

    EXPECT_TRUE(driver.typeText("  北京 百度  "));
    // Ending trims the final text into value and tells the delegate end with the same field.
    end();
    EXPECT_EQ(item->value, "北京 百度");
    EXPECT_EQ(recorder->events.back(), "end");
    EXPECT_EQ(recorder->fields.back(), field);

    // Editing again does not register the item twice.
    EXPECT_TRUE(begin());
    end();
    // A second begin adds no second EditingChanged action, so the count stays one.
    EXPECT_EQ(field->actionCount(EditingChanged), 1u);

    // When the item goes, the field stops calling it.
    item.reset();
    EXPECT_EQ(field->actionCount(EditingChanged), 0u);
    EXPECT_TRUE(begin());
    EXPECT_TRUE(driver.typeText("x"));
}

// A place record tagged CityTag resets the keyboard to default and stores the trimmed text as
// city. The other parts become "" and value becomes a six-key JSON dictionary. Its delegate gets
// no callback.
TEST_F(SettingItemFieldTest, PlaceRecordStoresTheAddressPartOfTheTag) {
    auto place = std::make_shared<QVCustomerSettingAreaItem>();
    auto recorder = std::make_shared<Recorder>();
    place->type = 1;
    place->delegate = recorder;
    field->setDelegate(place);
    field->setTag(QVCustomerSettingAreaItem::CityTag);
    field->setKeyboardType(KeyboardType::NumberPad);

    EXPECT_TRUE(driver.tap(*field));
    EXPECT_EQ(field->keyboardType(), KeyboardType::Default);
    EXPECT_TRUE(driver.typeText("  北京市\n"));
    EXPECT_TRUE(place->isEditing);
    end();
    EXPECT_EQ(place->city, "北京市");
    EXPECT_EQ(place->country, "");
    auto parsed = kit::Json::parse(place->value.value_or(""));
    ASSERT_TRUE(parsed && parsed->isDictionary());
    EXPECT_EQ(parsed->asDictionary()->size(), 6u);
    EXPECT_TRUE(recorder->events.empty());  // the record tells its delegate nothing
}

}  // namespace
