/*
 * Keeps one form value and acts for the text field that edits it, with its behaviour chosen by the
 * type. textFieldShouldBeginEditing makes the item a company field's delegate and editing-changed
 * target, and beginEditing then keeps the field and tells the delegate. Each edit runs
 * textDidChange, which stores the cleaned text and feeds the completion hook, and endEditing
 * stores the trimmed text. The delegate is held weakly, and every call to it is skipped once it
 * has gone.
 */
#include "shell/QVCustomerSettingItem.h"

#include <string_view>

#include "shell/StringExtension.h"

namespace {

// The separator that phonetic (pinyin) input puts between syllables while a
// word is being composed: SIX-PER-EM SPACE, U+2006.
constexpr std::string_view kSyllableSeparator = "\xE2\x80\x86";

// Drops each three-byte separator and copies every other byte as it is, so "ab" + separator + "c"
// gives "abc". Near the end, where fewer than three bytes remain, compare never matches, so those
// bytes are copied.
std::string withoutSyllableSeparators(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, kSyllableSeparator.size(), kSyllableSeparator) == 0) {
            i += kSyllableSeparator.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

}  // namespace

std::shared_ptr<QVCustomerSettingItem> QVCustomerSettingItem::initWithTypeAndValue(
    std::int32_t type, std::optional<std::string> value) {
    auto item = std::make_shared<QVCustomerSettingItem>();
    item->type = type;
    item->value = std::move(value);
    return item;
}

bool QVCustomerSettingItem::isReadOnlyType(std::int32_t type) {
    return type == 9 || type == 12 || type == 13 || type == 14;
}

bool QVCustomerSettingItem::beginEditing(const std::shared_ptr<kit::TextField>& textField) {
    if (isReadOnlyType(type)) return false;
    // Only a company field keeps the text field, so updateTableViewData has a field to report only
    // after a company field has begun editing.
    if (type == 0) {
        currTextField = textField;
        loadTableViewData(value);
        if (auto d = delegate.lock()) d->customerSettingItemTextFieldSholdBeginEditing(textField);
    }
    return true;
}

QVCustomerSettingItem::~QVCustomerSettingItem() {
    if (currTextField) currTextField->removeTarget(this, kit::ControlEvent::EditingChanged);
}

bool QVCustomerSettingItem::textFieldShouldBeginEditing(kit::TextField& field) {
    // A read-only field returns before beginEditing, so it keeps no currTextField and the delegate
    // hears nothing.
    if (isReadOnlyType(type)) {
        field.setUserInteractionEnabled(false);
        return true;
    }
    if (type == 3) field.setKeyboardType(kit::KeyboardType::NumberPad);
    auto shared = std::static_pointer_cast<kit::TextField>(field.weak_from_this().lock());
    if (type == 0) {
        field.setDelegate(std::weak_ptr<kit::TextFieldDelegate>(weak_from_this()));
        // One registration per field, however often editing starts.
        field.removeTarget(this, kit::ControlEvent::EditingChanged);
        // The action holds the item weakly, so the field does not keep the item alive, and a
        // sender that is not a TextField is ignored.
        std::weak_ptr<QVCustomerSettingItem> weak = weak_from_this();
        field.addTarget(
            [weak](kit::Control& sender) {
                auto self = weak.lock();
                auto* textField = dynamic_cast<kit::TextField*>(&sender);
                if (self && textField) self->textDidChange(textField->text());
            },
            kit::ControlEvent::EditingChanged, this);
    }
    beginEditing(shared);
    field.setUserInteractionEnabled(true);
    return true;
}

bool QVCustomerSettingItem::textFieldShouldChangeCharacters(kit::TextField& /*field*/,
                                                            kit::TextRange /*range*/,
                                                            const std::string& /*replacement*/) {
    return shouldChangeCharacters();
}

void QVCustomerSettingItem::textFieldDidEndEditing(kit::TextField& field) {
    auto shared = std::static_pointer_cast<kit::TextField>(field.weak_from_this().lock());
    endEditing(field.text(), field.tag(), shared);
}

bool QVCustomerSettingItem::shouldChangeCharacters() {
    isEditing = true;
    return true;
}

void QVCustomerSettingItem::textDidChange(const std::string& text) {
    // This runs for every type, so companyName is refreshed even for fields that are not company
    // fields; only the rest is limited to type 0.
    companyName = withoutSyllableSeparators(text);
    if (type != 0) return;
    if (!companyName->empty()) {
        value = companyName;
        // The value keeps the untrimmed text while the completion gets it trimmed: " ab " is
        // stored as it is and searched as "ab".
        loadTableViewData(StringExtension::trimmingWhiteSpace(*companyName));
    } else {
        value = std::string();
        if (auto d = delegate.lock()) d->hideCompanyTableView();
    }
}

void QVCustomerSettingItem::endEditing(const std::string& text, int /*tag*/,
                                       const std::shared_ptr<kit::TextField>& textField) {
    // The tag is ignored, and for every type the trimmed text replaces whatever textDidChange
    // stored.
    value = StringExtension::trimmingWhiteSpace(text);
    if (type == 0) {
        if (auto d = delegate.lock()) d->customerSettingItemTextFieldDidEndEditing(textField);
    }
}

void QVCustomerSettingItem::loadTableViewData(const std::optional<std::string>& /*text*/) {}

void QVCustomerSettingItem::updateTableViewData(const kit::Array& companyList) {
    if (auto d = delegate.lock()) d->customerSettingItemTextFieldDidChange(currTextField, companyList);
}
