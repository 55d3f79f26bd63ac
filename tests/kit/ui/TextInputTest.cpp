/*
 * Tests TextField and SearchBar editing inside a key window. The delegate's should-begin,
 * should-change and should-end answers control focus and text changes, and UIDriver taps and
 * typing pass through the same checks. The window keeps a single first responder. The test
 * delegates record each callback as a string so whole event sequences can be compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "UiTest.h"
#include "kit/ui/SearchBar.h"
#include "kit/ui/TextField.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/Window.h"

namespace {

using Events = std::vector<std::string>;

class FieldDelegate : public kit::TextFieldDelegate {
public:
    // Each flag is the answer to the matching should-call, so a test can refuse a single step.
    bool allowBegin = true, allowEnd = true, allowChange = true;
    Events events;
    bool textFieldShouldBeginEditing(kit::TextField&) override {
        events.push_back("shouldBegin");
        return allowBegin;
    }
    void textFieldDidBeginEditing(kit::TextField&) override { events.push_back("didBegin"); }
    bool textFieldShouldEndEditing(kit::TextField&) override {
        events.push_back("shouldEnd");
        return allowEnd;
    }
    void textFieldDidEndEditing(kit::TextField&) override { events.push_back("didEnd"); }
    // Events read "change location+length 'text'": a character typed at the end is "change 2+0
    // 'a'" and a backspace is "change 2+1 ''".
    bool textFieldShouldChangeCharacters(kit::TextField&, kit::TextRange r,
                                         const std::string& s) override {
        events.push_back("change " + std::to_string(r.location) + "+" + std::to_string(r.length) +
                         " '" + s + "'");
        return allowChange;
    }
};

class TextInputTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = kit::Window::create();
        window->makeKeyAndVisible();
        // The field sits in the window so it can become first responder; outside a window nothing
        // can.
        field = kit::TextField::create(kit::Rect(0, 100, 375, 44));
        window->addSubview(field);
        delegate = std::make_shared<FieldDelegate>();
        field->setDelegate(delegate);
    }
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::TextField> field;
    std::shared_ptr<FieldDelegate> delegate;
    kit::UIDriver driver;
};

TEST_F(TextInputTest, DelegateMayRefuseToBeginEditing) {
    delegate->allowBegin = false;
    // A refused begin means the tap fails and the field gets no focus. Typing then has no target
    // and fails, so only shouldBegin is recorded.
    EXPECT_FALSE(driver.tap(*field));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(driver.typeText("x"));
    EXPECT_EQ(delegate->events, (Events{"shouldBegin"}));

    delegate->allowBegin = true;
    EXPECT_TRUE(driver.tap(*field));
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(delegate->events, (Events{"shouldBegin", "shouldBegin", "didBegin"}));
}

TEST_F(TextInputTest, TypingGoesThroughTheDelegateInUtf16Ranges) {
    int changed = 0;
    field->addTarget([&](kit::Control&) { ++changed; }, kit::ControlEvent::EditingChanged);
    ASSERT_TRUE(field->becomeFirstResponder());
    delegate->events.clear();
    // Each character is its own change. Ranges count UTF-16 units, so each of the two CJK
    // characters moves the location by one, though each takes three bytes in UTF-8.
    EXPECT_TRUE(driver.typeText("北京a"));
    EXPECT_EQ(field->text(), "北京a");
    EXPECT_EQ(delegate->events, (Events{"change 0+0 '北'", "change 1+0 '京'", "change 2+0 'a'"}));
    EXPECT_TRUE(driver.deleteBackward());
    EXPECT_EQ(field->text(), "北京");
    EXPECT_EQ(delegate->events.back(), "change 2+1 ''");
    // Four EditingChanged events: three typed characters and one delete. The refused change and
    // setText add none.
    EXPECT_EQ(changed, 4);
    delegate->allowChange = false;
    EXPECT_FALSE(driver.typeText("市"));
    EXPECT_EQ(field->text(), "北京");
    EXPECT_EQ(changed, 4);
    field->setText("上海");  // code changes tell nobody
    EXPECT_EQ(changed, 4);
}

TEST_F(TextInputTest, DelegateMayRefuseToEndUnlessForced) {
    ASSERT_TRUE(field->becomeFirstResponder());
    delegate->allowEnd = false;
    delegate->events.clear();
    // The delegate refuses to end, so resigning fails and the focus stays.
    EXPECT_FALSE(field->resignFirstResponder());
    EXPECT_TRUE(field->isFirstResponder());
    // Another field cannot take over while this one holds on.
    auto other = kit::TextField::create(kit::Rect(0, 200, 375, 44));
    window->addSubview(other);
    EXPECT_FALSE(other->becomeFirstResponder());
    // A forced endEditing still asks shouldEnd but ends anyway, then sends didEnd.
    EXPECT_TRUE(window->endEditing(true));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(delegate->events, (Events{"shouldEnd", "shouldEnd", "didEnd"}));
    // Leaving the window drops the focus too.
    ASSERT_TRUE(other->becomeFirstResponder());
    // Removing the focused field from the window clears the window's first responder.
    other->removeFromSuperview();
    EXPECT_EQ(window->firstResponder(), nullptr);
    // Outside a window nothing can take the focus.
    EXPECT_FALSE(other->becomeFirstResponder());
}

// Records search bar callbacks; only beginning can be refused.
class BarDelegate : public kit::SearchBarDelegate {
public:
    bool allowBegin = true;
    Events events;
    bool searchBarShouldBeginEditing(kit::SearchBar&) override {
        events.push_back("shouldBegin");
        return allowBegin;
    }
    void searchBarTextDidBeginEditing(kit::SearchBar&) override { events.push_back("didBegin"); }
    bool searchBarShouldEndEditing(kit::SearchBar&) override {
        events.push_back("shouldEnd");
        return true;
    }
    void searchBarTextDidChange(kit::SearchBar&, const std::string& text) override {
        events.push_back("text '" + text + "'");
    }
    void searchBarCancelButtonClicked(kit::SearchBar&) override { events.push_back("cancel"); }
};

TEST_F(TextInputTest, SearchBarTapsTypingAndCancel) {
    auto bar = kit::SearchBar::create(kit::Rect(0, 20, 375, 44));
    auto d = std::make_shared<BarDelegate>();
    bar->setDelegate(d);
    bar->setPlaceholder("搜索");
    window->addSubview(bar);

    d->allowBegin = false;  // a bar that opens an overlay instead of editing
    EXPECT_FALSE(driver.tap(*bar));
    EXPECT_FALSE(bar->isFirstResponder());
    d->allowBegin = true;
    EXPECT_TRUE(driver.tap(*bar));
    // Each typed character reports the whole text so far, space included, and the bar's text
    // mirrors its inner text field.
    EXPECT_TRUE(driver.typeText("Ab c"));
    EXPECT_EQ(bar->text(), "Ab c");
    EXPECT_EQ(bar->textField()->text(), "Ab c");
    EXPECT_EQ(d->events, (Events{"shouldBegin", "shouldBegin", "didBegin", "text 'A'", "text 'Ab'",
                                 "text 'Ab '", "text 'Ab c'"}));

    // The cancel button shows only when asked for and answers taps.
    EXPECT_TRUE(bar->cancelButton()->isHidden());
    bar->setShowsCancelButton(true, true);
    EXPECT_TRUE(driver.tap(*bar->cancelButton()));
    EXPECT_EQ(d->events.back(), "cancel");
    // Without the keyboard the cancel button is dim until enabled again.
    EXPECT_TRUE(bar->resignFirstResponder());
    // After resigning, the cancel button is disabled, so the tap is not handled.
    EXPECT_FALSE(driver.tap(*bar->cancelButton()));
    bar->cancelButton()->setEnabled(true);
    EXPECT_TRUE(driver.tap(*bar->cancelButton()));
    EXPECT_EQ(std::count(d->events.begin(), d->events.end(), "cancel"), 2);
    // The text field ends at or before the cancel button's left edge, so the two never overlap.
    EXPECT_LE(bar->textField()->frame().maxX(), bar->cancelButton()->frame().minX());
}

}  // namespace
